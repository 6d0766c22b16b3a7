// Sending finished games as they are kept, and telling the player what became of them.
#include "host/world/auto_submit.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/internal/notice.h"
#include "host/world/world_answer.h"
#include "host/world/world_identity.h"
#include "proto/world_proto.h"

namespace world {
namespace {

constexpr int    kSendSeconds = 5;
// One game is asked about after 0.5 s, then after waits of 1, 2, 4, 8 and at last 15 s, since
// settled() doubles the wait and caps it at kMostWait.
constexpr double kFirstWait = 0.5, kMostWait = 15, kNoticeSeconds = 6;
constexpr auto   kFollowFor = std::chrono::minutes(10);

void tell(const std::string& text) { eng::postNotice(shown(text, 160), kNoticeSeconds); }

}  // namespace

// The override only replaces the server's address; the config must still ask for every game to be
// sent. The thread starts last, when server_ and name_ are final, so loop() can read them without
// the lock. If any condition fails there is no thread, and offer() and finish() do nothing.
AutoSubmit::AutoSubmit(const std::string& dataDir, const std::string& serverOverride) : dataDir_(dataDir) {
    WorldConfig config;
    std::string error;
    if (!readWorldConfig(dataDir, config, error) || !config.submitEveryGame) return;
    serverText_ = serverOverride.empty() ? config.server : serverOverride;
    name_ = config.name;
    on_ = !name_.empty() && parseServerUrl(serverText_, server_).empty() && cryptoReady();
    if (on_) thread_ = std::thread([this] { loop(); });
}

// After an earlier finish() the thread is no longer joinable, so this second call returns at once.
AutoSubmit::~AutoSubmit() { finish(0); }

// Only queues a copy of the row, so the caller never waits for the network.
void AutoSubmit::offer(const GameRow& row, PlayedBy who) {
    if (!on_ || who != PlayedBy::Player) return;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(row);
    wake_.notify_one();
}

// Waits for unsent games only: those in following_ have already reached the board, and their
// results go untold if the program ends first.
void AutoSubmit::finish(double seconds) {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait_for(lock, std::chrono::duration<double>(seconds),
                   [this] { return queue_.empty() && !sending_; });
    // Must be built before the queue is cleared. With games 7 and 8 queued and another being sent
    // it reads "7, 8, one on its way"; that last row has left the queue, so its id is not known
    // here.
    std::string left;
    for (const GameRow& g : queue_) left += (left.empty() ? "" : ", ") + std::to_string(g.id);
    if (sending_) left += std::string(left.empty() ? "" : ", ") + "one on its way";
    stopping_ = true;
    queue_.clear();
    wake_.notify_one();
    // Read under the lock that set stopping_: if false, the thread will see stopping_ before it
    // starts another request, so the join is short.
    const bool inRequest = busy_;
    lock.unlock();
    if (!left.empty())
        fprintf(stderr, "skerrow: not sent to the world board in time: game %s (send with --submit ID)\n",
                left.c_str());
    if (inRequest)
        thread_.detach();  // its request has a deadline of its own; the process may end first
    else
        thread_.join();
}

void AutoSubmit::loop() {
    for (;;) {
        GameRow row;
        bool    sending = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto                   ready = [this] { return stopping_ || !queue_.empty(); };
            // following_ is touched by this thread alone, so send() and followDue() change it
            // without the lock.
            if (following_.empty()) {
                wake_.wait(lock, ready);
            } else {
                const auto next =
                    std::min_element(following_.begin(), following_.end(),
                                     [](const Followed& a, const Followed& b) { return a.due < b.due; });
                wake_.wait_until(lock, next->due, ready);
            }
            if (stopping_) return;
            // A queued game goes before any follow-up that is due.
            if (!queue_.empty()) {
                row = std::move(queue_.front());
                queue_.pop_front();
                sending = true;
            }
            // busy_ covers both kinds of request, sending_ only a game's upload; finish() waits
            // for the second but must know of the first.
            busy_ = true;
            sending_ = sending;
        }
        if (sending)
            send(row);
        else
            followDue();
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = sending_ = false;
        idle_.notify_all();
    }
}

void AutoSubmit::send(const GameRow& row) {
    std::string error;
    if (secret_.empty() && !playerKey(dataDir_, secret_, error)) {
        fprintf(stderr, "skerrow: game %lld not sent to the world board: %s\n", row.id, shown(error).c_str());
        tell("Not sent to the world board: " + error);
        return;
    }
    const nlohmann::json body = {
        {"name", name_},
        {"publicKey", toBase64(publicKeyOf(secret_))},
        {"signature", toBase64(sign(signedMessage(name_, digestOf(row.record)), secret_))},
        {"record", toBase64(row.record)},
        {"claimedScore", row.score}};
    const HttpAnswer a = httpExchange(server_, "POST", "/v1/games", body.dump(), "application/json",
                                      kSendSeconds, size_t{64} * 1024);
    long long        id = 0;
    // A 409 that names the game counts as sent: "/v1/games/42" gives 42 after the 10-character
    // prefix. Text that is no number gives 0 and fails below.
    if (a.status == 409 && a.location.rfind("/v1/games/", 0) == 0) id = std::atoll(a.location.c_str() + 10);
    if (a.status == 202) {
        const nlohmann::json j = answerJson(a);
        if (j.is_object() && j.contains("id") && j["id"].is_number_integer()) id = j["id"].get<long long>();
    }
    // A failed game is not queued again; the player is told how to send it by hand.
    if (id <= 0) {
        const std::string why = reasonOf(a);
        fprintf(stderr, "skerrow: game %lld not sent to the world board (%s): send it with --submit %lld\n",
                row.id, why.c_str(), row.id);
        tell("Not sent to the world board: " + why);
        return;
    }
    const Clock::time_point now = Clock::now();
    following_.push_back(
        {row.id, id,
         now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFirstWait)),
         now + kFollowFor, kFirstWait});
}

void AutoSubmit::followDue() {
    for (size_t i = 0; i < following_.size();) {
        Followed& f = following_[i];
        if (f.due > Clock::now() || !settled(f)) {
            ++i;
            continue;
        }
        // The next entry moves into place i, so i stays as it is.
        following_.erase(following_.begin() + static_cast<long>(i));
    }
}

// True means the player has been told and the entry can go. A failed request or any other state
// falls through to the time limit and the longer wait.
bool AutoSubmit::settled(Followed& f) {
    const HttpAnswer a = httpExchange(server_, "GET", "/v1/games/" + std::to_string(f.world), "", "",
                                      kSendSeconds, size_t{64} * 1024);
    WorldGame        g;
    if (a.status == 200 && readGame(answerJson(a), g)) {
        if (g.state == "proven" && g.listed) {
            tell("Proven: " + std::to_string(g.score) + " points, world rank " + std::to_string(g.rank));
            return true;
        }
        if (g.state == "proven") {
            tell("Proven: " + std::to_string(g.score) +
                 " points (your best on the world board scores higher)");
            return true;
        }
        if (g.state == "refused") {
            tell("The world board refused that game: " + g.reason);
            return true;
        }
    }
    if (Clock::now() > f.until) {
        tell("The world board has not replayed game " + std::to_string(f.kept) + " yet: skerrow --submit " +
             std::to_string(f.kept) + " waits for it");
        return true;
    }
    f.wait = std::min(f.wait * 2, kMostWait);
    // Counted from after the answer, so a slow request does not use up the wait.
    f.due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(f.wait));
    return false;
}

}  // namespace world
