// Proof by replay. A submitted record is replayed in a process of its own (the engine is one per
// process, and the game's random sequence starts the same only in a fresh process): the server
// runs itself again with --verify-one, hands it the record on standard input and reads one line of
// JSON back. The child runs with limits of its own, set before it starts: processor time,
// address space, no core file, small files only, few descriptors, a fresh scratch folder as its
// home and temporary folder, an empty environment, and death with its parent.
//
// The child decodes the record (inputs only, bounded: server/record_check.h), seeds the settings
// the run started with, plays the inputs step for step headless with the same game library and
// reports the last game-over board it reached: level, score, length and taps. That board's score is
// the one listed.
#pragma once

#include <atomic>
#include <string>

#include "server/store.h"

namespace world {

struct ReplayLimits {
    int       cpuSeconds = 20;             // processor time per game (an hour's game takes about 1 s)
    long long memoryBytes = 1536LL << 20;  // address space
    int       wallSeconds = 90;            // a child still running then is killed (a stalled machine)
    bool      acceptScripted = false;      // tests and load tests: games a script played count too
};

// What a replay came to: a verdict on the game, or trouble on this machine (the job goes back).
struct ReplayOutcome {
    bool        trouble = false;
    std::string why;  // the trouble
    Verdict     verdict;
    double      cpuSeconds = 0;  // the child's processor time
};

// Replays `record` in a child (`exe --verify-one`); scratch is a folder this call may fill and empty.
// When *stop turns true the child is killed within a fifth of a second and the outcome is trouble
// ("stopping"): the job goes back to the queue for another verifier.
ReplayOutcome replayInChild(const std::string& exe, const std::string& record, const ReplayLimits& limits,
                            const std::string& scratch, const std::atomic<bool>* stop = nullptr);

// The child's side: reads the record from standard input, replays it, prints the verdict; returns
// the exit status (0 with a verdict printed, 3 when this machine cannot replay at all).
int verifyOne(const ReplayLimits& limits);

}  // namespace world
