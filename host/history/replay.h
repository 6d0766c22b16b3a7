// Replays: a recorded run given back to the game (--script of a recording, --watch of a kept
// game); the controls of a watched game in a window are in host/history/watch_controls.h.
//
// A replay starts where its run started: the same view size, start level, crash scan, Java or none,
// and stored settings (seeded into a fresh data folder of its own, so the player's settings and history are
// never touched), then the same inputs at the same steps. A record from another version of the
// program, or a damaged one, is refused before anything runs; a command line that plays it otherwise
// (--size, --level, --no-java, or a machine without Java) is said in one line.
#pragma once

#include <string>
#include <vector>

#include "host/cli/options.h"
#include "proto/script.h"

// What main runs: the script, where the data lives, and what this run keeps.
struct RunPlan {
    std::vector<ScriptCommand> script;
    std::string                dataDir;
    long                       watchEnd = -1;       // --watch: steps up to and with the kept game's board
    long                       watchStart = 0;      // --watch: the step the kept game's level came on stage
    bool                       keepHistory = true;  // false for a watched game
    int                        recordedJava = -1;   // a replay's record: 1 made with Java, 0 without
};

// Reads --script or the --watch game, checks the outputs, sets the run's limits and prepares its
// data folder. Exits with one line (2 for a bad script or option, 1 for a game that cannot be
// watched) when the run cannot start.
RunPlan planRun(Options& o);
// How this run begins, for its record: version, view, start level, crash scan, Java, who plays (the
// bot with --autoplay, a script with --script or headless, else a player at the window) and the
// stored settings as they are now (call before the game starts, which may write some).
ScriptHeader runHeader(const Options& o, bool java);
