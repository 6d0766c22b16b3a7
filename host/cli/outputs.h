// Where the program reads and writes: the data folder, the resource root, and the files a run
// leaves behind (the final screenshot and dump, and the script's own).
//
// Output paths are checked before anything runs, so a typo costs nothing; a write that fails later
// prints one line naming the file and makes the run end with kOutputFailed. Every file is written
// by writeFileSafely (engine/safe_file.h): a regular file is replaced whole, a device or FIFO is
// written in place, a folder is refused.
#pragma once

#include <string>
#include <vector>

#include "host/cli/options.h"
#include "proto/script.h"

namespace eng {
class Platform;
}

// Exit status of a run whose game went well but one of whose outputs could not be written (2 stays
// for usage errors, 1 for a program that could not start).
constexpr int kOutputFailed = 3;

// Exits with status 2 when a file the run is to write cannot be written where it is named.
void checkOutputs(const Options& o, const std::vector<ScriptCommand>& script);
// The data folder of this run: --data-dir (made if missing, private to the player; status 2 when it
// cannot be or is no folder), else the player's own ($XDG_DATA_HOME/skerrow when that is absolute,
// else ~/.local/share/skerrow), made 0700 if missing and made 0700 again if others can read it. One
// that cannot be written is used when it holds settings (the store reads what it holds and keeps new
// values for the run); one that holds none, or one that cannot be made at all, gives one line and a
// temporary folder for the run. Headless runs and the bot without --data-dir: a temporary folder
// removed at exit (host/cli/scratch_data.h).
std::string prepareDataDir(const Options& o);
// The player's own data folder (--data-dir, else the default), headless too: where --scores and
// --watch read the game history. Never made (readers create nothing); "" when there is no home
// folder; exits with status 2 when it names something that is not a folder.
std::string playerDataDir(const Options& o);
// The folder the program runs from (its resource root and the jar sit beside it).
std::string executableDir();

// A PNG of the current frame, drawn afresh; false (and one line on stderr, starting with label)
// when it cannot be saved.
bool saveScreenshot(eng::Platform& platform, const std::string& path, const std::string& label);
// The running scene as JSON; false (and one line on stderr, starting with label) when it cannot be saved.
bool saveDump(const std::string& path, const std::string& label);
// Closes --trace; false (and one line) when any of its lines could not be written.
bool closeTrace();
// False (and one line) when what the program printed could not be written.
bool flushStandardOutput();
// One line on stderr for an output that failed, with control bytes spelled out.
void outputFailed(const std::string& line);
// A text file written whole (a --record); false (and one line on stderr, starting with label)
// when it cannot be saved.
bool saveText(const std::string& path, const std::string& text, const std::string& label);
