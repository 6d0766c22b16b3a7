// Sending every game the player finishes in the window to the world board, when the player said so
// (skerrow --server URL --name NAME --submit-every-game on). Off the frame: the history's writer
// hands each kept game over, a thread of its own signs and sends it (one attempt, a short deadline)
// and does not wait for the proof. A game that could not be sent stays in the history and is named
// in one line, to be sent with --submit ID. Only a person's games go (never the bot's or a script's).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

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
    // Waits at most `seconds` for what was offered to be sent; says in one line what was not.
    void finish(double seconds);

private:
    void loop();

    bool                    on_ = false;
    std::string             dataDir_, name_, serverText_;
    ServerUrl               server_;
    std::mutex              mutex_;
    std::condition_variable wake_, idle_;
    std::deque<GameRow>     queue_;
    std::thread             thread_;
    bool                    stopping_ = false, busy_ = false;
};

}  // namespace world
