// What a desktop adds to the game's share and "more" calls, on the program's side of the bridge.
//
// The Java side (java/com/velmoor/skerrow/) copies a shared picture into the player's pictures
// folder and opens the "more" link; it asks the program two things through natives of
// com/velmoor/skerrow/DesktopHost registered here: what game is on the board (the level and the
// score, as the game library reports them, since the bridge's calls carry neither), and to tell the
// player something (a desktop notification through notify-send, else the notice the engine draws
// over the game). Headless runs never reach the desktop: their pictures stay in the data folder and
// their notices are drawn.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "host/loader/game_library.h"

// Runs argv (no shell; argv[0] looked up on PATH) with stdin and stderr on /dev/null and returns its
// exit status (-1 when it could not start, or was killed); stdout is collected into *out when given.
int runCommand(const std::vector<std::string>& argv, std::string* out = nullptr);

// Runs argv as runCommand does, with what it and anything it starts print on stdout and stderr going
// to the trace, a log line each ("<tag>: <line>"; stderr only with --verbose), never to the player's
// terminal: a browser's own messages stay out of the game's. Returns its exit status, as runCommand.
int runCommandTraced(const std::vector<std::string>& argv, const std::string& tag);

// Where shared pictures go: headless, <dataDir>/pictures; on a desktop `xdg-user-dir PICTURES`, or
// ~/Pictures when that is missing or names only the home folder.
std::string picturesFolder(bool headless, const std::string& dataDir);

// "level 3 - 4200" for a running level (its number and score), or "" when no level runs.
std::string gameSubject(const SkerrowLevelView& level);

// Tells the player: one line on stderr and, on a desktop with notify-send, a notification (waited
// for off the game's thread); when that is not possible or fails, the engine's notice over the game.
// `work`: the Java work that tells (0: none, on the game's thread); its notice comes at the step
// deliverJavaNotices decides. `briefly`: the notice a run without a desktop draws instead of the
// text, when the text names something that differs from run to run (a file named by the time).
void tellPlayer(const std::string& text, bool desktop, long work = 0, const std::string& briefly = "");

// Work that ends on a thread of its own (a Java share's copy, the watch over the link opener, a
// notification) is noted with the step it began in, and what it tells the player is held until
// deliverJavaNotices hands it to the engine's notice: at the first step after its own once the work
// has ended. A run that must trace the same every time (headless, a script, a watched game) waits
// there for the work, at most kJavaWaitSeconds (a work still running then is let go: what it says
// later goes to stderr only); a player's window never waits. Call at the start of every step.
constexpr double kJavaWaitSeconds = 3;
void             deliverJavaNotices(long step, bool wait);
// Before the program ends: waits for work still under way (a share's copy), at most `seconds`;
// false when some did not end in time.
bool finishJavaWork(double seconds);

// Registers DesktopHost.gameSubject and DesktopHost.notice in the VM (a jar without the class only
// loses the two: one line on stderr).
// levelView: where the running level is read from, for the subject.
void registerDesktopHost(JavaVM* vm, bool desktop, GameLibrary::LevelViewQuery levelView);
