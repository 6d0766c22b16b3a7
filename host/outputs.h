// Where the program reads and writes: the data folder, the resource root, and the files a run
// leaves behind (the final screenshot and dump, and the script's own).
//
// Output paths are checked before anything runs, so a typo costs nothing; a write that fails later
// prints one line naming the file and makes the run end with kOutputFailed.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"
#include "host/script.h"

namespace eng {
class Platform;
}

// Exit status of a run whose game went well but one of whose outputs could not be written (2 stays
// for usage errors, 1 for a program that could not start).
constexpr int kOutputFailed = 3;

// Exits with status 2 when a file the run is to write cannot be written where it is named.
void checkOutputs(const Options& o, const std::vector<ScriptCommand>& script);
// The data folder of this run (--data-dir, else $XDG_DATA_HOME/skerrow, else ~/.local/share/skerrow),
// made if missing; exits with status 2 when it is not a folder the program can create files in.
std::string prepareDataDir(const Options& o);
// The folder the program runs from (its resource root and the jar sit beside it).
std::string executableDir();

// A PNG of the current frame, drawn afresh; false (and one line on stderr) when it cannot be saved.
bool saveScreenshot(eng::Platform& platform, const std::string& path);
// The running scene as JSON; false (and one line on stderr) when it cannot be saved.
bool saveDump(const std::string& path);
