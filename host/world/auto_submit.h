// Sending every game the player finishes in the window to the world board, when the player said so
// (skerrow --server URL --name NAME --submit-every-game on). Off the frame: the history's writer
// hands each kept game over, and a thread of its own signs and sends it (one attempt, a short
// deadline), then follows it until its replay has settled it (asking again after 0.5 s, 1 s, 2 s …
// up to 15 s apart, for at most ten minutes) and says what became of it in the notice over the game:
// "Proven: 400 points, world rank 3", the refusal's reason, or that it could not be sent (then it
// stays in the history, to be sent with --submit ID, as one line on stderr says too). Only a
// person's games go (never the bot's or a script's).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/history/game_history.h"
#include "host/world/world_client.h"

namespace world {

class AutoSubmit {
public:
    // Reads the data folder's choice; off (and nothing happens) unless it is on with a server and a name.
    AutoSubmit(const std::string& dataDir, const std::string& serverOverride);
    ~AutoSubmit();
    bool on() const { return on_; }
    void offer(const GameRow& row, PlayedBy who);  // any thread
    // Waits at most `seconds` for what was offered to be sent (not for the proofs); says in one line
    // what was not.
    void finish(double seconds);

private:
    using Clock = std::chrono::steady_clock;
    struct Followed {  // a sent game waiting for its replay
        long long         kept = 0, world = 0;
        Clock::time_point due, until;
        double            wait = 0;
    };
    void loop();
    void send(const GameRow& row);
    void followDue();
    bool settled(Followed& f);  // true once the notice is out; else asks again later

    bool                    on_ = false;
    std::string             dataDir_, name_, serverText_, secret_;
    ServerUrl               server_;
    std::mutex              mutex_;
    std::condition_variable wake_, idle_;
    std::deque<GameRow>     queue_;
    std::vector<Followed>   following_;  // the thread's own
    std::thread             thread_;
    bool                    stopping_ = false, busy_ = false, sending_ = false;
};

}  // namespace world
