// The verifiers: threads that claim games from the queue in the database, replay each in a fork of
// the thread's prepared parent (server/fork_server.h) and settle it. The same threads run in the HTTP server
// (--workers N) and in `skerrow-server --verify-only` processes on other machines; they share nothing but the
// database, where a claim is a lease (FOR UPDATE SKIP LOCKED on PostgreSQL), so any number of them
// can work on one queue and a verifier that dies leaves its job to the next.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/db.h"
#include "server/metrics.h"
#include "server/replay.h"

namespace world {

class ForkServer;

struct WorkerConfig {
    int          threads = 1;
    int          leaseSeconds = 120;  // a claim not settled by then is free again
    int          mostAttempts = 3;    // claims of one game before it is refused as unreplayable
    int          idleMilliseconds = 500;
    ReplayLimits limits;
    Metrics*     metrics = nullptr;  // where settled games and database errors are counted, if anywhere
};

class Workers {
public:
    Workers(Pool& pool, WorkerConfig config, std::string exe);
    ~Workers() { stop(); }
    void start();
    // Stops: a replay under way is ended and its game handed back to the queue at once (its lease
    // released, so another verifier takes it without waiting for the lease to run out).
    void stop();
    void nudge();  // a game was queued here: look now

private:
    void loop(int index);
    bool once(int index, ForkServer& replays);

    Pool&                    pool_;
    WorkerConfig             config_;
    std::string              exe_, name_;
    std::vector<std::thread> threads_;
    std::mutex               mutex_;
    std::condition_variable  wake_;
    std::atomic<bool>        stopping_{false};
    std::atomic<long long>   claims_{0};
    long long                nudges_ = 0;
};

}  // namespace world
