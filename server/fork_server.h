// Replays that start warm. Starting a process, mapping the game library and the engine's libraries
// and decoding the pictures cost a fresh replay nearly all of a short game's processor time. A
// verifier thread instead keeps a prepared parent, `skerrow-server --replay-parent`, started as the
// fresh child is (empty environment, none of the server's descriptors, the limits, death with its
// verifier): it loads the game library, the engine on its off-screen surface and every picture,
// runs no game code, and forks a copy of itself for each game. The copy is a process that has not
// played: the engine is its own and the game's random sequence starts where a fresh process's does.
//
// Per game the verifier sends the parent two descriptors over a socket pair (the record's pipe and
// the verdict's pipe); the copy takes them as its standard input and descriptor 3, closes every
// other, sets the game's limits (processor time counts from zero in a fork) and plays as the fresh
// child does; the parent waits for it and sends back its wait status and processor time. The copy
// dies with the parent, the parent with its verifier thread. A replay that outlives its deadline,
// or a verifier that stops, kills the parent (and so the copy); the next game starts another.
// A prepared parent plays no sound (it has no sound device), so it has no mixing thread for a fork
// to lose; the game never hears its sounds either way. Costs: a fork and its copied pages per game.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "server/replay.h"

namespace world {

class ForkServer {
public:
    // The prepared parent is `exe --replay-parent`, started at the first game; scratch is the
    // verifier's folder (emptied after each game), limits hold for every game.
    ForkServer(std::string exe, std::string scratch, ReplayLimits limits);
    ~ForkServer() { stopParent(); }
    ForkServer(const ForkServer&) = delete;
    ForkServer& operator=(const ForkServer&) = delete;

    // Replays `record` in a fork of the prepared parent; the same outcomes as replayInChild.
    ReplayOutcome replay(const std::string& record, const std::atomic<bool>* stop = nullptr);
    pid_t         parent() const { return pid_.load(); }  // -1 before the first game (tests)
    // Kills and reaps the prepared parent (and a game it plays); the next game starts another.
    void stopParent();

private:
    bool          startParent(std::string& why);
    ReplayOutcome play(const std::string& record, const std::atomic<bool>* stop);

    std::string        exe_, scratch_;
    ReplayLimits       limits_;
    std::atomic<pid_t> pid_{-1};  // read by tests from another thread
    int                socket_ = -1;
    int                games_ = 0;  // played by this parent
};

// The prepared parent's side (--replay-parent): loads, then forks a replay for each pair of
// descriptors that comes on descriptor 3 until it closes. Returns the exit status.
int serveReplays(const ReplayLimits& limits);

}  // namespace world
