// A level without a pointer, on the real program, headless: the window's keys (a script's keydown
// and keyup, which reach the program as the window's do) highlight a boat and tap it. A level
// played from the keyboard alone scores and survives; its record holds taps at the boats, as a
// click would leave them, and no key, so replaying the record is the same game; the keys cycle the
// highlight both ways; paused, the keys are the keyboard focus's again.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_game;

namespace {

std::string press(double t, const std::string& key) {
    return at(t, "keydown " + key) + at(t, "keyup " + key);
}

// The trace less what says only what the input was.
std::vector<std::string> withoutInput(const std::vector<json>& trace) {
    std::vector<std::string> out;
    for (const json& e : trace) {
        const std::string ev = e.value("ev", "");
        if (ev != "touch" && ev != "key" && ev != "keyfocus") out.push_back(e.dump());
    }
    return out;
}

// The record's lines that say `command` ("tap", "keydown" …), less their "at <t> ".
std::vector<std::string> recorded(const std::string& record, const std::string& command) {
    std::vector<std::string> out;
    std::istringstream       in(record);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ', 3);
        if (line.rfind("at ", 0) == 0 && space != std::string::npos &&
            line.compare(space + 1, command.size() + 1, command + " ") == 0)
            out.push_back(line.substr(space + 1));
    }
    return out;
}

int finalScore(const GameRun& run) {
    int score = 0;
    for (const json& e : run.events("store"))
        if (e.value("key", "") == "highscoreL1") score = e.value("value", 0);
    return score;
}

TEST(KeyPlay, ALevelFromTheKeyboardAloneScoresSurvivesAndReplaysAsTaps) {
    // The bot's habit by hand: Enter every fifth of a second taps the boat nearest to a crash.
    std::string keys;
    for (int i = 0; i < 200; ++i) keys += press(0.5 + 0.2 * i, "enter");
    const std::vector<std::string> args = {"--level", "1", "--seconds", "40"};
    std::vector<std::string>       recording = args;
    recording.insert(recording.end(), {"--record", "run.txt"});
    const GameRun played = runGame(recording, keys);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(count(played.trace, {{"ev", "sfx"}, {"file", "iPad/carsh.mp3"}}), 0u) << "boats crashed";
    const int score = finalScore(played);
    EXPECT_GE(score, 5000) << "the keys scored too little";

    const std::string              record = readFile(played.file("run.txt"));
    const std::vector<std::string> taps = recorded(record, "tap");
    EXPECT_GE(static_cast<int>(taps.size()) * 100, score) << "every point came from a recorded tap";
    EXPECT_TRUE(recorded(record, "keydown").empty()) << "the boats' keys are not the game's";
    EXPECT_TRUE(recorded(record, "keyup").empty());

    const GameRun replayed = runGame(args, record);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(finalScore(replayed), score);
    EXPECT_EQ(withoutInput(replayed.trace), withoutInput(played.trace)) << "the replay is another game";
    EXPECT_EQ(replayed.dump, played.dump);
}

struct CycleCase {
    const char*              name;
    std::vector<std::string> keys;         // pressed one after another at 2 s
    size_t                   taps;         // taps the record holds
    std::vector<std::string> sameAs;       // keys whose run must tap the same boat (none: not compared)
    bool                     same = true;  // false: the two runs tap different boats
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class KeyCycle : public ::testing::TestWithParam<CycleCase> {};

GameRun cycleRun(const std::vector<std::string>& keys) {
    std::string script = at(2, "dump before.json");
    for (const std::string& k : keys) script += press(2, k);
    return runGame({"--level", "1", "--seconds", "2.1", "--record", "run.txt"}, script);
}

TEST_P(KeyCycle, MovesTheHighlightAndTapsABoat) {
    const CycleCase& c = GetParam();
    const GameRun    run = cycleRun(c.keys);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> taps = recorded(readFile(run.file("run.txt")), "tap");
    ASSERT_EQ(taps.size(), c.taps);
    if (taps.empty()) return;
    // The tap is on a boat, where the boat was.
    double x = 0, y = 0;
    ASSERT_EQ(sscanf(taps[0].c_str(), "tap %lf %lf", &x, &y), 2) << taps[0];
    const json before = run.readJson("before.json");
    bool       onBoat = false;
    for (const json& boat : dumpNodes(before, "sprite", "iPad/boat")) {
        const auto [bx, by] = backgroundToView(before, boat["x"], boat["y"]);
        onBoat |= std::hypot(bx - x, by - y) < 1;
    }
    EXPECT_TRUE(onBoat) << taps[0] << " is on no boat";
    if (!c.sameAs.empty()) {
        const std::vector<std::string> other = recorded(readFile(cycleRun(c.sameAs).file("run.txt")), "tap");
        if (c.same)
            EXPECT_EQ(taps, other);
        else
            EXPECT_NE(taps, other);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCycle,
    ::testing::Values(
        CycleCase{"EnterAloneShowsTheHighlight", {"enter"}, 0, {}},
        CycleCase{"EnterTwiceTaps", {"enter", "enter"}, 1, {"tab", "enter"}},
        CycleCase{"TabEnter", {"tab", "enter"}, 1, {}},
        CycleCase{"ForwardAndBackIsWhereItWas", {"tab", "tab", "backtab", "enter"}, 1, {"tab", "enter"}},
        CycleCase{
            "BackFromTheStartIsTheLast", {"backtab", "tab", "backtab", "enter"}, 1, {"backtab", "enter"}},
        CycleCase{"TheNextIsAnotherBoat", {"tab", "tab", "enter"}, 1, {"tab", "enter"}, false},
        CycleCase{"RightThenLeft", {"right", "right", "left", "enter"}, 1, {"tab", "enter"}},
        CycleCase{"DownThenUp", {"down", "down", "up", "enter"}, 1, {"tab", "enter"}}),
    [](const ::testing::TestParamInfo<CycleCase>& i) { return std::string(i.param.name); });

// The first boat highlighted is one of the two that would crash first: left alone, level 1's first
// crash comes a second later, and the boat Tab then Enter tapped is one the fire starts on.
TEST(KeyPlay, TheFirstHighlightIsABoatAboutToCrash) {
    const GameRun alone = runGame({"--level", "1", "--seconds", "3.1"}, at(3.0, "dump after.json"));
    const GameRun keyed = cycleRun({"tab", "enter"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(keyed.status, 0) << keyed.err;
    const json after = alone.readJson("after.json");
    ASSERT_FALSE(dumpNodes(after, "particles").empty()) << "no crash to compare with";

    const std::vector<std::string> taps = recorded(readFile(keyed.file("run.txt")), "tap");
    ASSERT_EQ(taps.size(), 1u);
    double x = 0, y = 0;
    ASSERT_EQ(sscanf(taps[0].c_str(), "tap %lf %lf", &x, &y), 2);
    const json before = keyed.readJson("before.json");
    long       tapped = 0;
    for (const json& boat : dumpNodes(before, "sprite", "iPad/boat")) {
        const auto [bx, by] = backgroundToView(before, boat["x"], boat["y"]);
        if (std::hypot(bx - x, by - y) < 1) tapped = boat["id"];
    }
    ASSERT_NE(tapped, 0) << "the tap is on no boat";
    bool burning = false;
    for (const json& boat : dumpNodes(after, "sprite", "iPad/boat"))
        if (boat["id"] == tapped)
            for (const json& fire : dumpNodes(after, "particles"))
                burning |= std::hypot(fire["x"].get<double>() - boat["x"].get<double>(),
                                      fire["y"].get<double>() - boat["y"].get<double>()) < 1;
    EXPECT_TRUE(burning) << "the boat highlighted first is not one of those that crash";
}

// Paused, Tab and Enter are the keyboard focus's: the focus goes to the strip's Play, Enter
// resumes, and the keys reach the game (and its record) as keys.
TEST(KeyPlay, PausedTheKeysAreTheFocussAgain) {
    const GameRun run = runGame({"--level", "1", "--seconds", "2.5", "--record", "run.txt"},
                                at(2, "key p") + press(2.1, "tab") + press(2.2, "enter"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> focused;
    for (const json& e : run.events("keyfocus")) focused.push_back(e.value("file", ""));
    EXPECT_EQ(focused, (std::vector<std::string>{"iPad/playicon-ipad.png"}));
    EXPECT_EQ(count(run.trace, {{"ev", "director"}, {"paused", false}}), 1u) << "Enter resumed";
    const std::string record = readFile(run.file("run.txt"));
    EXPECT_TRUE(recorded(record, "tap").empty());
    EXPECT_EQ(recorded(record, "keydown"), (std::vector<std::string>{"keydown tab", "keydown enter"}));
}

}  // namespace
