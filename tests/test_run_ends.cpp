// Every way a run ends writes what it was asked to write and leaves no temporary data folder: its
// limit, a script's quit, the title's back key (with and without Java), and SIGINT, SIGTERM or
// SIGHUP sent while a level plays (the Java VM takes those signals for its own shutdown when it
// starts, so they are tried with Java too).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/game_run.h"
#include "tests/test_support.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

struct RunEnd {
    const char*              name;
    std::vector<std::string> args;
    std::string              script;      // empty: none
    int                      signal = 0;  // sent once the level has spawned a boat
    bool                     java = false;
};

void PrintTo(const RunEnd& c, std::ostream* os) { *os << c.name; }

class RunEnds : public ::testing::TestWithParam<RunEnd> {};

// Waits (at most 60 s) until the run's trace shows the level playing, then sends the signal.
void signalOncePlaying(pid_t pid, const std::string& folder, int signal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readFile(folder + "/trace.jsonl").find("\"ev\":\"spawn\"") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, signal);
}

TEST_P(RunEnds, WriteTheRecordTheDumpAndTheScreenshotAndRemoveTheTemporaryFolder) {
    const RunEnd& c = GetParam();
    TempDir       tmp;
    RunSpec       spec;
    spec.defaults = false;
    spec.env = {"TMPDIR=" + tmp.path()};
    spec.args = {"--headless", "--trace",      "trace.jsonl", "--dump", "end.json", "--record",
                 "run.txt",    "--screenshot", "end.png",     "--size", "320x240"};
    if (!c.java) spec.args.push_back("--no-java");
    spec.args.insert(spec.args.end(), c.args.begin(), c.args.end());
    spec.script = c.script;
    if (c.signal)
        spec.meanwhile = [&c](pid_t pid, const std::string& dir) { signalOncePlaying(pid, dir, c.signal); };
    const GameRun run = runGame(spec);
    EXPECT_EQ(run.status, 0) << run.err;
    const json dump = run.readJson("end.json");
    ASSERT_TRUE(dump.is_object()) << "no --dump: " << run.err;
    EXPECT_FALSE(dump.value("scene", "").empty());
    EXPECT_EQ(pngSize(run.file("end.png")), std::make_pair(320, 240)) << "no --screenshot";
    EXPECT_NE(readFile(run.file("run.txt")).find("\nversion "), std::string::npos) << "no --record";
    if (c.signal) {
        EXPECT_EQ(dump.value("scene", ""), "level1") << "the signal came before the level";
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename());
    EXPECT_TRUE(left.empty()) << "left in the temporary folder: " << left.front();
}

const std::vector<std::string> kPlaying = {"--level", "1", "--autoplay", "--seconds", "100000"};

const RunEnd kRunEnds[] = {
    {"ItsLimit", {"--frames", "3"}, ""},
    {"AScriptsQuit", {}, "at 0.25 quit\n"},
    {"TheTitlesBackKey", {}, "at 0.5 key back\n"},
    {"TheTitlesEscape", {}, "at 0.5 key escape\n"},
    {"TheTitlesBackKeyWithJava", {}, "at 0.5 key back\n", 0, true},
    {"Sigterm", kPlaying, "", SIGTERM},
    {"Sigint", kPlaying, "", SIGINT},
    {"Sighup", kPlaying, "", SIGHUP},
    {"SigtermWithJava", kPlaying, "", SIGTERM, true},
    {"SighupWithJava", kPlaying, "", SIGHUP, true},
};

INSTANTIATE_TEST_SUITE_P(Ways, RunEnds, ::testing::ValuesIn(kRunEnds),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
