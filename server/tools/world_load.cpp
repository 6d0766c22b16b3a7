// Measuring the leaderboard (tools/server-load runs it; never a test): bounded in count and time,
// on 127.0.0.1 only.
//
//   skerrow_world_load submit URL RECORD COUNT CLIENTS SECONDS
//       COUNT distinct signed submissions made from one kept record (each a copy whose quit comes
//       a step later than the one before, so each is a game of its own), sent by CLIENTS threads,
//       each with a key of its own; prints submissions per second and the latency's p50, p99 and worst.
//   skerrow_world_load verify SERVER RECORD REPEAT [EARLIER_SERVER]
//       replays RECORD REPEAT times each way, as a verifier does: in fresh skerrow-server --verify-one
//       children (today's path) and in forks of a prepared parent, in turn; prints each way's
//       processor time per replay (everything, children and parent included) and verifications
//       per core-second; with EARLIER_SERVER (another build's skerrow-server) its fresh process too.
//   skerrow_world_load pack RECORDING RECORD
//       a --record recording (a bot's hour, say) packed as a kept record, marked as a script's game.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "host/world/world_client.h"
#include "proto/record_decoder.h"
#include "proto/run_record.h"
#include "proto/world_proto.h"
#include "server/fork_server.h"
#include "server/replay.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream     in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

int submitLoad(const std::string& url, const std::string& packed, long count, int clients, double most) {
    world::ServerUrl server;
    if (const std::string why = world::parseServerUrl(url, server);
        !why.empty() || server.host != "127.0.0.1") {
        fprintf(stderr, "world_load: the load goes to http://127.0.0.1:PORT only\n");
        return 2;
    }
    KeptRecord  kept;
    std::string error;
    if (!decodeRecord(packed, kept, error)) {
        fprintf(stderr, "world_load: %s\n", error.c_str());
        return 2;
    }
    // The bodies are made before the clock starts: the load is the server's, not the signing's.
    std::vector<std::string> bodies(static_cast<size_t>(count));
    std::vector<std::string> keys(static_cast<size_t>(clients));
    for (auto& k : keys) {
        std::string pub;
        world::makeKeyPair(pub, k);
    }
    for (long i = 0; i < count; ++i) {
        KeptRecord copy = kept;
        copy.endFrame += i;  // the same record with other settings is the same game
        const std::string  record = packRecord(recordScript(copy.header, copy.inputs, copy.endFrame));
        const std::string& key = keys[static_cast<size_t>(i % clients)];
        const std::string  name = "Load " + std::to_string(i % clients);
        bodies[static_cast<size_t>(i)] = nlohmann::json{
            {"name", name},
            {"publicKey", world::toBase64(world::publicKeyOf(key))},
            {"signature",
             world::toBase64(world::sign(world::signedMessage(name, world::digestOf(record)), key))},
            {"record",
             world::toBase64(record)}}.dump();
    }
    std::atomic<long>                next{0}, accepted{0}, refused{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    const auto                       start = std::chrono::steady_clock::now();
    std::vector<std::thread>         threads;
    threads.reserve(static_cast<size_t>(clients));
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            for (long i; (i = next++) < count;) {
                if (seconds(std::chrono::steady_clock::now() - start) > most) return;
                const auto              t = std::chrono::steady_clock::now();
                const world::HttpAnswer a =
                    world::httpExchange(server, "POST", "/v1/games", bodies[static_cast<size_t>(i)],
                                        "application/json", 20, size_t{64} * 1024);
                latencies[static_cast<size_t>(c)].push_back(seconds(std::chrono::steady_clock::now() - t) *
                                                            1000);
                (a.status == 202 ? accepted : refused)++;
            }
        });
    for (auto& t : threads) t.join();
    const double        wall = seconds(std::chrono::steady_clock::now() - start);
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    auto at = [&](double q) {
        return all.empty()
                   ? 0
                   : all[std::min(all.size() - 1, static_cast<size_t>(q * static_cast<double>(all.size())))];
    };
    printf("submissions: %zu sent by %d clients in %.2f s: %ld accepted, %ld refused\n", all.size(), clients,
           wall, accepted.load(), refused.load());
    printf("submissions per second: %.0f\nlatency ms: p50 %.2f  p99 %.2f  worst %.2f\n",
           static_cast<double>(all.size()) / wall, at(0.5), at(0.99), all.empty() ? 0 : all.back());
    return 0;
}

// Processor time so far: this thread's and that of the children waited for (and theirs).
double cpuNow() {
    rusage self{}, children{};
    getrusage(RUSAGE_THREAD, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return s(self.ru_utime) + s(self.ru_stime) + s(children.ru_utime) + s(children.ru_stime);
}

struct Path {
    const char* name = "";
    double      cpu = 0, most = 0, own = 0;  // all of it; the worst replay's own; the replays' own
    std::string verdict;
};

void note(Path& p, const world::ReplayOutcome& o, double spent) {
    p.cpu += spent;
    p.own += o.cpuSeconds;
    p.most = std::max(p.most, o.cpuSeconds);
    p.verdict = o.verdict.proven ? "proven, " + std::to_string(o.verdict.score) + " points"
                                 : "refused: " + o.verdict.reason;
}

// Today's path (a fresh process a game) and the warm one (a fork of a prepared parent) game for
// game in turn, and an earlier build's fresh process when one is given, each charged with
// everything it spends: the verifier's thread, the replays and, for the warm path, the prepared
// parent's loading and forks.
int verifyLoad(const std::string& exe, const std::string& packed, int repeat, const std::string& earlier) {
    world::ReplayLimits limits;
    limits.acceptScripted = true;
    limits.cpuSeconds = 120;
    limits.wallSeconds = 600;
    char fresh[] = "/tmp/skerrow-load-XXXXXX", warm[] = "/tmp/skerrow-load-XXXXXX";
    if (!mkdtemp(fresh) || !mkdtemp(warm)) return 1;
    const int ways = earlier.empty() ? 2 : 3;
    Path      paths[3];
    paths[0].name = "fresh process (today)";
    paths[1].name = "fork of a prepared parent";
    paths[2].name = "an earlier build, fresh";
    world::ForkServer forks(exe, warm, limits);
    const auto        start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) {
        for (int w = 0; w < ways; ++w) {
            const double               before = cpuNow();
            const world::ReplayOutcome o =
                w == 1 ? forks.replay(packed)
                       : world::replayInChild(w ? earlier : exe, packed, limits, fresh);
            if (o.trouble) {
                fprintf(stderr, "world_load: %s\n", o.why.c_str());
                forks.stopParent();
                rmdir(fresh);
                rmdir(warm);
                return 1;
            }
            note(paths[w], o, cpuNow() - before);
        }
    }
    const double before = cpuNow();
    forks.stopParent();  // its own processor time is counted once it is waited for
    paths[1].cpu += cpuNow() - before;
    rmdir(fresh);
    rmdir(warm);
    KeptRecord  kept;
    std::string error;
    decodeRecord(packed, kept, error);
    printf("replays: %d of a %.0f s game (%s) each way in %.2f s\n", repeat,
           static_cast<double>(kept.endFrame) / 60, paths[1].verdict.c_str(),
           seconds(std::chrono::steady_clock::now() - start));
    for (int w = 0; w < ways; ++w) {
        const Path& p = paths[w];
        printf(
            "%-26s processor time per replay %.4f s (the replay's own %.4f s, worst %.4f s): "
            "%.2f verifications per core-second\n",
            p.name, p.cpu / repeat, p.own / repeat, p.most, repeat / p.cpu);
        if (p.verdict != paths[0].verdict) {
            fprintf(stderr, "world_load: the paths disagree: %s / %s\n", paths[0].verdict.c_str(),
                    p.verdict.c_str());
            return 1;
        }
    }
    printf("warm over fresh: processor time %.3f, verifications per core-second %.1fx\n",
           paths[1].cpu / paths[0].cpu, paths[0].cpu / paths[1].cpu);
    if (ways == 3)
        printf(
            "warm over the earlier build's fresh: processor time %.3f, verifications per core-second %.1fx\n",
            paths[1].cpu / paths[2].cpu, paths[2].cpu / paths[1].cpu);
    return 0;
}

// A --record recording as a kept record, marked as a script's game (the bot's would be refused
// before its replay; the measurement is the replay's cost).
int pack(const std::string& text, const std::string& out) {
    KeptRecord  kept;
    std::string error;
    if (!decodeRecordText(text, kRecordFormat, kept, error)) {
        fprintf(stderr, "world_load: the recording is %s\n", error.c_str());
        return 1;
    }
    kept.header.playedBy = PlayedBy::Script;
    std::ofstream(out, std::ios::binary) << packRecord(recordScript(kept.header, kept.inputs, kept.endFrame));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    world::cryptoReady();
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 6 && a[0] == "submit")
        return submitLoad(a[1], readFile(a[2]), std::stol(a[3]), std::stoi(a[4]), std::stod(a[5]));
    if (a.size() == 3 && a[0] == "pack") return pack(readFile(a[1]), a[2]);
    if ((a.size() == 4 || a.size() == 5) && a[0] == "verify")
        return verifyLoad(a[1], readFile(a[2]), std::stoi(a[3]), a.size() == 5 ? a[4] : "");
    fprintf(stderr,
            "usage: skerrow_world_load submit URL RECORD COUNT CLIENTS SECONDS\n"
            "       skerrow_world_load verify SKERROW_SERVER RECORD REPEAT [EARLIER_SKERROW_SERVER]\n"
            "       skerrow_world_load pack RECORDING RECORD\n");
    return 2;
}
