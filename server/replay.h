// Proof by replay. A submitted record is replayed in a process of its own (the engine is one per
// process, and the game's random sequence starts the same only in a process that has not played):
// either a fresh one, the server run again with --verify-one, or a fork of a prepared parent that
// has loaded everything but played nothing (server/fork_server.h). Either way the replay is handed
// the record on standard input and writes one line of JSON back on descriptor 3. It runs with
// limits of its own, set before it reads the record: processor time, address space, no core file,
// small files only, few descriptors, a fresh scratch folder as its home and temporary folder, an
// empty environment, and death with its parent.
//
// The replay decodes the record (inputs only, bounded: server/record_check.h), seeds the settings
// the run started with, plays the inputs step for step headless with the same game library and
// reports the last game-over board it reached: level, score, length and taps. That board's score is
// the one listed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "engine/texture.h"
#include "host/loader/game_library.h"
#include "server/store.h"

namespace world {

struct ReplayLimits {
    int       cpuSeconds = 20;             // processor time per game (an hour's game takes about 1 s)
    long long memoryBytes = 1536LL << 20;  // address space
    int       wallSeconds = 90;            // a replay still running then is killed (a stalled machine)
    bool      acceptScripted = false;      // tests and load tests: games a script played count too
    bool      traceDigest = false;         // tests: the verdict carries a digest of the replay's trace
};

// What a replay came to: a verdict on the game, or trouble on this machine (the job goes back).
struct ReplayOutcome {
    bool        trouble = false;
    std::string why;  // the trouble
    Verdict     verdict;
    double      cpuSeconds = 0;  // the replay's processor time
    std::string traceDigest;     // with ReplayLimits::traceDigest: SHA-256 of the trace, in hex
};

// Replays `record` in a fresh child (`exe --verify-one`); scratch is a folder this call may fill and
// empty. When *stop turns true the child is killed within a fifth of a second and the outcome is
// trouble ("stopping"): the job goes back to the queue for another verifier.
ReplayOutcome replayInChild(const std::string& exe, const std::string& record, const ReplayLimits& limits,
                            const std::string& scratch, const std::atomic<bool>* stop = nullptr);

// The child's side: reads the record from standard input, replays it, prints the verdict; returns
// the exit status (0 with a verdict printed, 3 when this machine cannot replay at all).
int verifyOne(const ReplayLimits& limits);

// ---- the pieces a fresh child and a prepared parent share -----------------------------------------

// What a replay loads before it plays: the game library (mapped, not started), the engine on an
// off-screen surface of the record's view, and, when warm, every picture the game names, decoded.
struct ReplayStage {
    GameLibrary                game;
    bool                       opened = false;  // the game library is mapped
    bool                       loaded = false;  // the engine has its surface
    int                        width = 0, height = 0;
    std::vector<eng::Texture*> pictures;  // decoded once, held for the life of the process
    std::string                trouble;   // why this machine cannot replay ("" while it can)
};
// Loads the stage for a view of width x height, once. Runs no game code but the library's list of
// its files: the random sequence stays untouched.
void loadStage(ReplayStage& stage, int width, int height, bool pictures);
// Reads the record from standard input, plays it on the stage (loaded for the record's view when it
// is not yet; a record of another view than a loaded stage's is replayed by a fresh process, exec'd
// in place) and answers on descriptor 3. Ends the process.
[[noreturn]] void playOnStage(ReplayStage& stage, const ReplayLimits& limits);

// The limits of a replay's process, set by the process itself (system calls only: safe after fork).
void limitThisProcess(int cpuSeconds, long long memoryBytes);
// Starts `exe args` as a verifier's child: an environment of HOME and TMPDIR (the scratch folder)
// only, standard input from `in` (or /dev/null), `fd3` as its descriptor 3, nothing else of this
// process's, working in the scratch folder, limited, killed when the calling thread ends. -1 with
// errno when it cannot fork.
pid_t startLimitedChild(const std::string& exe, const std::vector<std::string>& args,
                        const std::string& scratch, const ReplayLimits& limits, int in, int fd3);
// Writes `input` to fd `in` (closing it) and reads fd `out` to its end (at most `most` bytes) by the
// deadline; false when the deadline passed, *stop turned true or the answer grew too long.
bool exchange(int in, int out, const std::string& input, std::string& answerText, size_t most,
              std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop);
// What a replay's end says: its wait status and processor time, whether it finished (its answer
// read to the end) and the answer.
ReplayOutcome judgeReplay(int status, double cpuSeconds, bool finished, const std::string& answerText,
                          const ReplayLimits& limits, const std::atomic<bool>* stop);
// Removes what a replay left in the scratch folder.
void emptyFolder(const std::string& dir);
// The two close-on-exec pipes of a replay: one to the game, one from it. False, with both closed
// and why said, when either cannot be made.
bool replayPipes(int toGame[2], int fromGame[2], std::string& why);

constexpr size_t kMostAnswerBytes = size_t{64} * 1024;

}  // namespace world
