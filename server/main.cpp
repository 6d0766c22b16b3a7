// `skerrow-server`: the world leaderboard, where every listed score is proven by replaying its game.
//
//   skerrow-server [--listen HOST:PORT] [--db URL] [--workers N] [--web DIR] ...   serve the API
//   skerrow-server --verify-only --db postgresql://...                             only replay games
//   skerrow-server --migrate --db URL                                              only bring the schema up
// The HTTP side keeps nothing between requests but the database, so any number can run behind a
// load balancer; verifiers (threads here, or --verify-only processes elsewhere) take games from the
// database's queue. `--verify-one` is the child a verifier starts for one game (server/replay.h).
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/cli/outputs.h"
#include "host/world/world_proto.h"
#include "server/api.h"
#include "server/http_server.h"
#include "server/problem.h"
#include "server/store.h"
#include "server/workers.h"

#ifndef SKERROW_VERSION
// Turns the command line into one of four roles: a child that replays a single game, a schema
// migration, a verifier process, or the HTTP API, normally with verifier threads beside it. parse
// fills ServerOptions and ends the process itself on bad input. The child then leaves first,
// before the database is opened. The other roles share one Pool and bring the schema up to date
// before Workers or the API get it. Setup failures return 1, bad options exit with 2.
#define SKERROW_VERSION "dev"
#endif

namespace {

// parse also takes -h, --verify-one and --memory-limit-bytes, which this text leaves out. The
// defaults quoted here are plain words, so a default changed in the code must be changed here too.
const char* kUsage =
    "usage: skerrow-server [options]\n"
    "  --listen HOST:PORT    where the API listens (default 127.0.0.1:8765; port 0: any free port)\n"
    "  --db URL              sqlite:PATH (default sqlite:skerrow-world.db) or postgresql://user@host/db\n"
    "  --workers N           verifier threads in this process (default: half the processors; 0: none)\n"
    "  --verify-only         no HTTP: only verify queued games (other machines, one database)\n"
    "  --migrate             bring the database's schema up to date, then stop\n"
    "  --web DIR             also serve the browser build from DIR (page and API on one origin)\n"
    "  --origin ORIGIN       the one other origin allowed to call the API (https://example.org)\n"
    "  --threads N           HTTP threads (default 8)\n"
    "  --cpu-limit S         processor seconds a game's replay may take (default 20)\n"
    "  --memory-limit MB     address space of a replay (default 1536)\n"
    "  --lease S             seconds a verifier holds a game before another may take it (default 120)\n"
    "  --per-key N           games a key may submit per hour (default 60)\n"
    "  --per-address N       games an address may submit per hour (default 240)\n"
    "  --requests-per-second N   requests an address may make per second, burst 4x (default 50)\n"
    "  --accept-scripted     list games a script played too (tests and load tests; never in service)\n"
    "  --help, --version\n";

[[noreturn]] void usage(const std::string& what) {
    fprintf(stderr, "skerrow-server: %s\n%s", what.c_str(), kUsage);
    exit(2);
}

struct ServerOptions {
    std::string         listen = "127.0.0.1:8765", db = "sqlite:skerrow-world.db";
    bool                verifyOnly = false, migrateOnly = false, verifyOneChild = false;
    // -1 means not given, which differs from an explicit 0 (no verifiers); parse replaces it
    // before returning.
    int                 workers = -1;
    long long           memoryBytes = 1536LL << 20;
    world::ApiConfig    api;
    world::HttpLimits   http;
    world::WorkerConfig work;
};

long long number(const std::string& option, const char* v, long long min, long long max) {
    char*           end = nullptr;
    const long long n = strtoll(v, &end, 10);
    // An empty string parses as 0 with end at its terminator, so it needs its own test, or an
    // empty value for --workers would pass as 0. In "12x" end stops at the x and the value is
    // refused.
    if (!*v || *end || n < min || n > max)
        usage(option + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
              ", got '" + v + "'");
    return n;
}

ServerOptions parse(int argc, char** argv) {
    ServerOptions o;
    // Replaces the HttpLimits default of 4 before the loop, so that --threads can still override
    // it.
    o.http.threads = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto              value = [&]() -> const char* {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            printf("%s", kUsage);
            exit(0);
        } else if (a == "--version") {
            printf("skerrow-server %s\n", SKERROW_VERSION);
            exit(0);
        } else if (a == "--listen") {
            o.listen = value();
        } else if (a == "--db") {
            o.db = value();
        } else if (a == "--workers") {
            o.workers = static_cast<int>(number(a, value(), 0, 256));
        } else if (a == "--verify-only") {
            o.verifyOnly = true;
        } else if (a == "--migrate") {
            o.migrateOnly = true;
        } else if (a == "--accept-scripted") {
            o.api.acceptScripted = o.work.limits.acceptScripted = true;
        } else if (a == "--verify-one") {
            o.verifyOneChild = true;
        } else if (a == "--web") {
            o.api.webRoot = value();
        } else if (a == "--origin") {
            o.api.origin = value();
        } else if (a == "--threads") {
            o.http.threads = static_cast<int>(number(a, value(), 1, 256));
        } else if (a == "--cpu-limit") {
            o.work.limits.cpuSeconds = static_cast<int>(number(a, value(), 1, 3600));
        } else if (a == "--memory-limit") {
            o.work.limits.memoryBytes = number(a, value(), 64, 1 << 20) << 20;
        } else if (a == "--memory-limit-bytes") {
            o.work.limits.memoryBytes = number(a, value(), 1, LLONG_MAX);
        } else if (a == "--lease") {
            o.work.leaseSeconds = static_cast<int>(number(a, value(), 1, 86400));
        } else if (a == "--per-key") {
            o.api.intake.perKeyPerHour = number(a, value(), 0, 1000000);
        } else if (a == "--per-address") {
            o.api.intake.perAddressPerHour = number(a, value(), 0, 1000000);
        } else if (a == "--requests-per-second") {
            o.api.requestsPerSecond = static_cast<double>(number(a, value(), 0, 1000000));
            o.api.burst = 4 * o.api.requestsPerSecond;
        } else {
            usage("unknown option '" + a + "'");
        }
    }
    // Worked out after the loop so that the place of --cpu-limit among the options does not
    // matter; 20 processor seconds allow 70 seconds of elapsed time.
    o.work.limits.wallSeconds = o.work.limits.cpuSeconds * 3 + 10;
    // hardware_concurrency may return 0 when it cannot tell, and one processor halves to 0, so at
    // least 1 verifier is kept; 8 processors give 4.
    if (o.workers < 0) o.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
    if (o.verifyOnly && o.workers == 0) usage("--verify-only with --workers 0 would do nothing");
    return o;
}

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

}  // namespace

int main(int argc, char** argv) {
    ServerOptions o = parse(argc, argv);
    if (o.verifyOneChild) return world::verifyOne(o.work.limits);
    // Writing to a socket or pipe whose other end has closed would otherwise kill the process;
    // with the signal ignored, the write fails with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);
    if (!world::cryptoReady()) {
        fprintf(stderr, "skerrow-server: libsodium cannot start\n");
        return 1;
    }
    world::Pool pool(o.db);
    if (!migrated(pool)) return 1;
    if (o.migrateOnly) return 0;
    // The program must be installed under this name in its directory, since this is the path
    // Workers gets for starting replay children.
    const std::string exe = executableDir() + "/skerrow-server";
    o.work.threads = o.workers;
    world::Workers workers(pool, o.work, exe);
    if (o.verifyOnly) {
        printf("skerrow-server: verifying games from %s with %d verifiers\n",
               world::describeUrl(o.db).c_str(), o.workers);
        fflush(stdout);
        workers.start();
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        int got = 0;
        sigwait(&stop, &got);
        workers.stop();
        return 0;
    }
    // The last colon separates the port, so an IPv6 address keeps its own: [::1]:8765 gives [::1]
    // and 8765, and the brackets are taken off below.
    const size_t colon = o.listen.rfind(':');
    if (colon == std::string::npos) usage("--listen wants HOST:PORT, got '" + o.listen + "'");
    std::string host = o.listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // The lambda refers to workers, and the server's handler to api; declared in this order, each
    // is destroyed before what it refers to.
    world::Api        api(pool, o.api, [&workers] { workers.nudge(); });
    world::HttpServer server(
        o.http, [&api](const world::Request& req, const std::string& peer) { return api.handle(req, peer); },
        world::listenerProblem);
    std::string error;
    if (!server.listen(host, o.listen.substr(colon + 1), error)) {
        fprintf(stderr, "skerrow-server: cannot listen on %s\n", error.c_str());
        return 1;
    }
    printf("skerrow-server: listening on http://%s (%s, %d verifiers)\n", server.address().c_str(),
           world::describeUrl(o.db).c_str(), o.workers);
    // Output to a pipe or file is buffered, and run blocks; without the flush a reader waiting to
    // learn the port picked for port 0 would not see it.
    fflush(stdout);
    // Started only once the port is bound, so a failed listen returns without these verifiers
    // having taken a game from the queue.
    workers.start();
    server.run(true);
    workers.stop();
    return 0;
}
