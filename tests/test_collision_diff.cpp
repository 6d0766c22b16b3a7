// The fast crash check against the full scan of every boat pair, over long random games: each game
// is played twice, once with each, and the two traces and final scene dumps must match line for line.
//
// Games are made by a small PRNG of our own: taps along the lanes where boats are likely to be, taps
// anywhere, and games where the bot keeps the level alive for minutes with random taps thrown in, so
// the boat lists grow long and crashes happen late as well as early.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/game_run.h"
#include "tests/test_util.h"

namespace {

using testing_util::Prng;

namespace fs = std::filesystem;
using nlohmann::json;

// Folder for this process's games, removed when every test passed.
testing_game::ScratchRoot& scratch = testing_game::addScratchRoot("skerrow-diff", "collision diff files");

// One lane as the spawn events show it: a line from where boats start to where they end.
struct LaneLine {
    double x0, y0, x1, y1;
};

// ---- processes ------------------------------------------------------------------------------------

struct Job {
    std::vector<std::string> args;
    fs::path                 dir;
    pid_t                    pid = -1;
    int                      status = -1;
};

// Runs every job, at most `parallel` at a time; a job still running after `limit` seconds is killed
// (status -1), so a game that runs away fails the test instead of hanging it.
void runAll(std::vector<Job>& jobs, size_t parallel, double limit = 240) {
    using Clock = std::chrono::steady_clock;
    size_t                                              next = 0;
    std::map<pid_t, std::pair<Job*, Clock::time_point>> live;
    while (next < jobs.size() || !live.empty()) {
        while (live.size() < parallel && next < jobs.size()) {
            Job& j = jobs[next++];
            j.pid = testing_game::startGame(j.args, "/dev/null", (j.dir / "stderr.txt").string(), true);
            if (j.pid > 0) live[j.pid] = {&j, Clock::now()};
        }
        if (live.empty()) break;
        int   status = 0;
        pid_t done = waitpid(-1, &status, WNOHANG);
        if (done < 0 && errno != EINTR) break;
        if (done <= 0) {
            for (auto& [pid, job] : live)
                if (std::chrono::duration<double>(Clock::now() - job.second).count() > limit)
                    kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        auto it = live.find(done);
        if (it == live.end()) continue;
        it->second.first->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        live.erase(it);
    }
}

std::vector<std::string> readLines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream            in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A run's own folder names appear in a few log lines (the screenshot path); make them comparable.
std::string withoutFolder(std::string line, const std::string& folder) {
    for (size_t p; (p = line.find(folder)) != std::string::npos;) line.replace(p, folder.size(), "<run>");
    return line;
}

// ---- games ----------------------------------------------------------------------------------------

// Where a random tap may not land: the buttons that leave the level (board menu and home) and the
// HUD strip (pause would stop the game). View pixels at 1024x768.
bool leavesTheLevel(double x, double y) {
    const bool strip = x > 790 && y > 700;
    const bool boardButtons = x > 400 && x < 645 && y > 560 && y < 720;
    return strip || boardButtons;
}

// The lanes of a level, read off the spawn events of its first frame.
std::vector<LaneLine> lanesOf(int level, const fs::path& dir) {
    Job probe;
    probe.dir = dir;
    fs::create_directories(dir);
    probe.args = {"--headless", "--no-java",
                  "--level",    std::to_string(level),
                  "--frames",   "1",
                  "--trace",    (dir / "lanes.jsonl").string(),
                  "--data-dir", (dir / "lanes-data").string()};
    std::vector<Job> one{probe};
    runAll(one, 1);
    std::vector<LaneLine> lanes;
    for (const std::string& line : readLines(dir / "lanes.jsonl")) {
        json e = json::parse(line);
        if (e["ev"] != "spawn" || e["to"].is_null()) continue;
        lanes.push_back(
            {e["from"][0], 768.0 - e["from"][1].get<double>(), e["to"][0], 768.0 - e["to"][1].get<double>()});
    }
    return lanes;
}

enum class Style {
    AlongLanes,  // several taps a second where the lanes run, a little off the line
    Anywhere,    // taps anywhere on the screen
    BotAndTaps,  // the bot plays to survive; random taps now and then push boats off early
    BotAlone,    // the bot alone: the longest lists
    BotHour,     // the bot for an hour with a random tap every few seconds: ~20,000 boats kept
};

struct GamePlan {
    int      level;
    Style    style;
    uint64_t seed;
    double   seconds;
};

std::string makeScript(const GamePlan& g, const std::vector<LaneLine>& lanes) {
    Prng        rng(g.seed * 0x100000001b3ULL + static_cast<uint64_t>(g.level));
    std::string script = "# random taps, seed " + std::to_string(g.seed) + "\n";
    if (g.style == Style::BotAlone) return script;
    double       t = 0.2;
    const bool   bot = g.style == Style::BotAndTaps || g.style == Style::BotHour;
    const double gapLo = g.style == Style::BotHour ? 4.0
                         : bot                     ? 0.3
                                                   : 0.1,
                 gapHi = g.style == Style::BotHour ? 40.0
                         : bot                     ? 2.0
                                                   : 0.5;
    while (true) {
        t += rng.uniform(gapLo, gapHi);
        if (t >= g.seconds) break;
        double x = 0, y = 0;
        if (g.style == Style::Anywhere || lanes.empty() || rng.next() % 8 == 0) {
            x = rng.uniform(0, 1023);
            y = rng.uniform(0, 767);
        } else {
            const LaneLine& l = lanes[rng.next() % lanes.size()];
            const double    k = rng.uniform(0.15, 0.85);
            x = l.x0 + k * (l.x1 - l.x0) + rng.uniform(-25, 25);
            y = l.y0 + k * (l.y1 - l.y0) + rng.uniform(-25, 25);
        }
        x = std::clamp(x, 0.0, 1023.0);
        y = std::clamp(y, 0.0, 767.0);
        if (leavesTheLevel(x, y)) continue;
        char line[96];
        snprintf(line, sizeof line, "at %.4f tap %.2f %.2f\n", t, x, y);
        script += line;
    }
    return script;
}

std::string styleName(Style s) {
    switch (s) {
        case Style::AlongLanes:
            return "lanes";
        case Style::Anywhere:
            return "anywhere";
        case Style::BotAndTaps:
            return "bot";
        case Style::BotAlone:
            return "bot-alone";
        case Style::BotHour:
            return "bot-hour";
    }
    return "?";
}

struct Pair {
    GamePlan plan;
    fs::path dir;
};

// The two jobs of one game: same script, same options, one crash check each.
void addJobs(const Pair& p, std::vector<Job>& jobs) {
    for (bool naive : {false, true}) {
        const std::string name = naive ? "naive" : "fast";
        Job               j;
        j.dir = p.dir;
        char secs[32];
        snprintf(secs, sizeof secs, "%.3f", p.plan.seconds);
        j.args = {"--headless", "--no-java",
                  "--level",    std::to_string(p.plan.level),
                  "--seconds",  secs,
                  "--script",   (p.dir / "script.txt").string(),
                  "--trace",    (p.dir / (name + ".jsonl")).string(),
                  "--dump",     (p.dir / (name + "-dump.json")).string(),
                  "--data-dir", (p.dir / (name + "-data")).string()};
        if (p.plan.style != Style::AlongLanes && p.plan.style != Style::Anywhere)
            j.args.push_back("--autoplay");
        if (naive) j.args.push_back("--naive-collision");
        jobs.push_back(std::move(j));
    }
}

// Sanitizer and unoptimised builds run the program many times slower; they play shorter games (the
// full scan costs the square of a game's length) and leave out the longest one.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr double kLength = 0.25;
#else
constexpr double kLength = 1.0;
#endif

// What the games of one run came to.
struct Outcome {
    size_t longest = 0;  // most spawns in one game
    size_t crashes = 0;
    double wall = 0;
};

// Plays every game of `plans` with both checks and compares their traces and dumps line for line.
Outcome playAndCompare(const std::vector<GamePlan>& plans, const fs::path& root,
                       const std::vector<LaneLine>& lanes, double limit) {
    std::vector<Pair> pairs;
    std::vector<Job>  jobs;
    for (const GamePlan& s : plans) {
        Pair p{s, root / (styleName(s.style) + "-" + std::to_string(s.seed))};
        fs::create_directories(p.dir);
        std::ofstream(p.dir / "script.txt") << makeScript(s, lanes);
        addJobs(p, jobs);
        pairs.push_back(p);
    }
    // The slow full scans first, so the pool ends with short jobs.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
        auto naive = [](const Job& j) {
            return std::find(j.args.begin(), j.args.end(), "--naive-collision") != j.args.end();
        };
        return naive(a) && !naive(b);
    });
    Outcome    out;
    const auto started = std::chrono::steady_clock::now();
    runAll(jobs, std::max(2u, std::thread::hardware_concurrency() / 2), limit);
    out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const Job& j : jobs) EXPECT_EQ(j.status, 0) << "run failed in " << j.dir;
    if (::testing::Test::HasFailure()) return out;

    std::string summary;  // per game: style-seed boats/crashes
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.dir.string());
        const auto fast = readLines(p.dir / "fast.jsonl"), naive = readLines(p.dir / "naive.jsonl");
        EXPECT_FALSE(fast.empty());
        const size_t n = std::min(fast.size(), naive.size());
        bool         same = true;
        for (size_t i = 0; i < n && same; ++i) {
            const std::string a = withoutFolder(fast[i], (p.dir / "fast-data").string());
            const std::string b = withoutFolder(naive[i], (p.dir / "naive-data").string());
            EXPECT_EQ(a, b) << "traces part at line " << i + 1;
            same = a == b;
        }
        EXPECT_EQ(fast.size(), naive.size()) << "one trace is longer than the other";
        EXPECT_EQ(readLines(p.dir / "fast-dump.json"), readLines(p.dir / "naive-dump.json"));

        size_t spawns = 0, crashed = 0;
        for (const std::string& line : fast) {
            spawns += line.find("\"ev\":\"spawn\"") != std::string::npos;
            crashed += line.find("iPad/carsh.mp3") != std::string::npos;
        }
        out.longest = std::max(out.longest, spawns);
        out.crashes += crashed;
        summary +=
            p.dir.filename().string() + " " + std::to_string(spawns) + "/" + std::to_string(crashed) + "; ";
    }
    ::testing::Test::RecordProperty("games", static_cast<int>(pairs.size()));
    ::testing::Test::RecordProperty("most_boats_in_one_game", static_cast<int>(out.longest));
    ::testing::Test::RecordProperty("crashes", static_cast<int>(out.crashes));
    ::testing::Test::RecordProperty("wall_seconds", std::to_string(out.wall));
    ::testing::Test::RecordProperty("boats_and_crashes_per_game", summary);
    return out;
}

class CollisionDiffTest : public ::testing::TestWithParam<int> {};

TEST_P(CollisionDiffTest, FastCheckMatchesTheFullScanOverLongRandomGames) {
    const int      level = GetParam();
    const fs::path root = scratch.path() / ("level" + std::to_string(level));
    const auto     lanes = lanesOf(level, root);
    ASSERT_FALSE(lanes.empty()) << "no spawn events in the first frame of level " << level;

    std::vector<GamePlan> plans;
    for (uint64_t seed : {1, 2, 3}) plans.push_back({level, Style::BotAndTaps, seed, 180 * kLength});
    for (uint64_t seed : {4, 5}) plans.push_back({level, Style::AlongLanes, seed, 150 * kLength});
    plans.push_back({level, Style::Anywhere, 6, 120 * kLength});
    if (level == 5 && kLength == 1.0) plans.push_back({level, Style::BotAlone, 7, 300});

    const Outcome out = playAndCompare(plans, root, lanes, 240);
    // The comparison means something only if the lists grew long and crashes did happen.
    EXPECT_GE(out.longest, static_cast<size_t>(400 * kLength)) << "no game kept its level alive long enough";
    EXPECT_GT(out.crashes, 0u);
}

// Hour-long games of level 5 as a player who keeps it alive leaves them: about 20,000 boats in the
// lists, nearly all at rest, woken now and then by a tap. A few games, one process per check each,
// side by side (the full scan of an hour takes the better part of a minute).
TEST(CollisionDiffHour, FastCheckMatchesTheFullScanOverHourLongGames) {
    const fs::path root = scratch.path() / "hour";
    const auto     lanes = lanesOf(5, root);
    ASSERT_FALSE(lanes.empty());
    std::vector<GamePlan> plans;
    for (uint64_t seed : {11, 12, 13})
        if (kLength == 1.0 || seed == 11) plans.push_back({5, Style::BotHour, seed, 3600 * kLength});
    const Outcome out = playAndCompare(plans, root, lanes, 540);
    EXPECT_GE(out.longest, static_cast<size_t>(15000 * kLength * kLength))
        << "no game kept its level alive for the hour";
}

INSTANTIATE_TEST_SUITE_P(Play, CollisionDiffTest, ::testing::Range(1, 6),
                         [](const auto& tested) { return "Level" + std::to_string(tested.param); });

}  // namespace
