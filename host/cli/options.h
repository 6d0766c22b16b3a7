// The program's command line: what a run does, checked whole before anything starts.
//
// A bad option prints one line and the usage to stderr and exits with status 2.
#pragma once

#include <string>

struct Options {
    bool   headless = false, autoplay = false, noJava = false, naiveCollision = false;
    bool   verbose = false;  // --verbose or SKERROW_VERBOSE: the game's log lines on stderr too
    double seconds = -1;     // negative: no limit
    long   frames = -1;      // negative: no limit
    int    level = 0;        // 0: start on the title
    int    width = 1024, height = 768;
    bool   sizeGiven = false;  // --size was on the command line
    // --renderer auto|software|accelerated (else SKERROW_RENDERER, else auto): how a window draws.
    std::string renderer = "auto";
    std::string script, trace, screenshot, dump, dataDir;
    std::string record;  // --record FILE: the run as a script
    // --watch best N (watchBest = N) or --watch ID (watchId = ID).
    int       watchBest = 0;
    long long watchId = 0;
    // --scores [--json] [--reset N [--yes]]
    bool scores = false, json = false, yes = false;
    int  reset = 0;
    // The world leaderboard (host/world/world_commands.h): --server URL, --name NAME,
    // --submit ID | --submit best N, --world N, --watch world N [RANK], --submit-every-game on|off.
    std::string server, name;
    long long   submitId = 0;
    int         submitBest = 0, world = 0, watchWorld = 0, watchWorldRank = 1, submitEveryGame = -1;
    bool        watching() const { return watchBest || watchId || watchWorld; }
    bool        worldCommand() const { return submitId || submitBest || world || submitEveryGame >= 0; }
};

// Parses argv; --help and --version print and exit 0, a bad option exits 2.
Options parseOptions(int argc, char** argv);

// Prints "skerrow: <what>" and the usage to stderr, then exits with status 2.
[[noreturn]] void usageError(const std::string& what);
// A message line that cannot move the terminal about: control bytes (from an option, a file name or
// a script) are written as \xNN.
std::string printable(const std::string& line);
