// Golden traces: the headless tour and scripted games of every level, compared line for line with
// traces recorded before. Anything that changes what the game does (a spawn, a sound, a score, a
// scene, a store write, a log line, the frame a thing happens in) shows up here as the first line
// that differs.
//
// The recordings live in tests/golden/<name>.jsonl. After a change that is meant to change the
// game, record them again with tools/golden (SKERROW_GOLDEN_RECORD=1) and say why in the commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/build_paths.h"
#include "tests/test_support.h"

namespace {

using namespace testing_game;

struct GoldenCase {
    std::string              name;
    std::vector<std::string> args;
    std::string              script;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// Taps on a level's strip and board buttons and on the crossing of its lanes, at fixed times, so
// the game passes through pause, sound off and on, a crash, the board and a restart.
std::string levelScript(int level) {
    std::string s;
    s += tap(1.5, kStripPause) + tap(2.5, kStripPause);                  // pause, then play on
    if (level <= 2) s += tap(3.0, kStripSound) + tap(4.0, kStripSound);  // sound off (then a miss)
    for (int i = 0; i < 12; ++i) s += tap(5.0 + i * 0.7, {480.0 + 12 * i + 7 * level, 330.0 + 9 * i});
    s += at(12, "background") + at(13, "foreground");
    s += tap(40, kBoardRestart);  // the board is up by then in every level without the bot
    s += at(44, "quit");
    return s;
}

std::vector<GoldenCase> cases() {
    std::vector<GoldenCase> all;
    // The tour: title, Play, level select, level 1 under the bot.
    all.push_back({"tour",
                   {"--autoplay"},
                   tap(1.0, kPlay) + tap(2.5, kLevelButton[0]) + at(20, "key menu") + at(30, "quit")});
    for (int level = 1; level <= 5; ++level) {
        const std::string n = std::to_string(level);
        all.push_back({"level" + n + "-taps", {"--level", n}, levelScript(level)});
        all.push_back({"level" + n + "-bot", {"--level", n, "--autoplay", "--seconds", "45"}, {}});
    }
    // Around the levels: More, the board's menu and home buttons, the back key quitting.
    all.push_back({"scenes",
                   {},
                   tap(1.0, kMore) + tap(2.0, kPlay) + tap(3.5, kSelectHome) + tap(5.0, kPlay) +
                       tap(6.5, kLevelButton[1]) + tap(9.0, kStripMenu) + tap(10.5, kLevelButton[2]) +
                       tap(13.0, kStripHome) + at(15.0, "key back")});
    return all;
}

std::string goldenPath(const std::string& name) {
    return std::string(testing_paths::source()) + "/tests/golden/" + name + ".jsonl";
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, TraceIsTheRecordedOne) {
    const GoldenCase& c = GetParam();
    GameRun           run = runGame(c.args, c.script);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string got = readFile(run.file("trace.jsonl"));
    ASSERT_FALSE(got.empty());

    if (const char* record = std::getenv("SKERROW_GOLDEN_RECORD"); record && *record == '1') {
        writeFile(goldenPath(c.name), got);
        GTEST_SKIP() << "recorded " << goldenPath(c.name);
    }
    const std::string want = readFile(goldenPath(c.name));
    ASSERT_FALSE(want.empty()) << "no recording at " << goldenPath(c.name) << " (run tools/golden)";

    std::istringstream a(got), b(want);
    std::string        lineA, lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) break;
        ASSERT_EQ(moreA, moreB) << c.name << ": the traces differ in length at line " << line
                                << "\n  now:  " << (moreA ? lineA : "(end)")
                                << "\n  then: " << (moreB ? lineB : "(end)");
        ASSERT_EQ(lineA, lineB) << c.name << ": first difference at line " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Games, Golden, ::testing::ValuesIn(cases()), [](const auto& tested) {
    std::string n = tested.param.name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

}  // namespace
