// End-to-end tests of the in-game controls on the real program: the pause button and what pausing
// freezes (and what it does not: taps still reach the boats), the sound button with the stored
// setting behind it, and the title's More button with and without a Java VM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/test_support.h"
#include "tests/test_util.h"

using namespace testing_game;

namespace {

using testing_util::ScopedEnv;

const char* const kStripFiles[] = {"iPad/homeicon-ipad.png",    "iPad/menuicon-ipad.png",
                                   "iPad/pauseicon-ipad.png",   "iPad/playicon-ipad.png",
                                   "iPad/soundonicon-ipad.png", "iPad/soundofficon-ipad.png"};

// ---- reading the trace ---------------------------------------------------------------------------

// Lines of the trace at time t (a script command's moment), in order.
std::vector<json> linesAt(const std::vector<json>& trace, double t) {
    std::vector<json> out;
    for (const json& e : trace)
        if (std::abs(e.value("t", -1.0) - t) < 1e-6) out.push_back(e);
    return out;
}

// Audio and store lines in [from, to), compactly: "sfx play iPad/button.mp3", "store sound true".
std::vector<std::string> effects(const std::vector<json>& trace, size_t from = 0, size_t to = SIZE_MAX) {
    std::vector<std::string> out;
    for (size_t i = from; i < trace.size() && i < to; ++i) {
        const json&       e = trace[i];
        const std::string ev = e.value("ev", "");
        if (ev == "music" || ev == "sfx") {
            std::string line = ev + " " + e.value("action", "");
            if (e.contains("file")) line += " " + e["file"].get<std::string>();
            out.push_back(line);
        } else if (ev == "store") {
            out.push_back("store " + e.value("key", "") + " " + e["value"].dump());
        }
    }
    return out;
}

std::vector<std::string> effectsAt(const std::vector<json>& trace, double t) {
    return effects(linesAt(trace, t));
}

// ---- reading dumps -------------------------------------------------------------------------------

// The level's four strip buttons: what each shows and whether it takes touches, keyed by node id
// (a button re-imaged in place keeps its id).
struct StripButton {
    std::string file;
    bool        enabled = false, visible = false;
    double      x = 0, y = 0;
    int         parent = -1;
    bool        operator==(const StripButton&) const = default;
};
std::map<int, StripButton> strip(const json& dump) {
    std::map<int, StripButton> out;
    for (const char* file : kStripFiles)
        for (const json& n : dumpNodes(dump, "item", file))
            out[n["id"].get<int>()] = {n["file"].get<std::string>(), n.value("enabled", false),
                                       n.value("visible", false),    n["x"].get<double>(),
                                       n["y"].get<double>(),         n["parent"].get<int>()};
    return out;
}
std::ostream& operator<<(std::ostream& o, const StripButton& b) {
    return o << b.file << (b.enabled ? " enabled" : " disabled") << " at " << b.x << "," << b.y;
}

// The one strip button showing file (its dump node), or null.
json stripButton(const json& dump, const std::string& file) {
    std::vector<json> found = dumpNodes(dump, "item", file);
    return found.size() == 1 ? found[0] : json();
}

// Every boat of a level dump: id -> its node.
std::map<int, json> boats(const json& dump) {
    std::map<int, json> out;
    for (const json& n : dumpNodes(dump, "sprite", "iPad/boat")) out[n["id"].get<int>()] = n;
    return out;
}

std::map<int, std::pair<double, double>> boatPositions(const json& dump) {
    std::map<int, std::pair<double, double>> out;
    for (const auto& [id, n] : boats(dump)) out[id] = {n["x"].get<double>(), n["y"].get<double>()};
    return out;
}

// ---- pause ---------------------------------------------------------------------------------------

class PauseButton : public ::testing::TestWithParam<int> {};

// Pause then play returns every level to exactly where it started: the pause image, the three other
// buttons enabled, the director running, and play in the state where the next press pauses again.
TEST_P(PauseButton, TwoPressesReturnToTheStart) {
    const int level = GetParam();
    GameRun   run =
        runGame({"--level", std::to_string(level)},
                at(0.5, "dump start.json") + tap(0.5, kStripPause) + at(0.6, "dump paused.json") +
                    at(0.9, "dump stillPaused.json") + tap(1.0, kStripPause) + at(1.1, "dump resumed.json") +
                    at(1.2, "dump later.json") + tap(1.3, kStripPause) + at(1.4, "quit"));
    ASSERT_EQ(run.status, 0) << run.err;
    const json start = run.readJson("start.json"), paused = run.readJson("paused.json"),
               stillPaused = run.readJson("stillPaused.json"), resumed = run.readJson("resumed.json"),
               later = run.readJson("later.json");
    ASSERT_TRUE(start.is_object() && paused.is_object() && resumed.is_object());

    // The start state.
    const std::map<int, StripButton> first = strip(start);
    ASSERT_EQ(first.size(), 4u);
    for (const auto& [id, b] : first) EXPECT_TRUE(b.enabled && b.visible) << b;
    const json pause = stripButton(start, "iPad/pauseicon-ipad.png");
    ASSERT_FALSE(pause.is_null());
    const int pauseId = pause["id"].get<int>();

    // Paused: the same button shows the play image; home, menu and sound take no touch.
    const std::map<int, StripButton> during = strip(paused);
    ASSERT_EQ(during.size(), 4u);
    for (const auto& [id, b] : during) {
        ASSERT_TRUE(first.count(id)) << "button " << id << " is a new node";
        EXPECT_EQ(b.x, first.at(id).x);
        EXPECT_EQ(b.y, first.at(id).y);
        EXPECT_EQ(b.parent, first.at(id).parent) << "re-imaged in its own menu";
        if (id == pauseId) {
            EXPECT_EQ(b.file, "iPad/playicon-ipad.png");
            EXPECT_TRUE(b.enabled);
        } else {
            EXPECT_EQ(b.file, first.at(id).file);
            EXPECT_FALSE(b.enabled) << b;
        }
    }
    // Nothing moves while paused.
    EXPECT_EQ(boatPositions(stillPaused), boatPositions(paused));
    EXPECT_EQ(boats(stillPaused), boats(paused)) << "actions stand still too";

    // Back to the start, exactly; and play runs again.
    EXPECT_EQ(strip(resumed), first);
    EXPECT_NE(boatPositions(later), boatPositions(resumed));

    // The director: paused, resumed, paused again by the third press.
    std::vector<std::pair<double, bool>> director;
    for (const json& e : run.events("director"))
        if (e.contains("paused")) director.push_back({e["t"].get<double>(), e["paused"].get<bool>()});
    EXPECT_EQ(director, (std::vector<std::pair<double, bool>>{{0.5, true}, {1.0, false}, {1.3, true}}));
    // Every press clicks first, on both paths.
    for (double t : {0.5, 1.0, 1.3}) {
        const std::vector<json> lines = linesAt(run.trace, t);
        const size_t click = find(lines, {{"ev", "sfx"}, {"action", "play"}, {"file", "iPad/button.mp3"}});
        const size_t change = find(lines, {{"ev", "director"}});
        EXPECT_LT(click, change) << "at " << t;
        EXPECT_EQ(effects(lines), std::vector<std::string>{"sfx play iPad/button.mp3"}) << "at " << t;
    }
    EXPECT_TRUE(run.events("store").empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, PauseButton, ::testing::Values(1, 2, 3, 4, 5),
                         [](const auto& tested) { return "Level" + std::to_string(tested.param); });

// While paused the home, menu and sound buttons do nothing at all; after play resumes they work.
TEST(PausedLevel, StripButtonsDoNothing) {
    GameRun run =
        runGame({"--level", "1"}, tap(0.5, kStripPause) + tap(0.7, kStripHome) + tap(0.8, kStripMenu) +
                                      tap(0.9, kStripSound) + at(1.0, "dump paused.json") +
                                      tap(1.2, kStripPause) + tap(1.5, kStripMenu) + at(2.4, "quit"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scenes(run), (std::vector<std::string>{"skerrow", "level1", "levelHome"}))
        << "only the press after resuming leaves";
    EXPECT_EQ(run.trace[find(run.trace, {{"ev", "scene"}, {"name", "levelHome"}})].value("t", 0.0), 1.5);
    for (double t : {0.7, 0.8, 0.9}) {
        const std::vector<json> lines = linesAt(run.trace, t);
        ASSERT_EQ(lines.size(), 2u) << "only the touch itself at " << t << ": " << lines.back();
        EXPECT_EQ(lines[0]["ev"], "touch");
        EXPECT_EQ(lines[1]["ev"], "touch");
    }
    EXPECT_TRUE(run.events("store").empty()) << "the sound setting is untouched";
    const json paused = run.readJson("paused.json");
    EXPECT_FALSE(stripButton(paused, "iPad/soundonicon-ipad.png").is_null())
        << "the sound image is unchanged";
    EXPECT_FALSE(stripButton(paused, "iPad/playicon-ipad.png").is_null());
}

// A boat tapped while play is paused leaves its lane (the level still gets the touch) but stands
// where it is until play resumes; then it sails off in half a second and scores.
TEST(PausedLevel, TapsReachTheBoatsButWaitForResume) {
    // First run: where the boats stand once paused. The game is the same on every run.
    const std::string pause = tap(1.5, kStripPause) + at(1.6, "dump paused.json");
    GameRun           probe = runGame({"--level", "1"}, pause + at(1.7, "quit"));
    ASSERT_EQ(probe.status, 0) << probe.err;
    const json                before = probe.readJson("paused.json");
    const std::map<int, json> all = boats(before);
    ASSERT_FALSE(all.empty());

    // A boat well inside the picture whose centre no other boat's hit area (three times its
    // picture) covers, away from the button strip.
    int                       chosen = -1;
    std::pair<double, double> view;
    for (const auto& [id, b] : all) {
        const double x = b["x"].get<double>(), y = b["y"].get<double>();
        const auto   v = backgroundToView(before, x, y);
        if (v.first < 80 || v.first > 940 || v.second < 80 || v.second > 650) continue;
        bool alone = true;
        for (const auto& [otherId, o] : all)
            if (otherId != id && std::abs(o["x"].get<double>() - x) <= 1.5 * o["width"].get<double>() &&
                std::abs(o["y"].get<double>() - y) <= 1.5 * o["height"].get<double>())
                alone = false;
        if (alone) {
            chosen = id;
            view = v;
            break;
        }
    }
    ASSERT_NE(chosen, -1) << "no boat stands clear at 1.5 s:\n" << before.dump(1);

    GameRun run =
        runGame({"--level", "1"},
                pause + at(1.7, "tap " + std::to_string(view.first) + " " + std::to_string(view.second)) +
                    at(2.0, "dump tapped.json") + tap(2.2, kStripPause) + at(2.3, "dump moving.json") +
                    at(3.0, "quit"));
    ASSERT_EQ(run.status, 0) << run.err;
    const json paused = run.readJson("paused.json"), tapped = run.readJson("tapped.json"),
               moving = run.readJson("moving.json");
    ASSERT_EQ(boats(paused), all) << "the runs differ before the tap";

    // The touch reached the level: the tap sound, and the boat's crossing replaced by its exit.
    const std::vector<std::string> atTap = effectsAt(run.trace, 1.7);
    ASSERT_EQ(atTap.size(), 1u) << joined(atTap);
    EXPECT_TRUE(atTap[0].starts_with("sfx play ")) << atTap[0];
    EXPECT_NE(atTap[0], "sfx play iPad/button.mp3") << "the level's own tap sound, not a button click";
    const json boat = boats(tapped).at(chosen);
    EXPECT_EQ(boat["x"], all.at(chosen)["x"]) << "the boat does not move while paused";
    EXPECT_EQ(boat["y"], all.at(chosen)["y"]);
    ASSERT_EQ(boat["actions"].size(), 1u) << boat.dump();
    const json& exit = boat["actions"][0];
    ASSERT_EQ(exit.value("type", ""), "sequence");
    ASSERT_GE(exit["actions"].size(), 1u);
    EXPECT_EQ(exit["actions"][0].value("type", ""), "moveTo");
    EXPECT_DOUBLE_EQ(exit["actions"][0]["duration"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(exit["actions"][0]["elapsed"].get<double>(), 0);
    // Every other boat stands still as well.
    std::map<int, std::pair<double, double>> others = boatPositions(tapped),
                                             othersBefore = boatPositions(before);
    others.erase(chosen);
    othersBefore.erase(chosen);
    EXPECT_EQ(others, othersBefore);

    // After resuming: the exit runs, and scores when it ends.
    const json gone = boats(moving).at(chosen);
    EXPECT_NE(std::make_pair(gone["x"].get<double>(), gone["y"].get<double>()),
              std::make_pair(boat["x"].get<double>(), boat["y"].get<double>()));
    const std::vector<json> stores = run.events("store");
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_TRUE(matches(stores[0], {{"key", "highscoreL1"}, {"value", 100}})) << stores[0];
    EXPECT_NEAR(stores[0]["t"].get<double>(), 2.7, 0.02) << "half a second after play resumed";
}

// ---- restart -------------------------------------------------------------------------------------

// Times (from start on) of the sound effect file in a trace.
std::vector<double> played(const GameRun& run, const std::string& file, double start) {
    std::vector<double> out;
    for (const json& e : run.events("sfx"))
        if (e.value("action", "") == "play" && e.value("file", "") == file && e["t"].get<double>() >= start)
            out.push_back(e["t"].get<double>());
    return out;
}

std::string restartsAt(const std::vector<double>& times) {
    std::string script;
    for (double t : times) script += tap(t, kBoardRestart);
    return script;
}

// The level a restart replaces stays on stage until the fade is over, and its boats that still sail
// after its crash may meet again in that time. The new level must start with its own four buttons
// showing all the same: only its own crash hides them.
TEST(RestartedLevel, KeepsItsButtonsWhenTheOldLevelCrashesAgainDuringTheFade) {
    // Find such a game by playing: restart at every board until one level's boats meet again after
    // its board is up, then restart that one just before they meet.
    for (int level : {3, 5, 1, 2, 4}) {
        std::vector<double> restarts;
        for (int depth = 0; depth < 12; ++depth) {
            const double start = restarts.empty() ? 0 : restarts.back();
            GameRun run = runGame({"--level", std::to_string(level), "--seconds", std::to_string(start + 30)},
                                  restartsAt(restarts));
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<double> crashes = played(run, "iPad/carsh.mp3", start),
                                      boards = played(run, "iPad/bg.mp3", start);
            if (crashes.empty() || boards.empty()) break;
            double late = -1;
            for (double c : crashes)
                if (c > boards[0] + 0.05) {
                    late = c;
                    break;
                }
            if (late < 0) {
                restarts.push_back(boards[0] + 0.1);
                continue;
            }

            const double restart = std::max(boards[0] + 0.05, late - 0.4);
            restarts.push_back(restart);
            GameRun replay = runGame(
                {"--level", std::to_string(level)},
                restartsAt(restarts) + at(restart + 0.9, "dump after.json") + at(restart + 1.0, "quit"));
            ASSERT_EQ(replay.status, 0) << replay.err;
            SCOPED_TRACE("level " + std::to_string(level) + ", restarted at " + std::to_string(restart) +
                         ", the old level's boats meet again at " + std::to_string(late));
            ASSERT_EQ(played(replay, "iPad/carsh.mp3", restart).size(), 1u) << "the old level's second crash";
            const json after = replay.readJson("after.json");
            ASSERT_EQ(after.value("scene", ""), "level" + std::to_string(level));
            ASSERT_TRUE(dumpNodes(after, "particles").empty()) << "the new level has not crashed";
            const std::map<int, StripButton> buttons = strip(after);
            ASSERT_EQ(buttons.size(), 4u);
            for (const auto& [id, b] : buttons) {
                json menu;
                for (const json& n : after["nodes"])
                    if (n["id"] == b.parent) menu = n;
                EXPECT_TRUE(menu.value("visible", false)) << b.file << " is hidden in the new level";
            }
            return;
        }
    }
    GTEST_SKIP() << "no game found in which a level's boats meet again after its board";
}

// ---- sound ---------------------------------------------------------------------------------------

// Sound off is stored at once (after its click, before every effect is stopped) and silences every
// scene after it: the title, the level select, another level with its crash and board. Sound on
// again is stored at once without a click, and the title music comes back.
TEST(SoundButton, OffSilencesEveryLaterSceneAndOnBringsSoundBack) {
    TempDir           data;
    const std::string script = tap(0.5, kPlay) + tap(1.6, kLevelButton[0]) + at(2.5, "dump on.json") +
                               tap(2.6, kStripSound) + at(2.7, "dump off.json") + tap(2.8, kStripHome) +
                               tap(4.0, kPlay) + tap(5.0, kLevelButton[1]) + at(11.9, "dump board.json") +
                               tap(12.0, kBoardMenu) + tap(13.0, kLevelButton[2]) +
                               at(13.9, "dump offAgain.json") + tap(14.0, kStripSound) +
                               at(14.1, "dump onAgain.json") + tap(14.2, kStripHome) + at(15.0, "quit");
    GameRun run = runIn(data.path(), {}, script);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(scenes(run), (std::vector<std::string>{"skerrow", "levelHome", "level1", "skerrow", "levelHome",
                                                     "level2", "levelHome", "level3", "skerrow"}));
    const json board = run.readJson("board.json");
    ASSERT_FALSE(stripButton(board, "iPad/restart-ipad.png").is_null())
        << "level 2's board is not up at 11.9 s";

    // Off: click, store, stop every effect, in that order, all at the press.
    EXPECT_EQ(effectsAt(run.trace, 2.6),
              (std::vector<std::string>{"sfx play iPad/button.mp3", "store sound true", "sfx stopAll"}));
    const json on = stripButton(run.readJson("on.json"), "iPad/soundonicon-ipad.png");
    const json off = stripButton(run.readJson("off.json"), "iPad/soundofficon-ipad.png");
    ASSERT_FALSE(on.is_null());
    ASSERT_FALSE(off.is_null());
    EXPECT_EQ(on["id"], off["id"]) << "the same button, re-imaged in place";
    EXPECT_EQ(on["x"], off["x"]);
    EXPECT_TRUE(off.value("enabled", false));

    // Silence from the press to the press that switches sound on again: nothing plays, starts or resumes.
    const size_t storedOff = find(run.trace, {{"ev", "store"}, {"key", "sound"}, {"value", true}});
    const size_t storedOn = find(run.trace, {{"ev", "store"}, {"key", "sound"}, {"value", false}});
    ASSERT_LT(storedOff, storedOn);
    ASSERT_LT(storedOn, run.trace.size());
    for (const char* ev : {"sfx", "music"})
        for (const char* action : {"play", "resume", "resumeAll"})
            EXPECT_EQ(count(run.trace, {{"ev", ev}, {"action", action}}, storedOff, storedOn), 0u)
                << ev << " " << action << joined(effects(run.trace, storedOff, storedOn));
    // The level set-ups show the stored setting.
    EXPECT_FALSE(stripButton(run.readJson("offAgain.json"), "iPad/soundofficon-ipad.png").is_null());

    // On: no click; stored, then effects resumed.
    EXPECT_EQ(effectsAt(run.trace, 14.0), (std::vector<std::string>{"store sound false", "sfx resumeAll"}));
    const json onAgain = stripButton(run.readJson("onAgain.json"), "iPad/soundonicon-ipad.png");
    ASSERT_FALSE(onAgain.is_null());
    EXPECT_TRUE(onAgain.value("enabled", false));
    // Home: the click and the title's music again.
    EXPECT_EQ(effectsAt(run.trace, 14.2),
              (std::vector<std::string>{"sfx play iPad/button.mp3", "sfx stopAll", "sfx stopAll",
                                        "music stop", "music play iPad/screen.mp3"}));
    EXPECT_EQ(run.events("store").size(), 2u);
}

struct SoundImageCase {
    const char*              name;
    std::vector<std::string> earlier;  // scripts of earlier runs on the same data, each in level 1
    const char*              image;
};

void PrintTo(const SoundImageCase& c, std::ostream* os) { *os << c.name; }

class SoundButtonImage : public ::testing::TestWithParam<SoundImageCase> {};

// Each level's sound button shows the stored setting from the start: as left by earlier runs.
TEST_P(SoundButtonImage, FollowsTheStoredSetting) {
    const SoundImageCase& c = GetParam();
    TempDir               data;
    for (const std::string& script : c.earlier) {
        GameRun earlier = runIn(data.path(), {"--level", "1"}, script + at(0.6, "quit"));
        ASSERT_EQ(earlier.status, 0) << earlier.err;
        ASSERT_EQ(earlier.events("store").size(), script.empty() ? 0u : 1u);
    }
    for (int level = 1; level <= 5; ++level) {
        GameRun run = runIn(data.path(), {"--level", std::to_string(level), "--seconds", "0.2"}, "");
        ASSERT_EQ(run.status, 0) << run.err;
        const json button = stripButton(run.dump, c.image);
        ASSERT_FALSE(button.is_null()) << "level " << level << " should show " << c.image;
        EXPECT_TRUE(button.value("enabled", false));
        EXPECT_EQ(button["x"].get<double>(), 999) << "where the sound button belongs";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stored, SoundButtonImage,
    ::testing::Values(SoundImageCase{"NeverSet", {""}, "iPad/soundonicon-ipad.png"},
                      SoundImageCase{"SwitchedOff", {tap(0.5, kStripSound)}, "iPad/soundofficon-ipad.png"},
                      SoundImageCase{"SwitchedOffThenOn",
                                     {tap(0.5, kStripSound), tap(0.5, kStripSound)},
                                     "iPad/soundonicon-ipad.png"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---- more ----------------------------------------------------------------------------------------

struct MoreCase {
    const char* name;
    bool        soundOff;
    bool        java;
};

void PrintTo(const MoreCase& c, std::ostream* os) { *os << c.name; }

class MoreButton : public ::testing::TestWithParam<MoreCase> {};

// More logs, clicks (with sound on), stops every effect (also with sound off) and asks the bridge to
// open the link: without Java the bridge gives up after its attach fails; with Java the desktop
// opener is started with the link. Music and scene carry on.
TEST_P(MoreButton, StopsEffectsAndCallsTheBridge) {
    const MoreCase& c = GetParam();
    TempDir         data, tools;
    if (c.soundOff) {
        GameRun off = runIn(data.path(), {"--level", "1"}, tap(0.5, kStripSound) + at(0.6, "quit"));
        ASSERT_EQ(off.events("store").size(), 1u);
    }
    // A stand-in for the desktop's opener that writes down what it was given.
    const std::string opener = tools.file("opener"), opened = tools.file("opened.txt");
    writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" " + opened + "\n");
    chmod(opener.c_str(), 0755);
    const std::string link = "https://example.org/skerrow/more?from=test";
    // The link is the game's setting; the opener is the Java side's own.
    ScopedEnv moreLink("SKERROW_MORE_LINK", link);
    ScopedEnv javaOptions("JAVA_TOOL_OPTIONS", "-Dskerrow.openCommand=" + opener);

    GameRun run =
        runIn(data.path(), {}, tap(0.5, kMore) + at(1.0, "dump after.json") + at(1.1, "quit"), !c.java);
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.java) {
        ASSERT_EQ(run.err.find("no Java VM"), std::string::npos) << run.err;
    }
    EXPECT_EQ(scenes(run), std::vector<std::string>{"skerrow"});
    EXPECT_EQ(run.readJson("after.json").value("scene", ""), "skerrow");

    const std::vector<json>  lines = linesAt(run.trace, 0.5);
    std::vector<std::string> what;  // logs, audio and Java calls at the press, in order
    for (const json& e : lines) {
        const std::string ev = e.value("ev", "");
        if (ev == "log") what.push_back("log " + e.value("text", ""));
        if (ev == "sfx" || ev == "music") what.push_back(effects(std::vector<json>{e})[0]);
        if (ev == "java") what.push_back("java " + e.value("method", ""));
    }
    std::vector<std::string> expected{"log more clicked..."};
    if (!c.soundOff) expected.push_back("sfx play iPad/button.mp3");
    expected.insert(expected.end(), {"sfx stopAll", "log Static Open URL"});
    if (c.java)
        expected.insert(expected.end(), {"log helloWorld Status: 0", "java getContext", "java openURL",
                                         "log helloWorld Done "});
    else
        expected.push_back("log Open URL Status 2: -1");
    EXPECT_EQ(what, expected) << joined(what);
    // The title music is left alone.
    EXPECT_EQ(count(run.trace, {{"ev", "music"}}, find(run.trace, {{"ev", "touch"}})), 0u);

    if (c.java) {
        const json call = run.events("java").back();
        EXPECT_EQ(call.value("class", ""), "com/velmoor/skerrow/JNIMethods");
        // The opener runs on its own; give it a moment.
        std::string got;
        for (int i = 0; i < 250 && got.empty(); ++i) {
            got = readFile(opened);
            if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(got, link + "\n") << "the opener gets the link as its one argument";
    } else {
        EXPECT_TRUE(run.events("java").empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(readFile(opened).empty()) << "nothing is opened without Java";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MoreButton,
                         ::testing::Values(MoreCase{"SoundOnNoJava", false, false},
                                           MoreCase{"SoundOffNoJava", true, false},
                                           MoreCase{"SoundOnJava", false, true},
                                           MoreCase{"SoundOffJava", true, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
