// Killing the program while it scores never loses a high score: 400 runs of the bot on level 1 are
// killed with SIGKILL at moments spread over their scoring, and each time the settings file passes
// SQLite's integrity check and holds the last high score the run had finished storing (or the one it
// was storing when it died). Every eighth file is then opened by the program itself, which must show
// that score on the level without moving anything aside. Runs go four at a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/game_run.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

ScratchRoot& scratch = addScratchRoot("skerrow-kill", "killed runs");

constexpr int kTrials = 400, kWorkers = 4;

struct Stored {
    bool                     healthy = false;
    std::optional<long long> highScore;
    std::string              problem;
};

// Opened read-only, so a -wal left by the killed run stays for the program to recover.
Stored readStore(const fs::path& file) {
    Stored   out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        out.problem = "cannot open: " + std::string(sqlite3_errmsg(db));
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out.healthy = answer && std::string(answer) == "ok";
        if (!out.healthy) out.problem = answer ? answer : "no answer";
    } else {
        out.problem = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key='highscoreL1'", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out.highScore = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// From the trace of a killed run: the last high score whose store had finished (a later line was
// written after it, by the same thread) and the last one begun.
struct Scores {
    std::optional<long long> finished, begun;
};

Scores scoresOf(const std::string& trace) {
    Scores out;
    size_t start = 0;
    for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        out.finished = out.begun;  // this line came after the last store began, so it had finished
        const json line = json::parse(trace.substr(start, end - start), nullptr, false);
        if (line.is_object() && line.value("ev", "") == "store" && line.value("key", "") == "highscoreL1")
            out.begun = line["value"].get<long long>();
    }
    return out;
}

bool hasStore(const std::string& trace) { return trace.find("\"ev\":\"store\"") != std::string::npos; }

// One trial; "" when it held, else what went wrong.
std::string trial(int n, std::mt19937& random, bool& scored) {
    const fs::path dir = scratch.fresh("trial"), data = dir / "data", trace = dir / "trace.jsonl";
    const pid_t pid = startGame({"--headless", "--no-java", "--level", "1", "--autoplay", "--seconds", "3600",
                                 "--data-dir", data.string(), "--trace", trace.string()},
                                (dir / "stdout.txt").string(), (dir / "stderr.txt").string());
    if (pid <= 0) return "cannot start the program";
    // Wait for the scoring to begin, then kill at a moment spread over the next stores.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!hasStore(readFile(trace.string())) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 150000)(random)));
    kill(pid, SIGKILL);
    const int status = waitForExit(pid, 30);
    if (status != 128 + SIGKILL) return "the run ended by itself (status " + std::to_string(status) + ")";

    const Scores scores = scoresOf(readFile(trace.string()));
    const Stored stored = readStore(data / "settings.db");
    if (!stored.healthy) return "integrity check: " + stored.problem;
    scored = stored.highScore.has_value();
    const bool kept = stored.highScore == scores.finished || stored.highScore == scores.begun;
    if (!kept)
        return "stored " + (stored.highScore ? std::to_string(*stored.highScore) : "nothing") +
               ", finished " + (scores.finished ? std::to_string(*scores.finished) : "nothing");
    if (n % 8 != 0 || !stored.highScore) {
        fs::remove_all(dir);
        return "";
    }

    // The program recovers the file the killed run left and shows the score on the level.
    const fs::path dump = dir / "level.json";
    const pid_t again = startGame({"--headless", "--no-java", "--level", "1", "--frames", "1", "--data-dir",
                                   data.string(), "--dump", dump.string()},
                                  (dir / "stdout2.txt").string(), (dir / "stderr2.txt").string());
    if (waitForExit(again, 60) != 0) return "the program did not run on the killed run's file";
    bool shown = false;
    for (const json& label : dumpNodes(json::parse(readFile(dump.string()), nullptr, false), "label"))
        shown |= label.value("text", "") == std::to_string(*stored.highScore);
    if (!shown) return "the level does not show " + std::to_string(*stored.highScore);
    for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos)
            return "the file was moved aside";
    fs::remove_all(dir);
    return "";
}

TEST(KilledWhileScoring, NeverLosesAHighScoreAndLeavesAHealthyFile) {
    std::mutex               lock;
    std::vector<std::string> failures;
    int                      scored = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            std::mt19937 random(1234u + static_cast<unsigned>(w));
            for (int n = w; n < kTrials; n += kWorkers) {
                bool                        didScore = false;
                std::string                 problem = trial(n, random, didScore);
                std::lock_guard<std::mutex> hold(lock);
                scored += didScore;
                if (!problem.empty()) failures.push_back("trial " + std::to_string(n) + ": " + problem);
            }
        });
    for (auto& t : workers) t.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kTrials
                                  << " failed, first: " << failures[0];
}

}  // namespace
