// End-to-end tests of the keyboard and the window focus on the real program, headless.
//
// A key is exactly a press of the button it stands for: the run with the key and the run with a
// tap on that button leave the same trace (input lines aside) and the same scene graph, and where a
// tap would press nothing (a disabled or hidden button, a fade, another scene) the key does nothing
// either. Losing the focus pauses a level in play as its pause button does, without the click, and
// leaves a paused, crashed or departing level alone; coming back does not resume it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_game;

namespace {

// The trace without the lines that only say what the input was (touches, keys, focus changes).
std::vector<std::string> withoutInput(const std::vector<json>& trace) {
    std::vector<std::string> out;
    for (const json& e : trace) {
        const std::string ev = e.value("ev", "");
        if (ev != "touch" && ev != "key" && ev != "focus" && ev != "keyfocus") out.push_back(e.dump());
    }
    return out;
}

// The first difference of two traces, for a failure message.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string x = i < a.size() ? a[i] : "(end)", y = i < b.size() ? b[i] : "(end)";
        if (x != y) return "line " + std::to_string(i) + ":\n  " + x + "\n  " + y;
    }
    return "none";
}

void expectSameGame(const GameRun& a, const GameRun& b) {
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const std::vector<std::string> ta = withoutInput(a.trace), tb = withoutInput(b.trace);
    EXPECT_EQ(ta, tb) << "first difference: " << firstDifference(ta, tb);
    EXPECT_EQ(a.dump, b.dump) << "the scene graphs differ at the end";
}

// The strip button showing this picture, from a dump (null when not exactly one).
json stripItem(const json& dump, const std::string& file) {
    std::vector<json> found = dumpNodes(dump, "item", file);
    return found.size() == 1 ? found[0] : json();
}

std::vector<std::pair<double, double>> boatPlaces(const json& dump) {
    std::vector<std::pair<double, double>> out;
    for (const json& n : dumpNodes(dump, "sprite", "iPad/boat")) out.push_back({n["x"], n["y"]});
    return out;
}

// ---- a key is a press of its button --------------------------------------------------------------

struct KeyCase {
    const char*              name;
    std::vector<std::string> start;   // how the run starts (besides its length)
    std::string              before;  // script lines both runs share
    std::string              keys;    // the keys (script commands at `at`), instead of the tap
    ViewPoint                button;  // the button they stand for
    double                   at;      // when they are pressed
    json                     effect;  // a trace line the press must lead to
    double                   end;     // the run's length
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyPress : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPress, LeavesTheSameGameAsATapOnItsButton) {
    const KeyCase&           c = GetParam();
    std::vector<std::string> args = c.start;
    args.insert(args.end(), {"--seconds", std::to_string(c.end)});
    std::string keys;
    for (size_t from = 0; from < c.keys.size();) {
        const size_t end = std::min(c.keys.find(';', from), c.keys.size());
        keys += at(c.at, "key " + c.keys.substr(from, end - from));
        from = end + 1;
    }
    const GameRun tapped = runGame(args, c.before + tap(c.at, c.button));
    const GameRun keyed = runGame(args, c.before + keys);
    expectSameGame(tapped, keyed);
    EXPECT_LT(find(keyed.trace, {{"ev", "key"}, {"phase", "released"}}), keyed.trace.size());
    const size_t pressed = find(keyed.trace, {{"t", c.at}, {"ev", "key"}});
    ASSERT_LT(pressed, keyed.trace.size()) << "the key was not pressed at " << c.at;
    EXPECT_LT(find(keyed.trace, c.effect, pressed), keyed.trace.size())
        << "no " << c.effect << " after the key";
}

const std::vector<std::string> kTitle = {};
const std::string              kOnLevelSelect = tap(0.5, kPlay);

std::vector<std::string> level(int n) { return {"--level", std::to_string(n)}; }

const KeyCase kKeyCases[] = {
    {"P_Pauses", level(1), "", "p", kStripPause, 1.0, {{"ev", "director"}, {"paused", true}}, 1.5},
    {"Space_Pauses", level(3), "", "space", kStripPause, 1.0, {{"ev", "director"}, {"paused", true}}, 1.5},
    {"Escape_Pauses", level(2), "", "escape", kStripPause, 1.0, {{"ev", "director"}, {"paused", true}}, 1.5},
    {"P_Resumes",
     level(4),
     tap(0.5, kStripPause),
     "p",
     kStripPause,
     1.0,
     {{"ev", "director"}, {"paused", false}},
     1.5},
    {"Escape_Resumes",
     level(5),
     tap(0.5, kStripPause),
     "escape",
     kStripPause,
     1.0,
     {{"ev", "director"}, {"paused", false}},
     1.5},
    {"M_SwitchesSoundOff",
     level(2),
     "",
     "m",
     kStripSound,
     1.0,
     {{"ev", "store"}, {"key", "sound"}, {"value", true}},
     1.5},
    {"M_SwitchesSoundOn",
     level(5),
     tap(0.5, kStripSound),
     "m",
     kStripSound,
     1.0,
     {{"ev", "store"}, {"key", "sound"}, {"value", false}},
     1.5},
    {"Enter_Restarts", level(1), "", "enter", kBoardRestart, 5.0, {{"ev", "scene"}, {"name", "level1"}}, 6.0},
    {"R_Restarts", level(4), "", "r", kBoardRestart, 5.0, {{"ev", "scene"}, {"name", "level4"}}, 6.0},
    // Level 1's board is up at 4.45 s.
    {"Escape_OnTheBoardGoesToTheLevelSelect",
     level(1),
     "",
     "escape",
     kBoardMenu,
     5.0,
     {{"ev", "scene"}, {"name", "levelHome"}},
     6.0},
    {"Enter_OnTheTitlePlays", kTitle, "", "enter", kPlay, 0.5, {{"ev", "scene"}, {"name", "levelHome"}}, 1.0},
    {"Space_OnTheTitlePlays", kTitle, "", "space", kPlay, 0.5, {{"ev", "scene"}, {"name", "levelHome"}}, 1.0},
    {"Digit1_StartsLevel1",
     kTitle,
     kOnLevelSelect,
     "digit1",
     kLevelButton[0],
     1.5,
     {{"ev", "scene"}, {"name", "level1"}},
     2.0},
    {"Digit5_StartsLevel5",
     kTitle,
     kOnLevelSelect,
     "digit5",
     kLevelButton[4],
     1.5,
     {{"ev", "scene"}, {"name", "level5"}},
     2.0},
    {"Escape_OnTheLevelSelectGoesHome",
     kTitle,
     kOnLevelSelect,
     "escape",
     kSelectHome,
     1.5,
     {{"ev", "scene"}, {"name", "skerrow"}},
     2.0},
    // The focus: its first key shows it on the first button in reading order, Enter presses it.
    {"Tab_Enter_OnTheTitlePlays",
     kTitle,
     "",
     "tab;enter",
     kPlay,
     0.5,
     {{"ev", "scene"}, {"name", "levelHome"}},
     1.0},
    {"Tab_Tab_Space_OnTheTitleIsMore",
     kTitle,
     "",
     "tab;tab;space",
     kMore,
     0.5,
     {{"ev", "log"}, {"text", "more clicked..."}},
     1.0},
    {"Down_Down_Enter_OnTheTitleIsMore",
     kTitle,
     "",
     "down;down;enter",
     kMore,
     0.5,
     {{"ev", "log"}, {"text", "more clicked..."}},
     1.0},
    {"Backtab_Enter_OnTheLevelSelectGoesHome",
     kTitle,
     kOnLevelSelect,
     "backtab;enter",
     kSelectHome,
     1.5,
     {{"ev", "scene"}, {"name", "skerrow"}},
     2.0},
    {"Arrows_OnTheLevelSelectReachLevel5",
     kTitle,
     kOnLevelSelect,
     "right;right;down;enter",
     kLevelButton[4],
     1.5,
     {{"ev", "scene"}, {"name", "level5"}},
     2.0},
    {"Arrows_OnTheLevelSelectReachLevel4",
     kTitle,
     kOnLevelSelect,
     "down;down;right;left;enter",
     kLevelButton[3],
     1.5,
     {{"ev", "scene"}, {"name", "level4"}},
     2.0},
    // In a level the strip's buttons are the focus's; Enter on the focused one beats the board's key.
    {"Tab_Tab_Tab_Enter_InALevelPauses",
     level(3),
     "",
     "tab;tab;tab;enter",
     kStripPause,
     1.0,
     {{"ev", "director"}, {"paused", true}},
     1.5},
    {"Tab_Left_Space_InALevelIsHome",
     level(2),
     "",
     "tab;tab;left;space",
     kStripHome,
     1.0,
     {{"ev", "scene"}, {"name", "skerrow"}},
     1.5},
    {"Tab_Enter_OnTheBoardRestarts",
     level(1),
     "",
     "tab;enter",
     kBoardRestart,
     5.0,
     {{"ev", "scene"}, {"name", "level1"}},
     6.0},
    {"Tab_Tab_Enter_OnTheBoardIsMenu",
     level(1),
     "",
     "tab;tab;enter",
     kBoardMenu,
     5.0,
     {{"ev", "scene"}, {"name", "levelHome"}},
     6.0},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyPress, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& tested) { return tested.param.name; });

// ---- and nothing where a tap would press nothing -------------------------------------------------

struct IdleKeyCase {
    const char*              name;
    std::vector<std::string> args;
    std::string              before;  // script lines both runs share
    std::string              keys;    // only in the second run
};

void PrintTo(const IdleKeyCase& c, std::ostream* os) { *os << c.name; }

class IdleKey : public ::testing::TestWithParam<IdleKeyCase> {};

TEST_P(IdleKey, ChangesNothing) {
    const IdleKeyCase& c = GetParam();
    const GameRun      plain = runGame(c.args, c.before);
    const GameRun      keyed = runGame(c.args, c.before + c.keys);
    expectSameGame(plain, keyed);
    EXPECT_GT(count(keyed.trace, {{"ev", "key"}}), 0u) << "the keys never reached the game";
}

const std::vector<std::string> kLevel1 = {"--level", "1", "--seconds", "6"};

const IdleKeyCase kIdleKeys[] = {
    {"SoundKeyWhilePaused", kLevel1, tap(1.0, kStripPause), at(1.5, "key m")},
    // Level 1's boats meet at 2.95 s: the strip is hidden, and the board comes 1.5 s later.
    {"PauseKeyAfterTheCrash", kLevel1, "", at(3.2, "key p") + at(3.3, "key space") + at(3.4, "key m")},
    {"RestartKeysBeforeTheBoard", kLevel1, "", at(1.0, "key r") + at(3.5, "key enter")},
    {"BackAndMenuInALevel", kLevel1, "", at(1.0, "key back") + at(1.1, "key menu")},
    {"PauseKeyDuringTheFadeHome", kLevel1, tap(1.0, kStripHome), at(1.3, "key p") + at(1.4, "key m")},
    {"EscapeAfterTheCrash", kLevel1, "", at(3.2, "key escape")},
    {"EscapeAndDigitsDuringTheFade",
     {"--seconds", "3"},
     tap(0.5, kPlay),
     at(0.7, "key escape") + at(0.8, "key digit2")},
    {"DigitsOnTheTitleAndInALevel",
     {"--seconds", "3"},
     tap(0.5, kPlay) + tap(1.8, kLevelButton[0]),
     at(0.2, "key digit1") + at(2.9, "key digit3")},
    {"LevelKeysOnTheTitleAndTheLevelSelect",
     {"--seconds", "3"},
     tap(0.5, kPlay),
     at(0.2, "key p") + at(0.3, "key r") + at(1.8, "key space") + at(1.9, "key enter") + at(2.0, "key m")},
};

INSTANTIATE_TEST_SUITE_P(Keys, IdleKey, ::testing::ValuesIn(kIdleKeys),
                         [](const ::testing::TestParamInfo<IdleKeyCase>& tested) {
                             return tested.param.name;
                         });

// ---- the keyboard focus over the buttons ---------------------------------------------------------

// The focus is drawn over the frame and is no node: the dumps match a run without it, and the
// pictures differ only in a ring around the focused button.
TEST(KeyFocus, IsARingAroundTheButtonAndNoNode) {
    const std::string shots = at(0.6, "screenshot shot.png") + at(0.6, "dump at.json");
    const GameRun     plain = runGame({"--seconds", "0.7"}, shots);
    const GameRun     focused = runGame({"--seconds", "0.7"}, at(0.5, "key tab") + shots);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(focused.status, 0) << focused.err;
    EXPECT_EQ(plain.readJson("at.json")["nodes"], focused.readJson("at.json")["nodes"]);
    const json item = dumpNodeWithFile(focused.readJson("at.json"), "iPad/Play-ipad.png");
    ASSERT_TRUE(item.is_object());

    const PngRows a = readPngRows(plain.file("shot.png")), b = readPngRows(focused.file("shot.png"));
    ASSERT_EQ(a.rows.size(), 768u);
    ASSERT_EQ(b.rows.size(), 768u);
    int left = 1024, right = -1, top = 768, bottom = -1;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            if (a.rows[y].compare(static_cast<size_t>(x) * 3, 3, b.rows[y], static_cast<size_t>(x) * 3, 3) !=
                0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no ring was drawn";
    // Around Play (at 512, 460.8 on the view), a little outside it, and nowhere else.
    EXPECT_LT(left, 512 - 60);
    EXPECT_GT(right, 512 + 60);
    EXPECT_NEAR((left + right) / 2.0, kPlay.x, 2);
    EXPECT_NEAR((top + bottom) / 2.0, kPlay.y, 2);
    EXPECT_LT(bottom - top, 200) << "the ring reaches beyond the button";
    // Inside the ring the button itself is untouched.
    for (int y = static_cast<int>(kPlay.y) - 10; y <= static_cast<int>(kPlay.y) + 10; ++y)
        EXPECT_EQ(a.rows[y].substr(400 * 3, 224 * 3), b.rows[y].substr(400 * 3, 224 * 3)) << "row " << y;
}

// Enter and Space press the focused button only while the focus shows: a touch takes it away, and
// Space is the title's Play again.
TEST(KeyFocus, ATouchTakesItAway) {
    const GameRun run = runGame({"--seconds", "1.5"}, at(0.3, "key tab") + at(0.3, "key tab") +
                                                          tap(0.4, {20, 20}) + at(0.5, "key space"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> focused;
    for (const json& e : run.events("keyfocus")) focused.push_back(e.value("file", ""));
    EXPECT_EQ(focused, (std::vector<std::string>{"iPad/Play-ipad.png", "iPad/more-ipad.png"}));
    EXPECT_EQ(count(run.trace, {{"ev", "log"}, {"text", "more clicked..."}}), 0u);
    EXPECT_EQ(scenes(run), (std::vector<std::string>{"skerrow", "levelHome"}));
}

// Paused, only the pause button can be pressed: the focus goes round it alone, and a button that
// greys out under the focus loses it.
TEST(KeyFocus, SkipsButtonsATapCannotPress) {
    const GameRun run = runGame({"--level", "1", "--seconds", "2"},
                                at(0.5, "key tab") + at(0.6, "key p") + at(0.7, "key tab") +
                                    at(0.8, "key right") + at(0.9, "key tab") + at(1.0, "key enter"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> focused;
    for (const json& e : run.events("keyfocus")) focused.push_back(e.value("file", ""));
    // Home (first in the strip), then, paused, the pause button, which shows Play now.
    EXPECT_EQ(focused, (std::vector<std::string>{"iPad/homeicon-ipad.png", "iPad/playicon-ipad.png"}));
    // Enter on the focused Play resumes.
    EXPECT_EQ(count(run.trace, {{"ev", "director"}, {"paused", false}}), 1u);
    EXPECT_EQ(scenes(run), (std::vector<std::string>{"skerrow", "level1"}));
}

// ---- focus ---------------------------------------------------------------------------------------

class FocusLoss : public ::testing::TestWithParam<int> {};

// The same pause as the button's, less its click; then ten seconds away and back, and the level is
// still paused, uncrashed and unmoved until the player resumes it.
TEST_P(FocusLoss, PausesAsThePauseButtonDoesAndStaysPausedOnReturn) {
    const std::vector<std::string> args = {"--level", std::to_string(GetParam()), "--seconds", "13"};
    const GameRun                  tapped =
        runGame(args, tap(1.0, kStripPause) + at(1.1, "dump paused.json") + at(1.2, "quit"));
    const GameRun away =
        runGame(args, at(1.0, "focus-lost") + at(1.1, "dump paused.json") + at(1.5, "focus-gained") +
                          at(11.5, "dump back.json") + at(12.0, "key p"));
    ASSERT_EQ(tapped.status, 0) << tapped.err;
    ASSERT_EQ(away.status, 0) << away.err;

    std::vector<std::string> expected;  // the tapped run up to its dump, less the button's click
    for (const std::string& line : withoutInput(tapped.trace))
        if (line.find("iPad/button.mp3") == std::string::npos && json::parse(line)["t"] <= 1.1)
            expected.push_back(line);
    std::vector<std::string> got;
    for (const std::string& line : withoutInput(away.trace))
        if (json::parse(line)["t"] <= 1.1) got.push_back(line);
    EXPECT_EQ(got, expected) << "first difference: " << firstDifference(got, expected);
    EXPECT_NE(count(tapped.trace, {{"ev", "sfx"}, {"file", "iPad/button.mp3"}}), 0u) << "the button clicks";
    const size_t keyed = find(away.trace, {{"ev", "key"}});
    EXPECT_EQ(count(away.trace, {{"ev", "sfx"}, {"file", "iPad/button.mp3"}}, 0, keyed), 0u)
        << "focus loss is silent";
    EXPECT_EQ(count(away.trace, {{"ev", "sfx"}, {"file", "iPad/button.mp3"}}, keyed), 1u) << "P clicks";
    EXPECT_EQ(tapped.readJson("paused.json"), away.readJson("paused.json"));

    const json back = away.readJson("back.json");
    EXPECT_FALSE(stripItem(back, "iPad/playicon-ipad.png").is_null()) << "the pause button shows Play";
    for (const char* file :
         {"iPad/homeicon-ipad.png", "iPad/menuicon-ipad.png", "iPad/soundonicon-ipad.png"}) {
        const json item = stripItem(back, file);
        ASSERT_TRUE(item.is_object()) << file;
        EXPECT_EQ(item.value("enabled", true), false) << file << " is still enabled";
    }
    EXPECT_EQ(boatPlaces(back), boatPlaces(away.readJson("paused.json"))) << "boats moved while away";
    const size_t resumed = find(away.trace, {{"ev", "director"}, {"paused", false}});
    ASSERT_LT(resumed, away.trace.size()) << "P did not resume";
    EXPECT_DOUBLE_EQ(away.trace[resumed]["t"].get<double>(), 12.0);
    EXPECT_EQ(count(away.trace, {{"ev", "sfx"}, {"file", "iPad/carsh.mp3"}}, 0, resumed), 0u)
        << "crashed while away";
    EXPECT_EQ(count(away.trace, {{"ev", "director"}, {"paused", true}}), 1u);
}

INSTANTIATE_TEST_SUITE_P(Levels, FocusLoss, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<int>& tested) {
                             return "Level" + std::to_string(tested.param);
                         });

// Minimised: the window loses the focus and goes to the background; restored, it comes back to
// the foreground still paused.
TEST(FocusLoss, MinimisedLevelComesBackPaused) {
    const GameRun run = runGame({"--level", "2", "--seconds", "14"},
                                at(1.0, "focus-lost") + at(1.0, "background") + at(12.0, "foreground") +
                                    at(12.0, "focus-gained") + at(13.0, "dump back.json"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(run.trace, {{"ev", "director"}, {"paused", true}}), 1u);
    EXPECT_EQ(count(run.trace, {{"ev", "director"}, {"paused", false}}), 0u);
    EXPECT_EQ(count(run.trace, {{"ev", "director"}, {"animating", true}}), 1u) << "back in the foreground";
    EXPECT_EQ(count(run.trace, {{"ev", "sfx"}, {"file", "iPad/carsh.mp3"}}), 0u);
    EXPECT_FALSE(stripItem(run.readJson("back.json"), "iPad/playicon-ipad.png").is_null());
}

// The level fading in is the one in play: it pauses, and the fade still finishes.
TEST(FocusLoss, LevelFadingInPauses) {
    const GameRun run = runGame({"--seconds", "14"}, tap(0.5, kPlay) + tap(1.8, kLevelButton[0]) +
                                                         at(2.0, "focus-lost") + at(13.0, "dump back.json"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scenes(run), (std::vector<std::string>{"skerrow", "levelHome", "level1"}));
    EXPECT_EQ(count(run.trace, {{"ev", "director"}, {"paused", true}}), 1u);
    EXPECT_EQ(count(run.trace, {{"ev", "sfx"}, {"file", "iPad/carsh.mp3"}}), 0u);
    EXPECT_FALSE(stripItem(run.readJson("back.json"), "iPad/playicon-ipad.png").is_null());
}

struct IdleFocusCase {
    const char*              name;
    std::vector<std::string> args;
    std::string              before;  // script lines both runs share
    std::string              focus;   // only in the second run
};

void PrintTo(const IdleFocusCase& c, std::ostream* os) { *os << c.name; }

class IdleFocus : public ::testing::TestWithParam<IdleFocusCase> {};

TEST_P(IdleFocus, ChangesNothing) {
    const IdleFocusCase& c = GetParam();
    const GameRun        plain = runGame(c.args, c.before);
    const GameRun        away = runGame(c.args, c.before + c.focus);
    expectSameGame(plain, away);
    EXPECT_GT(count(away.trace, {{"ev", "focus"}, {"focused", false}}), 0u);
}

const IdleFocusCase kIdleFocus[] = {
    {"AlreadyPaused", kLevel1, tap(1.0, kStripPause), at(1.5, "focus-lost") + at(2.0, "focus-gained")},
    {"CrashedBeforeTheBoard", kLevel1, "", at(3.2, "focus-lost") + at(3.3, "focus-gained")},
    {"OnTheBoard", kLevel1, "", at(5.0, "focus-lost")},
    {"LevelFadingOut", kLevel1, tap(1.0, kStripHome), at(1.3, "focus-lost")},
    {"TitleAndLevelSelect",
     {"--seconds", "3"},
     tap(0.5, kPlay),
     at(0.2, "focus-lost") + at(2.0, "focus-lost")},
};

INSTANTIATE_TEST_SUITE_P(Focus, IdleFocus, ::testing::ValuesIn(kIdleFocus),
                         [](const ::testing::TestParamInfo<IdleFocusCase>& tested) {
                             return tested.param.name;
                         });

}  // namespace
