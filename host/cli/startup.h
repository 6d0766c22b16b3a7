// The program's start-up steps, in the order main() takes them. Each prints one line naming what
// went wrong and exits when its step cannot be done: 2 for what the command line asked wrongly
// (a bad script, an unwritable trace), 1 when the machine cannot run the game (no window, no game
// library).
#pragma once

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/internal/platform.h"
#include "host/cli/options.h"
#include "host/loader/game_library.h"
#include "proto/script.h"

// The script of --script, parsed and checked whole (empty without one).
std::vector<ScriptCommand> loadScript(const Options& o);
// A headless run with no limit and no quit in its script stops after 60 s of game time.
void defaultLimit(Options& o, const std::vector<ScriptCommand>& script);
// Opens --trace, if given.
void openTrace(const Options& o);
// Exit status of a program whose installation is broken: an asset missing or damaged.
constexpr int kAssetsBroken = 4;

// The resource root (beside the program in the build tree, else the install's share/skerrow),
// with every asset the game names (its list, from the game library) present and whole; else one
// line naming the file and the folder and exit with kAssetsBroken, before any window opens.
std::string checkedAssetRoot(const std::vector<std::string>& assets);
// The player's data never goes among the game's own files: a data folder that is the resource
// root, or inside it, or holds it, stops the start with one line (status 2).
void keepApart(const std::string& dataDir, const std::string& assetRoot);
// The embedded Java VM with the desktop Java side, or null (--no-java, or no JDK: one line, and the
// game runs without Java).
// The game library gives the "more" link and, for the desktop's share, the running level.
JavaVM* startJava(const Options& o, const std::string& dataDir, const GameLibrary& game);
// The window (with the icon from the resource root) or, headless, the off-screen surface with no
// sound device.
std::unique_ptr<eng::Platform> openPlatform(const Options& o, const std::string& assetRoot);
// Hands the platform to the engine and points it at the resource root and at the data folder.
// Returns the platform, which the engine now owns.
eng::Platform& useEngine(std::unique_ptr<eng::Platform> platform, const std::string& dataDir,
                         const std::string& assetRoot);
// Prints "skerrow: <what>" and exits with status 1.
[[noreturn]] void cannotStart(const std::string& what);
