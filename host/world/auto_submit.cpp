// Sending finished games as they are kept.
#include "host/world/auto_submit.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/world/world_identity.h"
#include "host/world/world_proto.h"

namespace world {

// Sends finished games from a worker thread, so the caller of offer does not wait for the network.
// offer queues a row, loop takes rows one at a time, signs and posts them, and finish waits for a
// while and then stops the worker. The mutex guards the queue and the busy and stopping flags; the
// name, server and data folder are set before the thread starts and only read afterwards.
AutoSubmit::AutoSubmit(const std::string& dataDir, const std::string& serverOverride) : dataDir_(dataDir) {
    WorldConfig config;
    std::string error;
    if (!readWorldConfig(dataDir, config, error) || !config.submitEveryGame) return;
    serverText_ = serverOverride.empty() ? config.server : serverOverride;
    name_ = config.name;
    on_ = !name_.empty() && parseServerUrl(serverText_, server_).empty() && cryptoReady();
    if (on_) thread_ = std::thread([this] { loop(); });
}

// Does not wait for the queue to empty. After an earlier finish the thread is no longer joinable
// and this does nothing.
AutoSubmit::~AutoSubmit() { finish(0); }

void AutoSubmit::offer(const GameRow& row, PlayedBy who) {
    if (!on_ || who != PlayedBy::Player) return;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(row);
    wake_.notify_one();
}

void AutoSubmit::finish(double seconds) {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Both conditions are needed, because a game being sent has already left the queue.
    idle_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return queue_.empty() && !busy_; });
    std::string left;
    for (const GameRow& g : queue_) left += (left.empty() ? "" : ", ") + std::to_string(g.id);
    if (busy_) left += std::string(left.empty() ? "" : ", ") + "one on its way";
    stopping_ = true;
    queue_.clear();
    wake_.notify_one();
    lock.unlock();
    if (!left.empty())
        fprintf(stderr, "skerrow: not sent to the world board in time: game %s (send with --submit ID)\n",
                left.c_str());
    if (busy_)
        thread_.detach();  // its request has a deadline of its own; the process may end first
    else
        thread_.join();
}

void AutoSubmit::loop() {
    std::string secret, error;
    for (;;) {
        GameRow row;
        {
            // The lock is held only while a row is taken, so offer is not blocked during the
            // request.
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            row = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop, so finish cannot find an empty queue and an idle
            // worker while a game is in hand.
            busy_ = true;
        }
        // The key is fetched for the first game and then reused. If that fails the secret stays
        // empty, and the next game tries again.
        if (secret.empty() && !playerKey(dataDir_, secret, error)) {
            fprintf(stderr, "skerrow: game %lld not sent to the world board: %s\n", row.id, error.c_str());
        } else {
            const nlohmann::json body = {
                {"name", name_},
                {"publicKey", toBase64(publicKeyOf(secret))},
                {"signature", toBase64(sign(signedMessage(name_, digestOf(row.record)), secret))},
                {"record", toBase64(row.record)},
                {"claimedScore", row.score}};
            const HttpAnswer a = httpExchange(server_, "POST", "/v1/games", body.dump(), "application/json",
                                              5, size_t{64} * 1024);
            // 409 is not reported as a failure; the submit command reads it as a game sent before.
            // Status 0 means no answer, so the error text is printed instead.
            if (a.status != 202 && a.status != 409)
                fprintf(stderr,
                        "skerrow: game %lld not sent to the world board (%s): send it with --submit %lld\n",
                        row.id, a.status ? ("HTTP " + std::to_string(a.status)).c_str() : a.error.c_str(),
                        row.id);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        idle_.notify_all();
    }
}

}  // namespace world
