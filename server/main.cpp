// `skerrow-server`: the world leaderboard, where every listed score is proven by replaying its game.
//
//   skerrow-server [--config FILE] [--listen HOST:PORT] [--db URL] [--workers N] ...   serve the API
//   skerrow-server --verify-only --db postgresql://...                                 only replay games
//   skerrow-server --migrate --db URL                                                  only bring the schema
//   up
// The HTTP side keeps nothing between requests but the database, so any number can run behind a
// load balancer; verifiers (threads here, or --verify-only processes elsewhere) take games from the
// database's queue. `--verify-one` is the child a verifier starts for one game (server/replay.h).
// SIGTERM or SIGINT ends it gracefully: no new connection, the answers in flight sent (within
// --drain seconds), the games being replayed handed back to the queue, then exit 0.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/cli/outputs.h"
#include "proto/world_proto.h"
#include "server/access_log.h"
#include "server/api.h"
#include "server/config.h"
#include "server/fork_server.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/problem.h"
#include "server/store.h"
#include "server/workers.h"

namespace {

// Getting the connection is inside the try as well, so a DbError from connecting is reported the
// same way as one from a migration. Other exceptions pass through.
bool migrated(world::Pool& pool) {
    try {
        auto db = pool.get();
        world::migrate(*db);
        return true;
    } catch (const world::DbError& e) {
        fprintf(stderr, "skerrow-server: %s: %s\n", world::describeUrl(pool.url()).c_str(), e.what());
        return false;
    }
}

// The soft open-file limit raised to the hard one, so the connection cap is the one that holds; a
// hard limit too low for the cap lowers the cap, said once at start rather than found under load.
void fitOpenFiles(world::ServerOptions& o) {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    getrlimit(RLIMIT_NOFILE, &r);
    const long long spare = 64 + o.http.threads + 4LL * o.workers;  // database, replays, listeners, logs
    const long long room = static_cast<long long>(r.rlim_cur) - spare;
    const long long want = o.http.connections + o.http.connections / 10 + 1;  // and the 503s
    if (r.rlim_cur == RLIM_INFINITY || want <= room) return;
    const int fits = static_cast<int>(std::max(1LL, room * 10 / 11));
    fprintf(
        stderr,
        "skerrow-server: %llu open files allowed (the hard limit): taking %d connections at once, not %d\n",
        static_cast<unsigned long long>(r.rlim_cur), fits, o.http.connections);
    o.http.connections = fits;
}

bool splitHostPort(const std::string& where, std::string& host, std::string& port) {
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos) return false;
    host = where.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    port = where.substr(colon + 1);
    return true;
}

// The signals that end the server, taken by one thread with sigwait (blocked in every other).
sigset_t stopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    return stop;
}

int awaitStop() {
    const sigset_t stop = stopSignals();
    int            got = 0;
    sigwait(&stop, &got);
    fprintf(stderr, "skerrow-server: %s: stopping\n", got == SIGTERM ? "SIGTERM" : "SIGINT");
    return got;
}

world::Reply metricsPage(const world::Request& req, world::Exchange& ex, const world::Metrics& metrics,
                         world::Pool& pool, const world::HttpServer& server) {
    ex.route = "/metrics";
    if (req.target() != "/metrics" || req.method() != world::http::verb::get)
        return world::problem(world::http::status::not_found, "not-found", "the metrics are at GET /metrics");
    long long queue = -1;
    try {
        auto db = pool.get();
        queue = world::waiting(*db);
    } catch (const world::DbError&) {
    }
    world::TextReply r{world::http::status::ok, 11};
    r.set(world::http::field::content_type, "text/plain; version=0.0.4");
    r.body() = metrics.text(queue, server.openConnections());
    return r;
}

int verifyOnly(world::Workers& workers, const world::ServerOptions& o) {
    printf("skerrow-server: verifying games from %s with %d verifiers\n", world::describeUrl(o.db).c_str(),
           o.workers);
    fflush(stdout);
    workers.start();
    awaitStop();
    workers.stop();
    fprintf(stderr, "skerrow-server: stopped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    world::ServerOptions o = world::parseServerOptions(argc, argv);
    if (o.verifyOneChild) return world::verifyOne(o.work.limits);
    if (o.replayParent) return world::serveReplays(o.work.limits);
    signal(SIGPIPE, SIG_IGN);
    const sigset_t stop = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it
    if (!world::cryptoReady()) {
        fprintf(stderr, "skerrow-server: libsodium cannot start\n");
        return 1;
    }
    world::Pool pool(o.db);
    if (!migrated(pool)) return 1;
    if (o.migrateOnly) return 0;
    world::Metrics metrics;
    o.work.metrics = o.api.metrics = &metrics;
    o.api.trustProxy = o.trustProxy;
    world::Workers workers(pool, o.work, executableDir() + "/skerrow-server");
    if (o.verifyOnly) return verifyOnly(workers, o);

    fitOpenFiles(o);
    std::string       host, port, error;
    world::Api        api(pool, o.api, [&workers] { workers.nudge(); });
    world::HttpServer server(
        o.http, [&api](const world::Request& req, world::Exchange& ex) { return api.handle(req, ex); },
        world::listenerProblem,
        [&o, &metrics](const world::Served& s) {
            // Counted before its access line is written: a reader who sees the line sees the count.
            metrics.request(s.exchange.route.empty() ? "other" : s.exchange.route, s.status);
            if (o.accessLog) world::logAccess(s);
        });
    if (!splitHostPort(o.listen, host, port) || !server.listen(host, port, error)) {
        fprintf(stderr, "skerrow-server: cannot listen on %s\n",
                error.empty() ? o.listen.c_str() : error.c_str());
        return 1;
    }
    if (!o.metricsListen.empty()) {
        const auto page = [&](const world::Request& req, world::Exchange& ex) {
            return metricsPage(req, ex, metrics, pool, server);
        };
        if (!splitHostPort(o.metricsListen, host, port) || !server.listen(host, port, error, page)) {
            fprintf(stderr, "skerrow-server: cannot listen for the metrics on %s\n",
                    error.empty() ? o.metricsListen.c_str() : error.c_str());
            return 1;
        }
        printf("skerrow-server: metrics on http://%s/metrics\n", server.address(1).c_str());
    }
    printf("skerrow-server: listening on http://%s (%s, %d verifiers)\n", server.address().c_str(),
           world::describeUrl(o.db).c_str(), o.workers);
    fflush(stdout);
    workers.start();
    std::thread stopper([&] {
        awaitStop();
        server.drain(o.drainSeconds);
        workers.stop();  // meanwhile: the games in hand go back to the queue
    });
    server.run();
    stopper.join();
    fprintf(stderr, "skerrow-server: stopped\n");
    return 0;
}
