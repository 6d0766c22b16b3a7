// End-to-end tests of the scene flow and the lifecycle, on the real program: the title's music and
// keys, the level select's six buttons and its music, the way back to the title, and what leaving
// the app and coming back does to audio, the frame clock and a paused level.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

using namespace testing_game;

namespace {

// ---- the settings file, through SQLite itself --------------------------------------------------

// The program's store is the file; the tests read and seed it with SQLite's own C interface. The
// library is already in the process (the game links it), so it is looked up rather than linked.
struct Sqlite {
    decltype(&sqlite3_open_v2) open = nullptr;
    decltype(&sqlite3_exec)    exec = nullptr;
    decltype(&sqlite3_close)   close = nullptr;
    decltype(&sqlite3_free)    free = nullptr;

    static const Sqlite& get() {
        static const Sqlite s = [] {
            Sqlite found;
            void*  lib = dlopen("libsqlite3.so.0", RTLD_NOW);
            if (!lib) return found;
            found.open = reinterpret_cast<decltype(&sqlite3_open_v2)>(dlsym(lib, "sqlite3_open_v2"));
            found.exec = reinterpret_cast<decltype(&sqlite3_exec)>(dlsym(lib, "sqlite3_exec"));
            found.close = reinterpret_cast<decltype(&sqlite3_close)>(dlsym(lib, "sqlite3_close"));
            found.free = reinterpret_cast<decltype(&sqlite3_free)>(dlsym(lib, "sqlite3_free"));
            return found;
        }();
        return s;
    }
    bool ok() const { return open && exec && close && free; }
};

// Runs sql on the file; rows (first two columns) go to rows when given. False with the reason.
bool runSql(const std::string& file, const std::string& sql, int flags, std::string& error,
            std::vector<std::pair<std::string, std::string>>* rows = nullptr) {
    const Sqlite& s = Sqlite::get();
    if (!s.ok()) {
        error = "libsqlite3 is not loaded";
        return false;
    }
    sqlite3* db = nullptr;
    if (s.open(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = "cannot open " + file;
        if (db) s.close(db);
        return false;
    }
    char* message = nullptr;
    auto  collect = [](void* out, int n, char** values, char**) {
        if (out && n >= 2)
            static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(
                 values[0] ? values[0] : "NULL", values[1] ? values[1] : "NULL");
        return 0;
    };
    const int rc = s.exec(db, sql.c_str(), collect, rows, &message);
    if (rc != SQLITE_OK) error = message ? message : "error " + std::to_string(rc);
    s.free(message);
    s.close(db);
    return rc == SQLITE_OK;
}

// Stores integer values the way the game keeps them (booleans as 0 and 1).
void seedSettings(const std::string& dataDir, const std::map<std::string, long long>& values) {
    std::string sql = "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value);";
    for (const auto& [key, value] : values)
        sql += "INSERT OR REPLACE INTO settings(key, value) VALUES('" + key + "', " + std::to_string(value) +
               ");";
    std::string error;
    ASSERT_TRUE(runSql(dataDir + "/settings.db", sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error))
        << error;
}

// Every stored value as text, or nothing when the file will not open as a healthy database.
std::optional<std::map<std::string, std::string>> storedSettings(const std::string& dataDir) {
    std::string                                      error;
    std::vector<std::pair<std::string, std::string>> check, rows;
    if (!runSql(dataDir + "/settings.db", "SELECT 'check', * FROM pragma_integrity_check;",
                SQLITE_OPEN_READONLY, error, &check) ||
        check.size() != 1 || check[0].second != "ok") {
        ADD_FAILURE() << "integrity check: " << (check.empty() ? error : check[0].second);
        return std::nullopt;
    }
    if (!runSql(dataDir + "/settings.db", "SELECT key, value FROM settings;", SQLITE_OPEN_READONLY, error,
                &rows)) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    return std::map<std::string, std::string>(rows.begin(), rows.end());
}

// ---- reading the trace ---------------------------------------------------------------------------

// The index of the n-th (0-based) arrival of scene name.
size_t sceneArrival(const std::vector<json>& trace, const std::string& name, int n = 0) {
    size_t i = 0;
    for (int k = 0; k <= n; ++k) {
        i = find(trace, {{"ev", "scene"}, {"name", name}}, k == 0 ? 0 : i + 1);
        if (i == trace.size()) return i;
    }
    return i;
}

// Audio lines (music and effects) in [from, to), written compactly for messages and comparisons:
// "music play iPad/screen.mp3", "sfx stopAll", ...
std::vector<std::string> audio(const std::vector<json>& trace, size_t from = 0, size_t to = SIZE_MAX) {
    std::vector<std::string> out;
    for (size_t i = from; i < trace.size() && i < to; ++i) {
        const json&       e = trace[i];
        const std::string ev = e.value("ev", "");
        if (ev != "music" && ev != "sfx") continue;
        std::string line = ev + " " + e.value("action", "");
        if (e.contains("file")) line += " " + e["file"].get<std::string>();
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> logTexts(const GameRun& run) {
    std::vector<std::string> out;
    for (const json& e : run.events("log")) out.push_back(e.value("text", ""));
    return out;
}

// ---- reading dumps -------------------------------------------------------------------------------

json nodeById(const json& dump, int id) {
    for (const json& n : dump["nodes"])
        if (n.value("id", -1) == id) return n;
    return nullptr;
}

// The boats of a level dump: id -> (x, y) in background space.
std::map<int, std::pair<double, double>> boats(const json& dump) {
    std::map<int, std::pair<double, double>> out;
    for (const json& n : dumpNodes(dump, "sprite", "iPad/boat"))
        out[n["id"].get<int>()] = {n["x"].get<double>(), n["y"].get<double>()};
    return out;
}

// ---- layout --------------------------------------------------------------------------------------

// The points the tests tap are the centres of the buttons they mean, as the scenes lay them out.
TEST(FlowLayout, TapPointsAreTheButtonCentres) {
    const std::string script = at(0.1, "dump title.json") + tap(0.5, kPlay) + at(1.5, "dump select.json") +
                               tap(1.6, kLevelButton[0]) + at(2.5, "dump level.json") + at(2.6, "quit");
    GameRun run = runGame({}, script);
    ASSERT_EQ(run.status, 0) << run.err;
    GameRun board = runGame({"--level", "1", "--seconds", "6"});
    ASSERT_EQ(board.status, 0) << board.err;
    ASSERT_EQ(board.dump.value("scene", ""), "level1");

    struct Expect {
        const char* dump;
        const char* background;
        const char* file;
        ViewPoint   at;
    };
    const Expect expects[] = {
        {"title.json", "iPad/bg-ipad.png", "iPad/Play-ipad.png", kPlay},
        {"title.json", "iPad/bg-ipad.png", "iPad/more-ipad.png", kMore},
        {"select.json", "iPad/levelbg-1-ipad.png", "iPad/Home-ipad.png", kSelectHome},
        {"select.json", "iPad/levelbg-1-ipad.png", "iPad/Level1.png", kLevelButton[0]},
        {"select.json", "iPad/levelbg-1-ipad.png", "iPad/Level2.png", kLevelButton[1]},
        {"select.json", "iPad/levelbg-1-ipad.png", "iPad/Level3.png", kLevelButton[2]},
        {"select.json", "iPad/levelbg-1-ipad.png", "iPad/Level4.png", kLevelButton[3]},
        {"select.json", "iPad/levelbg-1-ipad.png", "iPad/Level5.png", kLevelButton[4]},
        {"level.json", "iPad/levelbg-1-ipad.png", "iPad/homeicon-ipad.png", kStripHome},
        {"level.json", "iPad/levelbg-1-ipad.png", "iPad/menuicon-ipad.png", kStripMenu},
        {"level.json", "iPad/levelbg-1-ipad.png", "iPad/pauseicon-ipad.png", kStripPause},
        {"level.json", "iPad/levelbg-1-ipad.png", "iPad/soundonicon-ipad.png", kStripSound},
        {"", "iPad/levelbg-1-ipad.png", "iPad/restart-ipad.png", kBoardRestart},
        {"", "iPad/levelbg-1-ipad.png", "iPad/menu-ipad.png", kBoardMenu},
        {"", "iPad/levelbg-1-ipad.png", "iPad/Home-ipad.png", kBoardHome},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(std::string(e.dump) + " " + e.file);
        const json dump = *e.dump ? run.readJson(e.dump) : board.dump;
        ASSERT_TRUE(dump.is_object());
        // Item in a menu at (0, 0) of an unscaled, centred background: view = (x, 768 - y).
        const json bg = dumpNodeWithFile(dump, e.background);
        const json item = dumpNodeWithFile(dump, e.file);
        ASSERT_FALSE(bg.is_null());
        ASSERT_FALSE(item.is_null());
        const json menu = nodeById(dump, item["parent"].get<int>());
        EXPECT_EQ(menu.value("type", ""), "menu");
        EXPECT_EQ(menu["parent"], bg["id"]);
        EXPECT_DOUBLE_EQ(menu["x"].get<double>(), 0);
        EXPECT_DOUBLE_EQ(menu["y"].get<double>(), 0);
        EXPECT_DOUBLE_EQ(bg["x"].get<double>(), 512);
        EXPECT_DOUBLE_EQ(bg["y"].get<double>(), 384);
        EXPECT_DOUBLE_EQ(bg["scaleX"].get<double>(), 1);
        EXPECT_DOUBLE_EQ(bg["scaleY"].get<double>(), 1);
        EXPECT_NEAR(item["x"].get<double>(), e.at.x, 0.01);
        EXPECT_NEAR(768 - item["y"].get<double>(), e.at.y, 0.01);
        EXPECT_TRUE(item.value("enabled", false));
    }
}

// ---- title ---------------------------------------------------------------------------------------

struct TitleMusicCase {
    const char*                      name;
    std::map<std::string, long long> stored;
    bool                             music;
};

void PrintTo(const TitleMusicCase& c, std::ostream* os) { *os << c.name; }

class TitleMusic : public ::testing::TestWithParam<TitleMusicCase> {};

// With sound enabled the title stops effects and music, then starts its loop; with sound off it
// touches no audio at all.
TEST_P(TitleMusic, StartsOnlyWithSoundEnabled) {
    const TitleMusicCase& c = GetParam();
    TempDir               data;
    if (!c.stored.empty()) seedSettings(data.path(), c.stored);
    GameRun run = runIn(data.path(), {"--seconds", "1"}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scenes(run), std::vector<std::string>{"skerrow"});
    const size_t title = sceneArrival(run.trace, "skerrow");
    ASSERT_LT(title, run.trace.size());
    if (c.music) {
        EXPECT_EQ(audio(run.trace),
                  (std::vector<std::string>{"sfx stopAll", "music stop", "music play iPad/screen.mp3"}));
        const size_t play = find(run.trace, {{"ev", "music"}, {"action", "play"}});
        ASSERT_LT(play, title) << "the music starts while the title is set up";
        EXPECT_EQ(run.trace[play]["loop"], true);
    } else {
        EXPECT_TRUE(audio(run.trace).empty()) << joined(audio(run.trace));
    }
    EXPECT_TRUE(run.events("store").empty()) << "the title writes no setting";
}

INSTANTIATE_TEST_SUITE_P(Settings, TitleMusic,
                         ::testing::Values(TitleMusicCase{"FreshInstall", {}, true},
                                           TitleMusicCase{"SoundStoredOn", {{"sound", 0}}, true},
                                           TitleMusicCase{"SoundStoredOff", {{"sound", 1}}, false},
                                           TitleMusicCase{"OtherKeysOnly", {{"highscoreL2", 700}}, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct BackToTitleCase {
    const char* name;
    bool        soundOff;
    bool        viaBoard;  // the game-over board's home button instead of the level's strip
};

void PrintTo(const BackToTitleCase& c, std::ostream* os) { *os << c.name; }

class BackToTitle : public ::testing::TestWithParam<BackToTitleCase> {};

// Arriving at the title from a level restarts the title music from the start (stop, then play);
// with sound off the whole trip plays nothing.
TEST_P(BackToTitle, RestartsTheMusic) {
    const BackToTitleCase& c = GetParam();
    TempDir                data;
    if (c.soundOff) seedSettings(data.path(), {{"sound", 1}});
    GameRun run;
    if (c.viaBoard) {
        // Level 1 left alone: its boats meet within a few seconds and the board follows.
        run = runIn(data.path(), {"--level", "1"},
                    at(5.9, "dump board.json") + tap(6.0, kBoardHome) + at(7.0, "quit"));
        const json board = run.readJson("board.json");
        ASSERT_FALSE(dumpNodes(board, "item", "iPad/restart-ipad.png").empty())
            << "the board is not up at 5.9 s";
    } else {
        run = runIn(data.path(), {},
                    tap(0.5, kPlay) + tap(1.6, kLevelButton[0]) + tap(2.6, kStripHome) + at(3.6, "quit"));
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> route =
        c.viaBoard ? std::vector<std::string>{"skerrow", "level1", "skerrow"}
                   : std::vector<std::string>{"skerrow", "levelHome", "level1", "skerrow"};
    ASSERT_EQ(scenes(run), route);
    EXPECT_EQ(run.dump.value("scene", ""), "skerrow");

    const size_t level = sceneArrival(run.trace, "level1");
    const size_t title = sceneArrival(run.trace, "skerrow", 1);
    // The level stopped the music as it was set up.
    EXPECT_EQ(count(run.trace, {{"ev", "music"}, {"action", "stop"}}, sceneArrival(run.trace, "skerrow") + 1,
                    level),
              1u);
    // The home button: its click, then every effect stopped; then the new title's set-up.
    const size_t             home = find(run.trace, {{"ev", "touch"}, {"phase", "ended"}}, level);
    std::vector<std::string> expected;
    if (!c.soundOff) expected.push_back("sfx play iPad/button.mp3");
    expected.push_back("sfx stopAll");
    if (!c.soundOff)
        expected.insert(expected.end(), {"sfx stopAll", "music stop", "music play iPad/screen.mp3"});
    EXPECT_EQ(audio(run.trace, home, title), expected) << joined(audio(run.trace, home, title));
    EXPECT_EQ(audio(run.trace, title), std::vector<std::string>{}) << "nothing after the title is on stage";
    if (c.soundOff) {
        EXPECT_EQ(count(run.trace, {{"ev", "sfx"}, {"action", "play"}}), 0u) << joined(audio(run.trace));
        EXPECT_EQ(count(run.trace, {{"ev", "music"}, {"action", "play"}}), 0u);
        EXPECT_EQ(count(run.trace, {{"ev", "music"}, {"action", "resume"}}), 0u);
    } else {
        const size_t play = find(run.trace, {{"ev", "music"}, {"action", "play"}}, level);
        ASSERT_LT(play, title);
        EXPECT_EQ(run.trace[play]["loop"], true);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, BackToTitle,
                         ::testing::Values(BackToTitleCase{"StripHomeSoundOn", false, false},
                                           BackToTitleCase{"StripHomeSoundOff", true, false},
                                           BackToTitleCase{"BoardHomeSoundOn", false, true},
                                           BackToTitleCase{"BoardHomeSoundOff", true, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct KeyCase {
    const char*              name;
    std::vector<std::string> args;
    std::string              before;  // script lines that lead to the scene under test
    double                   keyAt;
    const char*              key;
    const char*              scene;  // the scene that gets the key
    const char*              logs;   // the one line the key writes, or "" for none
    bool                     quits;
    bool                     java = false;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keys : public ::testing::TestWithParam<KeyCase> {};

// Back on the title ends the run at once with status 0; menu there only logs; neither key does
// anything on the level select or in a level.
TEST_P(Keys, OnlyTheTitleListens) {
    const KeyCase& c = GetParam();
    TempDir        data;
    GameRun        run = runIn(data.path(), c.args,
                               c.before + at(c.keyAt, std::string("key ") + c.key) +
                                   at(c.keyAt + 1, "dump after.json") + at(c.keyAt + 1.1, "quit"),
                               !c.java);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(scenes(run).empty());
    EXPECT_EQ(scenes(run).back(), c.scene);
    const size_t released = find(run.trace, {{"ev", "key"}, {"phase", "released"}});
    ASSERT_LT(released, run.trace.size()) << "the key never arrived";

    std::vector<std::string> keyLogs;
    for (const std::string& t : logTexts(run))
        if (t.find("pressed") != std::string::npos) keyLogs.push_back(t);
    if (*c.logs)
        EXPECT_EQ(keyLogs, std::vector<std::string>{c.logs});
    else
        EXPECT_TRUE(keyLogs.empty()) << keyLogs.front();
    if (*c.logs) {
        ASSERT_LT(released + 1, run.trace.size());
        EXPECT_TRUE(matches(run.trace[released + 1], {{"ev", "log"}, {"text", c.logs}}))
            << run.trace[released + 1];
        EXPECT_EQ(run.err.find(c.logs), std::string::npos)
            << "the debug log is for the trace (and --verbose)";
    }
    if (c.quits) {
        // Nothing after the log line: no frame, no script dump, no scene change; the end-of-run
        // dump is still written, of the title as the key left it.
        EXPECT_EQ(released + 2, run.trace.size()) << run.trace.back();
        EXPECT_FALSE(run.exists("after.json"));
        EXPECT_EQ(run.dump.value("scene", ""), "skerrow") << "the end-of-run dump is written";
        EXPECT_NEAR(run.dump.value("t", -1.0), c.keyAt, 1.0 / 30);
    } else {
        EXPECT_EQ(run.readJson("after.json").value("scene", ""), c.scene);
        EXPECT_EQ(run.dump.value("scene", ""), c.scene);
        EXPECT_NEAR(run.readJson("after.json")["t"].get<double>(), c.keyAt + 1, 1e-6) << "the game went on";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Keys,
    ::testing::Values(
        KeyCase{"BackOnTitleQuits", {}, "", 0.5, "back", "skerrow", "You pressed back button", true},
        KeyCase{"BackOnTitleQuitsWithJava",
                {},
                "",
                0.5,
                "back",
                "skerrow",
                "You pressed back button",
                true,
                true},
        KeyCase{"BackOnTitleAfterALevelQuits",
                {},
                tap(0.5, kPlay) + tap(1.6, kLevelButton[1]) + tap(2.6, kStripHome),
                3.6,
                "back",
                "skerrow",
                "You pressed back button",
                true},
        KeyCase{"EscapeOnTitleQuits", {}, "", 0.5, "escape", "skerrow", "You pressed back button", true},
        KeyCase{"MenuOnTitleOnlyLogs", {}, "", 0.5, "menu", "skerrow", "You pressed menu button", false},
        KeyCase{"BackOnLevelSelectDoesNothing", {}, tap(0.5, kPlay), 1.6, "back", "levelHome", "", false},
        KeyCase{"MenuOnLevelSelectDoesNothing", {}, tap(0.5, kPlay), 1.6, "menu", "levelHome", "", false},
        KeyCase{"BackInALevelDoesNothing", {"--level", "3"}, "", 0.5, "back", "level3", "", false},
        KeyCase{"MenuInALevelDoesNothing", {"--level", "3"}, "", 0.5, "menu", "level3", "", false}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The back key ends the process in the middle of a frame; what the player stored before is all
// there afterwards, and the next start reads it.
TEST(TitleBackKey, LeavesTheStoredSettingsIntact) {
    TempDir data;
    seedSettings(data.path(), {{"highscoreL3", 1200}, {"highscoreL5", 300}});
    // Sound switched off in level 1, home, then back on the title.
    GameRun run = runIn(data.path(), {},
                        tap(0.5, kPlay) + tap(1.6, kLevelButton[0]) + tap(2.6, kStripSound) +
                            tap(2.8, kStripHome) + at(4.0, "key back") + at(5.0, "quit"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.events("store").size(), 1u);
    EXPECT_TRUE(matches(run.events("store")[0], {{"key", "sound"}, {"value", true}}));
    EXPECT_EQ(logTexts(run).back(), "You pressed back button");

    const auto stored = storedSettings(data.path());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, (std::map<std::string, std::string>{
                           {"highscoreL3", "1200"}, {"highscoreL5", "300"}, {"sound", "1"}}));

    // The next start: no title music, and level 3 shows its stored best.
    GameRun next = runIn(data.path(), {"--level", "3", "--seconds", "0.5"}, "");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(count(next.trace, {{"ev", "music"}, {"action", "play"}}), 0u);
    bool best = false;
    for (const json& label : dumpNodes(next.dump, "label")) best |= label.value("text", "") == "1200";
    EXPECT_TRUE(best) << "level 3's high-score label should read 1200";
    EXPECT_FALSE(dumpNodes(next.dump, "item", "iPad/soundofficon-ipad.png").empty());
}

// ---- level select --------------------------------------------------------------------------------

struct SelectCase {
    const char* name;
    int         button;  // 1..5 a level, 0 the home button
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class LevelSelect : public ::testing::TestWithParam<SelectCase> {};

// Every button leads where it says, with a click; the title music carries on into the level select
// (resumed, not restarted) and the level stops it.
TEST_P(LevelSelect, ButtonsLeadToTheirScene) {
    const SelectCase& c = GetParam();
    const ViewPoint   button = c.button ? kLevelButton[c.button - 1] : kSelectHome;
    GameRun           run = runGame({}, tap(0.5, kPlay) + tap(1.6, button) + at(2.6, "quit"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string target = c.button ? "level" + std::to_string(c.button) : "skerrow";
    ASSERT_EQ(scenes(run), (std::vector<std::string>{"skerrow", "levelHome", target}));
    EXPECT_EQ(run.dump.value("scene", ""), target);
    if (c.button) {
        const std::string bg = "iPad/levelbg-" + std::to_string(c.button) + "-ipad.png";
        EXPECT_EQ(dumpNodes(run.dump, "sprite", bg).size(), 1u);
        EXPECT_FALSE(dumpNodes(run.dump, "sprite", "iPad/boat").empty()) << "the level's boats sail";
    }

    const size_t select = sceneArrival(run.trace, "levelHome");
    const size_t next = sceneArrival(run.trace, target, c.button ? 0 : 1);
    ASSERT_LT(next, run.trace.size());
    // Arriving at the level select: the title's music is resumed, nothing else.
    const size_t play = find(run.trace, {{"ev", "touch"}, {"phase", "ended"}});
    EXPECT_EQ(audio(run.trace, play, select),
              (std::vector<std::string>{"sfx play iPad/button.mp3", "music resume"}));
    // The button: its click, then the next scene's set-up.
    const size_t             pressed = find(run.trace, {{"ev", "touch"}, {"phase", "ended"}}, select);
    std::vector<std::string> expected{"sfx play iPad/button.mp3"};
    if (c.button)
        expected.push_back("music stop");
    else
        expected.insert(expected.end(), {"sfx stopAll", "music stop", "music play iPad/screen.mp3"});
    EXPECT_EQ(audio(run.trace, pressed, next), expected) << joined(audio(run.trace, pressed, next));
    EXPECT_EQ(run.trace[pressed].value("t", 0.0), 1.6);
    EXPECT_EQ(run.trace[next].value("t", 0.0), 1.6) << "the next scene is built at the press";
}

INSTANTIATE_TEST_SUITE_P(Buttons, LevelSelect,
                         ::testing::Values(SelectCase{"Level1", 1}, SelectCase{"Level2", 2},
                                           SelectCase{"Level3", 3}, SelectCase{"Level4", 4},
                                           SelectCase{"Level5", 5}, SelectCase{"Home", 0}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Every level can be chosen whatever was played before: all five in a row, each left by its menu
// button, each starting fresh.
TEST(LevelSelectAll, EveryLevelAfterAnother) {
    std::string script = tap(0.5, kPlay);
    double      t = 1.6;
    for (int level = 1; level <= 5; ++level) {
        script += tap(t, kLevelButton[level - 1]) + tap(t + 1.0, kStripMenu);
        t += 2.0;
    }
    GameRun run = runGame({}, script + at(t, "quit"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scenes(run), (std::vector<std::string>{"skerrow", "levelHome", "level1", "levelHome", "level2",
                                                     "levelHome", "level3", "levelHome", "level4",
                                                     "levelHome", "level5", "levelHome"}));
}

struct SilentSelectCase {
    const char*              name;
    std::vector<std::string> args;
    std::string              script;
};

void PrintTo(const SilentSelectCase& c, std::ostream* os) { *os << c.name; }

class LevelSelectAfterALevel : public ::testing::TestWithParam<SilentSelectCase> {};

// After a level, whose set-up stopped the music, the level select starts nothing: it may resume,
// but there is nothing to resume, and nothing plays.
TEST_P(LevelSelectAfterALevel, IsSilent) {
    const SilentSelectCase& c = GetParam();
    GameRun                 run = runGame(c.args, c.script);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(scenes(run).empty());
    EXPECT_EQ(scenes(run).back(), "levelHome");
    EXPECT_EQ(run.dump.value("scene", ""), "levelHome");
    const size_t select = find(run.trace, {{"ev", "scene"}, {"name", "levelHome"}},
                               find(run.trace, {{"ev", "scene"}, {"name", "level2"}}));
    ASSERT_LT(select, run.trace.size());
    // The last start of the music is before the level's stop, and nothing plays after.
    size_t lastPlay = 0, lastStop = 0;
    for (size_t i = 0; i < run.trace.size(); ++i) {
        if (matches(run.trace[i], {{"ev", "music"}, {"action", "play"}})) lastPlay = i;
        if (matches(run.trace[i], {{"ev", "music"}, {"action", "stop"}})) lastStop = i;
    }
    EXPECT_LT(lastPlay, lastStop);
    EXPECT_LT(lastStop, select);
    EXPECT_EQ(count(run.trace, {{"ev", "music"}, {"action", "play"}}, lastStop), 0u);
    EXPECT_EQ(count(run.trace, {{"ev", "sfx"}, {"action", "play"}}, select), 0u)
        << joined(audio(run.trace, select));
}

INSTANTIATE_TEST_SUITE_P(Routes, LevelSelectAfterALevel,
                         ::testing::Values(SilentSelectCase{"StripMenu",
                                                            {},
                                                            tap(0.5, kPlay) + tap(1.6, kLevelButton[1]) +
                                                                tap(2.6, kStripMenu) + at(3.6, "quit")},
                                           SilentSelectCase{"BoardMenu",
                                                            {"--level", "2"},
                                                            tap(6.0, kBoardMenu) + at(7.0, "quit")}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// With sound off the level select does not even resume the music.
TEST(LevelSelectSoundOff, ResumesNothing) {
    TempDir data;
    seedSettings(data.path(), {{"sound", 1}});
    GameRun run = runIn(data.path(), {}, tap(0.5, kPlay) + at(1.5, "quit"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scenes(run), (std::vector<std::string>{"skerrow", "levelHome"}));
    EXPECT_TRUE(audio(run.trace).empty()) << joined(audio(run.trace));
}

// ---- lifecycle -----------------------------------------------------------------------------------

struct LifecycleCase {
    const char*              name;
    std::vector<std::string> args;
    bool                     soundOff;
    bool                     paused;  // the level's pause button pressed before leaving
};

void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

// Leaving the app stops the frame clock and pauses music and effects, whatever the sound setting;
// coming back starts the clock and, with sound on, resumes both. Play that the player paused stays
// paused, and the next press of the pause button resumes it.
TEST_P(Lifecycle, BackgroundAndForeground) {
    const LifecycleCase& c = GetParam();
    TempDir              data;
    if (c.soundOff) seedSettings(data.path(), {{"sound", 1}});
    std::string script;
    if (c.paused) script += tap(0.3, kStripPause);
    script += at(0.5, "dump before.json") + at(0.5, "background") + at(0.9, "dump away.json") +
              at(1.0, "foreground") + at(1.2, "dump back.json");
    if (c.paused) script += tap(1.4, kStripPause);
    script += at(1.7, "dump later.json") + at(1.8, "quit");
    GameRun run = runIn(data.path(), c.args, script);
    ASSERT_EQ(run.status, 0) << run.err;

    const size_t away = find(run.trace, {{"ev", "log"}, {"text", "EnterBackground...."}});
    ASSERT_LT(away + 3, run.trace.size()) << "no EnterBackground.... line";
    EXPECT_EQ(run.trace[away].value("t", 0.0), 0.5);
    EXPECT_TRUE(matches(run.trace[away + 1], {{"ev", "director"}, {"animating", false}}))
        << run.trace[away + 1];
    EXPECT_TRUE(matches(run.trace[away + 2], {{"ev", "music"}, {"action", "pause"}})) << run.trace[away + 2];
    EXPECT_TRUE(matches(run.trace[away + 3], {{"ev", "sfx"}, {"action", "pauseAll"}})) << run.trace[away + 3];

    const size_t back = find(run.trace, {{"ev", "director"}, {"animating", true}}, away);
    ASSERT_LT(back, run.trace.size());
    EXPECT_EQ(run.trace[back].value("t", 0.0), 1.0);
    EXPECT_EQ(back, away + 4) << "nothing happens while away";
    if (c.soundOff) {
        EXPECT_TRUE(audio(run.trace, back).empty())
            << "sound is off: nothing at all" << joined(audio(run.trace, back));
    } else {
        ASSERT_LT(back + 2, run.trace.size());
        EXPECT_TRUE(matches(run.trace[back + 1], {{"ev", "music"}, {"action", "resume"}}))
            << run.trace[back + 1];
        EXPECT_TRUE(matches(run.trace[back + 2], {{"ev", "sfx"}, {"action", "resumeAll"}}))
            << run.trace[back + 2];
        const size_t nextTouch = find(run.trace, {{"ev", "touch"}}, back);
        EXPECT_EQ(audio(run.trace, back, nextTouch),
                  (std::vector<std::string>{"music resume", "sfx resumeAll"}));
    }

    // The clock: the game's time stands while away.
    const json before = run.readJson("before.json"), awayDump = run.readJson("away.json"),
               backDump = run.readJson("back.json"), later = run.readJson("later.json");
    ASSERT_TRUE(awayDump.is_object() && backDump.is_object() && later.is_object());
    EXPECT_NEAR(awayDump["t"].get<double>(), 0.5, 1e-6);
    EXPECT_NEAR(backDump["t"].get<double>(), 0.7, 1e-6) << "0.5 s before leaving, 0.2 s after coming back";

    const bool level = !c.args.empty();
    if (!level) return;
    // The boats stand still while away, and while paused; they sail on once play runs.
    EXPECT_EQ(boats(awayDump), boats(run.readJson("before.json")));
    if (c.paused) {
        EXPECT_EQ(boats(backDump), boats(before)) << "a paused level stays paused after coming back";
        std::vector<json> director = run.events("director");
        std::vector<json> paused;
        for (const json& d : director)
            if (d.contains("paused")) paused.push_back(d);
        ASSERT_EQ(paused.size(), 2u);
        EXPECT_EQ(paused[0]["paused"], true);
        EXPECT_EQ(paused[1]["paused"], false);
        EXPECT_EQ(paused[1].value("t", 0.0), 1.4) << "only the pause button resumes play";
        EXPECT_EQ(dumpNodes(backDump, "item", "iPad/playicon-ipad.png").size(), 1u);
        for (const char* file : {"iPad/homeicon-ipad.png", "iPad/menuicon-ipad.png",
                                 "iPad/soundonicon-ipad.png", "iPad/soundofficon-ipad.png"})
            for (const json& item : dumpNodes(backDump, "item", file))
                EXPECT_FALSE(item.value("enabled", true)) << file;
        EXPECT_EQ(dumpNodes(later, "item", "iPad/pauseicon-ipad.png").size(), 1u);
    } else {
        EXPECT_NE(boats(backDump), boats(awayDump));
        EXPECT_TRUE(dumpNodes(backDump, "item", "iPad/playicon-ipad.png").empty());
    }
    EXPECT_NE(boats(later), boats(backDump));
}

INSTANTIATE_TEST_SUITE_P(States, Lifecycle,
                         ::testing::Values(LifecycleCase{"TitleSoundOn", {}, false, false},
                                           LifecycleCase{"TitleSoundOff", {}, true, false},
                                           LifecycleCase{"LevelSoundOn", {"--level", "1"}, false, false},
                                           LifecycleCase{"LevelSoundOff", {"--level", "1"}, true, false},
                                           LifecycleCase{"PausedLevelSoundOn", {"--level", "1"}, false, true},
                                           LifecycleCase{
                                               "PausedLevelSoundOff", {"--level", "4"}, true, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
