// Replays that start warm: a fork of the prepared parent plays every game as a fresh process does
// (random and bot games on every level, replayed both ways: the same verdicts and the same traces),
// and it runs within the fresh child's limits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "proto/record_decoder.h"
#include "proto/run_record.h"
#include "server/fork_server.h"
#include "server/replay.h"
#include "server/tests/harness.h"
#include "tests/build_paths.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomGamesPerLevel = 8;  // a sanitizer build replays some ten times slower
#else
constexpr int kRandomGamesPerLevel = 40;
#endif

namespace {

using namespace server_test;

std::string readText(const std::string& path) {
    std::ifstream     in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

world::ReplayLimits testLimits() {
    world::ReplayLimits limits;
    limits.acceptScripted = true;
    limits.traceDigest = true;
    return limits;
}

// A game of random taps on a level: some hit boats, most miss; most end on the board, some before.
std::string randomGame(int level, std::mt19937& random, int width = 1024, int height = 768) {
    ScriptHeader header;
    header.version = SKERROW_VERSION;
    header.width = width;
    header.height = height;
    header.level = level;
    header.java = 0;
    header.playedBy = PlayedBy::Script;
    if (random() % 3 == 0) header.settings = {{"sound", static_cast<long long>(random() % 2)}};
    std::uniform_real_distribution<float> x(0, static_cast<float>(width)), y(0, static_cast<float>(height));
    std::uniform_int_distribution<long>   gap(2, 90);
    const long                            end = std::uniform_int_distribution<long>(120, 1500)(random);
    std::vector<RecordedInput>            inputs;
    for (long frame = gap(random); frame < end; frame += gap(random)) {
        RecordedInput tap;
        tap.frame = frame;
        tap.kind = ScriptCommand::Tap;
        tap.x = x(random);
        tap.y = y(random);
        inputs.push_back(tap);
    }
    return packRecord(recordScript(header, inputs, end));
}

// The bot's game on a level, `seconds` long, recorded by the program and kept as a script's.
std::string botGame(int level, int seconds, std::string& error) {
    Folder            f;
    const std::string text = f.path + "/bot.txt";
    const ProgramRun  r = skerrow({"--headless", "--no-java", "--autoplay", "--level", std::to_string(level),
                                   "--seconds", std::to_string(seconds), "--record", text});
    KeptRecord        kept;
    if (r.status != 0 || !decodeRecordText(readText(text), kRecordFormat, kept, error)) {
        error += r.err;
        return {};
    }
    kept.header.playedBy = PlayedBy::Script;
    return packRecord(recordScript(kept.header, kept.inputs, kept.endFrame));
}

std::string describe(const world::ReplayOutcome& o) {
    std::ostringstream s;
    if (o.trouble) return "trouble: " + o.why;
    s << (o.verdict.proven ? "proven" : "refused: " + o.verdict.reason) << " level " << o.verdict.level
      << " score " << o.verdict.score << " seconds " << o.verdict.seconds << " taps " << o.verdict.taps
      << " trace " << o.traceDigest;
    return s.str();
}

}  // namespace

TEST(WorldReplay, ForkPlaysEveryGameAsAFreshProcess) {
    std::vector<std::pair<std::string, std::string>> games;  // what it is, its record
    std::mt19937                                     random(27);
    for (int level = 1; level <= 5; ++level) {
        for (int i = 0; i < kRandomGamesPerLevel; ++i)
            games.emplace_back("random game " + std::to_string(i) + " on level " + std::to_string(level),
                               randomGame(level, random));
        for (int seconds : {5, 20, 45}) {
            std::string error;
            games.emplace_back(
                "the bot's " + std::to_string(seconds) + " s on level " + std::to_string(level),
                botGame(level, seconds, error));
            ASSERT_FALSE(games.back().second.empty()) << error;
        }
    }
    // Another view than the prepared parent's: the fork opens its own surface.
    games.emplace_back("a random game in an 800x600 view", randomGame(2, random, 800, 600));

    const std::string        exe = testing_paths::server();
    std::atomic<size_t>      next{0};
    std::atomic<int>         proven{0}, boardless{0};
    std::mutex               failing;
    std::vector<std::string> differences;
    auto                     verifier = [&] {
        Folder            fresh, warm;
        world::ForkServer forks(exe, warm.path, testLimits());
        for (size_t i; (i = next++) < games.size();) {
            const world::ReplayOutcome a =
                world::replayInChild(exe, games[i].second, testLimits(), fresh.path);
            const world::ReplayOutcome b = forks.replay(games[i].second);
            const std::string          da = describe(a), db = describe(b);
            if (a.verdict.proven) ++proven;
            if (!a.verdict.proven && a.verdict.reason.find("board") != std::string::npos) ++boardless;
            if (da == db && !a.trouble && a.traceDigest.size() == 64) continue;
            std::lock_guard<std::mutex> lock(failing);
            differences.push_back(games[i].first + ":\n  fresh " + da + "\n  fork  " + db);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(verifier);
    for (auto& t : threads) t.join();
    for (const std::string& d : differences) ADD_FAILURE() << d;
    // Both kinds of verdict were compared, not only one.
    EXPECT_GT(proven.load(), static_cast<int>(games.size()) / 4);
    EXPECT_GT(boardless.load(), 0);
}

namespace {

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    std::istringstream in(
        readText("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
    for (pid_t p; in >> p;) out.push_back(p);
    return out;
}

// The game a fork is playing, once it plays (its data folder made in the scratch folder, so its
// limits are set and the parent's descriptors closed), up to ten seconds.
pid_t playingGame(const world::ForkServer& forks, const std::string& scratch) {
    for (int i = 0; i < 1000; ++i) {
        std::error_code ec;
        if (forks.parent() > 0 && !std::filesystem::is_empty(scratch, ec))
            if (auto c = childrenOf(forks.parent()); !c.empty()) return c.front();
        usleep(10 * 1000);
    }
    return -1;
}

std::string limitLine(const std::string& limits, const std::string& name) {
    std::istringstream in(limits);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0) {
            std::istringstream words(line.substr(name.size()));
            std::string        soft, hard;
            words >> soft >> hard;
            return soft + " " + hard;
        }
    return "";
}

}  // namespace

// While a fork plays a long game: its limits, environment, descriptors and folder are the fresh
// child's; and it dies with its prepared parent.
TEST(WorldReplay, ForkKeepsTheFreshChildsLimits) {
    std::string       error;
    const std::string hour = botGame(5, 1200, error);
    ASSERT_FALSE(hour.empty()) << error;
    Folder              scratch, marker;
    world::ReplayLimits limits = testLimits();
    limits.traceDigest = false;
    limits.cpuSeconds = 30;
    limits.memoryBytes = 1200LL << 20;
    // A descriptor of this process's that a child could inherit if anything let it through.
    const std::string markerFile = marker.path + "/inherited";
    std::ofstream(markerFile) << "x";
    FILE* held = fopen(markerFile.c_str(), "r");  // no O_CLOEXEC
    ASSERT_NE(held, nullptr);
    setenv("SKERROW_TEST_SECRET", "leaked", 1);

    world::ForkServer    forks(testing_paths::server(), scratch.path, limits);
    std::atomic<bool>    stop{false};
    world::ReplayOutcome outcome;
    std::thread          replay([&] { outcome = forks.replay(hour, &stop); });
    const pid_t          game = playingGame(forks, scratch.path);
    ASSERT_GT(game, 0);
    const std::string proc = "/proc/" + std::to_string(game);
    const std::string lim = readText(proc + "/limits");
    struct Case {
        const char* limit;
        std::string want;
    };
    for (const Case& c : std::vector<Case> {
             {"Max cpu time", "30 31"}, {"Max core file size", "0 0"},
                 {"Max file size", std::to_string(16 << 20) + " " + std::to_string(16 << 20)},
                 {"Max open files", "128 128"},
#if !defined(__SANITIZE_ADDRESS__)
                 {"Max address space", std::to_string(1200LL << 20) + " " + std::to_string(1200LL << 20)},
#endif
         })
        EXPECT_EQ(limitLine(lim, c.limit), c.want) << c.limit;
    std::string environment = readText(proc + "/environ");
    std::replace(environment.begin(), environment.end(), '\0', ' ');
    EXPECT_EQ(environment.find("SKERROW_TEST_SECRET"), std::string::npos) << environment;
    EXPECT_NE(environment.find("HOME=" + scratch.path), std::string::npos) << environment;
    EXPECT_NE(environment.find("TMPDIR=" + scratch.path), std::string::npos) << environment;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd")) {
        std::error_code   ec;
        const std::string to = std::filesystem::read_symlink(fd.path(), ec).string();
        EXPECT_EQ(to.find(marker.path), std::string::npos) << fd.path() << " -> " << to;
        EXPECT_EQ(to.find("socket:"), std::string::npos)
            << fd.path() << " -> " << to << ": the parent's socket";
    }
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd").string(), scratch.path);

    kill(forks.parent(), SIGKILL);  // the game goes with its parent
    replay.join();
    EXPECT_TRUE(outcome.trouble) << describe(outcome);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i, usleep(10 * 1000)) gone = kill(game, 0) != 0;
    EXPECT_TRUE(gone) << "the game outlived its prepared parent";
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path)) << "the game's scratch folder was left";
    fclose(held);
    unsetenv("SKERROW_TEST_SECRET");

    // The next game starts another parent and is played to its verdict.
    std::mt19937               random(5);
    const world::ReplayOutcome after = forks.replay(randomGame(1, random));
    EXPECT_FALSE(after.trouble) << after.why;
}

// A game past its processor time is refused the same way on both paths; a verifier that stops
// ends the game at once and hands it back.
TEST(WorldReplay, ForkEndsAsTheFreshChildDoes) {
    std::string       error;
    const std::string hour = botGame(5, 3600, error);
    ASSERT_FALSE(hour.empty()) << error;
    Folder              fresh, warm;
    world::ReplayLimits limits = testLimits();
    limits.traceDigest = false;
    limits.cpuSeconds = 1;
    // A replay made slow enough to pass one second: every collision checked the naive way.
    KeptRecord kept;
    ASSERT_TRUE(decodeRecord(hour, kept, error)) << error;
    kept.header.naiveCollision = true;
    const std::string slow = packRecord(recordScript(kept.header, kept.inputs, kept.endFrame));
    world::ForkServer forks(testing_paths::server(), warm.path, limits);
    const std::string want = "its replay took more than 1 s of processor time";
    EXPECT_EQ(world::replayInChild(testing_paths::server(), slow, limits, fresh.path).verdict.reason, want);
    EXPECT_EQ(forks.replay(slow).verdict.reason, want);

    limits.cpuSeconds = 60;
    world::ForkServer    stopping(testing_paths::server(), warm.path, limits);
    std::atomic<bool>    stop{false};
    world::ReplayOutcome outcome;
    std::thread          replay([&] { outcome = stopping.replay(slow, &stop); });
    const pid_t          game = playingGame(stopping, warm.path);
    ASSERT_GT(game, 0);
    stop = true;
    replay.join();
    EXPECT_TRUE(outcome.trouble);
    EXPECT_EQ(outcome.why, "this verifier is stopping");
    EXPECT_EQ(stopping.parent(), -1);
}
