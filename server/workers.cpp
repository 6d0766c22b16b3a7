// Verifier threads.
#include "server/workers.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "server/fork_server.h"
#include "server/store.h"

namespace world {
namespace {

// The call is given one byte less than the zeroed buffer holds, so a name cut to fit still ends in
// a zero byte.
std::string hostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// mkdtemp writes the random part into the pattern itself, so the same string then names the new
// folder. An empty result means failure, which loop() tests for.
std::string scratchFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skerrow-verify-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

long envMs(const char* name) {
    const char* v = getenv(name);
    return v ? atol(v) : 0;
}

}  // namespace

Workers::Workers(Pool& pool, WorkerConfig config, std::string exe)
    : pool_(pool), config_(config), exe_(std::move(exe)) {
    // The random tag tells apart two processes that get the same pid on one host, as after a
    // restart.
    std::random_device r;
    char               tag[16];
    snprintf(tag, sizeof tag, "%08x", r());
    name_ = hostName() + ":" + std::to_string(getpid()) + ":" + tag;
}

void Workers::start() {
    for (int i = 0; i < config_.threads; ++i) threads_.emplace_back([this, i] { loop(i); });
}

// A second call finds no threads left, so the destructor can follow an explicit stop(). stopping_
// is not set back, so a stopped object does no more work.
void Workers::stop() {
    stopping_ = true;
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void Workers::nudge() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++nudges_;
    }
    wake_.notify_one();
}

void Workers::loop(int index) {
    const std::string scratch = scratchFolder();
    if (scratch.empty()) {
        fprintf(stderr, "skerrow-server: verifier %d: cannot make a scratch folder\n", index);
        return;
    }
    ForkServer replays(exe_, scratch, config_.limits);
    bool       complained = false;
    while (!stopping_) {
        // The count is read before the queue is looked at. If seen is 4 and a nudge comes during
        // once(), the count is 5 and the wait below ends at once instead of sleeping through the
        // new game.
        long long seen;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen = nudges_;
        }
        bool worked = false;
        try {
            worked = once(index, replays);
            complained = false;
        } catch (const DbError& e) {
            if (config_.metrics) config_.metrics->databaseError();
            // Only the first of a row of failures is printed; a pass without one rearms the
            // message. Meanwhile the wait is 2000 ms, which a nudge still cuts short.
            if (!complained)
                fprintf(stderr, "skerrow-server: verifier %d: the database failed: %s\n", index, e.what());
            complained = true;
        }
        if (worked) continue;
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(complained ? 2000 : config_.idleMilliseconds),
                       [&] { return stopping_ || nudges_ != seen; });
    }
    // The parent was given the scratch folder, so it is stopped before the folder goes.
    replays.stopParent();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

// One job, start to end; false when there was none (or this machine cannot replay).
bool Workers::once(int index, ForkServer& replays) {
    Job job;
    {
        // This handle ends with the block, so none is held through a long replay; another is taken
        // to settle.
        auto              db = pool_.get();
        const std::string claim_ = name_ + ":" + std::to_string(index) + ":" + std::to_string(++claims_);
        if (!claim(*db, claim_, config_.leaseSeconds, job)) return false;
    }
    if (const long pause = envMs("SKERROW_SERVER_TEST_CLAIM_PAUSE_MS"); pause > 0) {
        // A test's window into a claimed job (the kill -9 tests); never set in service.
        fprintf(stderr, "skerrow-server: claimed game %lld\n", job.id);
        for (long waited = 0; waited < pause && !stopping_; waited += 20) usleep(20 * 1000);
    }
    Verdict verdict;
    // With mostAttempts at 3, a job showing 3 attempts is still replayed; one showing 4 is settled
    // with this reason alone.
    if (job.attempts > config_.mostAttempts) {
        verdict.reason = "its replay did not finish in " + std::to_string(config_.mostAttempts) + " tries";
    } else {
        const ReplayOutcome outcome = replays.replay(job.record, &stopping_);
        if (outcome.trouble) {
            fprintf(stderr, "skerrow-server: game %lld goes back to the queue: %s\n", job.id,
                    outcome.why.c_str());
            auto db = pool_.get();
            release(*db, job);
            // False makes loop() wait before it claims again, so a job that cannot be replayed
            // here is not retried in a tight loop.
            return false;
        }
        verdict = outcome.verdict;
        if (config_.metrics) config_.metrics->settled(verdict.proven, outcome.cpuSeconds);
    }
    auto db = pool_.get();
    if (!settle(*db, job, verdict))
        fprintf(stderr, "skerrow-server: game %lld was settled by another verifier\n", job.id);
    return true;
}

}  // namespace world
