// Replays and the game history, end to end on the real program and real settings.db files: a
// recorded run replays into the same trace, a kept game watched headless gives its own trace
// again, the score table reads the history, damaged or foreign records are refused, a reset asks
// first, older stores get the history table, and neither a kill in the middle of a history write
// nor a locked or full disk costs the high score or an earlier game.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/history/game_history.h"
#include "proto/record_decoder.h"
#include "proto/run_record.h"
#include "tests/build_paths.h"
#include "tests/enum_names.h"
#include "tests/test_support.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

ScratchRoot& scratch = addScratchRoot("skerrow-replay-", "replay test files");

// Level 1 with four boats sent off before a crash: 400 points, the board at about 6.3 s.
const std::string kScoringGame = at(1.5, "tap 182 339") + at(1.5, "tap 893 424") + at(2.2, "tap 557 192") +
                                 at(2.2, "tap 467 545") + at(9, "quit");
// Level 1 left alone: no points, the board at about 4.5 s.
const std::string kIdleGame = at(8, "quit");

// ---- small helpers on the settings file -----------------------------------------------------------

struct Db {
    sqlite3* db = nullptr;
    explicit Db(const std::string& path) { sqlite3_open(path.c_str(), &db); }
    ~Db() { sqlite3_close(db); }
    bool exec(const std::string& sql) {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt*            st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return {"<" + sql + " failed>"};
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.push_back(t ? t : "NULL");
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const std::string& sql) {
        auto c = column(sql);
        return c.empty() ? "" : c[0];
    }
};

std::string settingsDb(const std::string& dataDir) { return dataDir + "/settings.db"; }

// The lines of a trace file as they are (no parsing: equal means byte for byte).
std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream       in(readFile(path));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

GameRun withArgs(const std::string& dataDir, std::vector<std::string> args) {
    RunSpec spec;
    spec.dataDir = dataDir;
    spec.args = std::move(args);
    return runGame(spec);
}

// ---- record and script ------------------------------------------------------------------------

struct RoundTrip {
    std::string              name;
    std::vector<std::string> args;
    std::string              script;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class RecordScript : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RecordScript, ReplaysIntoTheSameTrace) {
    const RoundTrip&         c = GetParam();
    const fs::path           dir = scratch.fresh("roundtrip");
    const std::string        record = (dir / "run.rec").string();
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--record", record});
    RunSpec first;
    first.args = args;
    first.script = c.script;
    GameRun original = runGame(first);
    ASSERT_EQ(original.status, 0) << original.err;
    ASSERT_FALSE(original.trace.empty());

    const std::string again = (dir / "again.rec").string();
    GameRun           replay = runGame({"--script", record, "--record", again});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(lines(replay.file("trace.jsonl")), lines(original.file("trace.jsonl")));
    // A replay records itself as the same run, played by a script.
    std::string expected = readFile(record);
    for (const char* who : {"played-by player\n", "played-by bot\n"})
        if (auto p = expected.find(who); p != std::string::npos)
            expected.replace(p, strlen(who), "played-by script\n");
    EXPECT_EQ(readFile(again), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RecordScript,
    ::testing::Values(
        RoundTrip{"level1_taps_lifecycle_restart",
                  {"--level", "1"},
                  kScoringGame.substr(0, kScoringGame.rfind("at 9")) + at(3, "background") +
                      at(3.5, "foreground") + tap(8, kBoardRestart) + at(12, "key back") + at(14, "quit")},
        RoundTrip{"level4_bot", {"--level", "4", "--autoplay", "--seconds", "20"}, ""},
        RoundTrip{"title_to_level2_and_menu",
                  {},
                  tap(1.0, kPlay) + tap(2.5, kLevelButton[1]) + at(5, "focus-lost") + at(6, "focus-gained") +
                      at(7, "key space") + at(7.5, "key p") + at(9, "key menu") + at(11, "quit")}),
    [](const auto& tested) { return tested.param.name; });

// Window events (a touch's own phases, keys, hiding) are script lines too.
TEST(RecordScript, WindowEventsReplay) {
    const std::string script = at(1.0, "touch began 512 460.8") + at(1.0, "touch ended 512 460.8") +
                               at(2.5, "touch began 216 381") + at(2.6, "touch moved 220 383") +
                               at(2.6, "touch ended 220 383") + at(6, "hidden") + at(7, "shown") +
                               at(8, "keydown menu") + at(8, "keyup menu") + at(9, "event 6") +
                               at(9, "event 5") + at(9.2, "event 7") + at(9.4, "event 8") + at(10, "quit");
    const fs::path    dir = scratch.fresh("window-events");
    const std::string record = (dir / "run.rec").string();
    GameRun           original = runGame({"--record", record}, script);
    ASSERT_EQ(original.status, 0) << original.err;
    EXPECT_EQ(scenes(original), (std::vector<std::string>{"skerrow", "levelHome", "level1"}));
    EXPECT_EQ(original.events("key").size(), 2u);
    GameRun replay = runGame({"--script", record});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(lines(replay.file("trace.jsonl")), lines(original.file("trace.jsonl")));
}

// A recording from another version is refused before anything runs.
TEST(RecordScript, RefusesAnotherVersionsRecording) {
    const fs::path dir = scratch.fresh("other-version");
    writeFile((dir / "old.rec").string(), "version 0.1.0\nview 1024x768\nat 1 tap 10 10\nat 2 quit\n");
    GameRun run = runGame({"--script", (dir / "old.rec").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("old.rec:1: recorded by skerrow 0.1.0"), std::string::npos) << run.err;
    EXPECT_TRUE(run.trace.empty());
}

// A record's opening applies wherever it is replayed: a record made without Java replays without
// it; a command line that plays it otherwise says so in one line and plays.
struct Opening {
    const char*              name;
    std::string              header;  // the record's opening, before its one command
    std::vector<std::string> args;    // the replay's own
    bool                     noJava;  // the replay given --no-java
    const char*              java;    // what the replay's own record says: "java on" or "java off"
    const char*              says;    // the one line's difference; "" for none
};

void PrintTo(const Opening& c, std::ostream* os) { *os << c.name; }

class RecordOpening : public ::testing::TestWithParam<Opening> {};

TEST_P(RecordOpening, AppliesOrTheReplaySaysHowItDiffers) {
    const Opening&    c = GetParam();
    const fs::path    dir = scratch.fresh("opening");
    const std::string record = (dir / "run.rec").string(), again = (dir / "again.rec").string();
    writeFile(record, c.header + "at 0.5 quit\n");
    RunSpec spec;
    spec.noJava = c.noJava;
    spec.args = {"--script", record, "--record", again};
    spec.args.insert(spec.args.end(), c.args.begin(), c.args.end());
    const GameRun replay = runGame(spec);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_NE(readFile(again).find(std::string("\n") + c.java + "\n"), std::string::npos) << readFile(again);
    if (*c.says)
        EXPECT_EQ(replay.err,
                  "skerrow: " + record + ": " + c.says + "; it may not play as it was recorded\n");
    else
        EXPECT_EQ(replay.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordOpening,
    ::testing::Values(Opening{"WithoutJavaStaysWithoutJava", "java off\n", {}, false, "java off", ""},
                      Opening{"AlikeWithJava",
                              "view 1024x768\nlevel 2\njava on\n",
                              {"--level", "2", "--size", "1024x768"},
                              false,
                              "java on",
                              ""},
                      Opening{"WithJavaPlayedWithout",
                              "java on\n",
                              {},
                              true,
                              "java off",
                              "recorded with Java, played without it (--no-java)"},
                      Opening{"AnotherView",
                              "view 640x480\n",
                              {"--size", "800x600"},
                              true,
                              "java off",
                              "recorded in a view of 640x480, played in 800x600 (--size)"},
                      Opening{"AnotherLevel",
                              "level 2\n",
                              {"--level", "3"},
                              true,
                              "java off",
                              "recorded from level 2, played from level 3 (--level)"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---- watching kept games ---------------------------------------------------------------------

// The lines of a trace up to and with the step whose time is `t`.
std::vector<std::string> upTo(const std::vector<std::string>& trace, double t) {
    std::vector<std::string> out;
    for (const std::string& l : trace) {
        json j = json::parse(l, nullptr, false);
        if (j.is_discarded() || j["t"].get<double>() > t + 1e-6) break;
        out.push_back(l);
    }
    return out;
}

double boardTime(const std::vector<json>& trace) {
    for (const json& e : trace)
        if (e["ev"] == "sfx" && e.value("file", "") == "iPad/bg.mp3") return e["t"].get<double>();
    return -1;
}

// What the comparison is about: the spawns, taps, score writes and the crash.
size_t countOf(const std::vector<std::string>& trace, const std::string& what) {
    size_t n = 0;
    for (const std::string& l : trace) n += l.find(what) != std::string::npos;
    return n;
}

void expectSameGame(const std::vector<std::string>& watched, const std::vector<std::string>& original,
                    double board) {
    const std::vector<std::string> expected = upTo(original, board);
    EXPECT_EQ(watched, expected);
    for (const char* what : {"\"ev\":\"spawn\"", "\"ev\":\"touch\"", "iPad/carsh.mp3", "iPad/bg.mp3"}) {
        EXPECT_GT(countOf(expected, what), 0u) << what;
        EXPECT_EQ(countOf(watched, what), countOf(expected, what)) << what;
    }
}

TEST(Watch, HeadlessGivesTheKeptGamesTrace) {
    const std::string data = scratch.fresh("watch").string();
    GameRun           idle = runIn(data, {"--level", "1"}, kIdleGame);  // an ordinary game first
    GameRun           game = runIn(data, {"--level", "1"}, kScoringGame);
    ASSERT_EQ(game.status, 0) << game.err;
    const double board = boardTime(game.trace);
    ASSERT_GT(board, 0);
    Db db(settingsDb(data));
    EXPECT_EQ(
        db.column(
            "SELECT score || ' ' || previous_best || ' ' || best || ' ' || taps FROM games ORDER BY id"),
        (std::vector<std::string>{"0 0 0 0", "400 0 1 4"}));

    // A game that starts well into its run: the title, the level select, then level 2.
    GameRun later = runIn(data, {}, tap(1.0, kPlay) + tap(2.5, kLevelButton[1]) + at(12, "quit"));
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(db.one("SELECT level FROM games WHERE id=3"), "2");
    GameRun watchedLater = withArgs(data, {"--watch", "3"});
    ASSERT_EQ(watchedLater.status, 0) << watchedLater.err;
    expectSameGame(lines(watchedLater.file("trace.jsonl")), lines(later.file("trace.jsonl")),
                   boardTime(later.trace));

    for (const std::vector<std::string>& which : {std::vector<std::string>{"best", "1"}, {"2"}}) {
        std::vector<std::string> args = {"--watch"};
        args.insert(args.end(), which.begin(), which.end());
        GameRun watched = withArgs(data, args);
        ASSERT_EQ(watched.status, 0) << watched.err;
        expectSameGame(lines(watched.file("trace.jsonl")), lines(game.file("trace.jsonl")), board);
        EXPECT_EQ(watched.trace.back()["t"].get<double>(), board);
    }
    // Watching changes nothing in the player's store.
    EXPECT_EQ(db.one("SELECT count(*) FROM games"), "3");
    EXPECT_EQ(db.one("SELECT value FROM settings WHERE key='highscoreL1'"), "400");
}

TEST(Watch, NoSuchGameIsOneLine) {
    const std::string data = scratch.fresh("watch-none").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--watch", "best", "3"}, {"--watch", "77"}}) {
        GameRun run = withArgs(data, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("no such game is kept"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// A kept record changed in the store: each is refused with one line, and nothing is played. A
// planted record is whole (its checksum fits) and says what the real one says, with one line
// changed by `plant` (given the real text and a file of the player's that must stay as it is).
struct Damage {
    std::string                                                                    name, sql, message;
    std::function<std::string(const std::string& text, const std::string& victim)> plant = nullptr;
};

// The text with `line` put in as its first input (time 0 comes before any other).
std::string withFirstInput(const std::string& text, const std::string& line) {
    const size_t at = text.find("\nat ") + 1;
    return text.substr(0, at) + line + "\n" + text.substr(at);
}
std::string withQuit(const std::string& text, const std::string& quitLine) {
    const size_t at = text.rfind("at ");
    return text.substr(0, at) + quitLine + "\n";
}
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string        out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A whole, well-formed record that says it comes from another version.
std::string foreignRecord() {
    ScriptHeader h;
    h.version = "0.9.0";
    h.width = 1024;
    h.height = 768;
    h.level = 1;
    h.playedBy = PlayedBy::Player;
    return hex(packRecord(recordScript(h, {}, 300)));
}

class Refused : public ::testing::TestWithParam<Damage> {};

TEST_P(Refused, WithOneClearLine) {
    const Damage&     d = GetParam();
    const std::string data = scratch.fresh("refused").string();
    const std::string victim = data + "/../victim-" + d.name + ".json";
    writeFile(victim, "the player's own file\n");
    ASSERT_EQ(runIn(data, {"--level", "1"}, kScoringGame).status, 0);
    {
        Db          db(settingsDb(data));
        std::string sql = d.sql;
        if (auto p = sql.find("FOREIGN"); p != std::string::npos) sql.replace(p, 7, foreignRecord());
        if (d.plant) {
            KeptRecord        real;
            std::string       error;
            const std::string blob = db.one("SELECT hex(record) FROM games WHERE best=1");
            std::string       bytes;
            for (size_t i = 0; i + 1 < blob.size(); i += 2)
                bytes += static_cast<char>(std::stoi(blob.substr(i, 2), nullptr, 16));
            ASSERT_TRUE(decodeRecord(bytes, real, error)) << error;
            const std::string planted =
                d.plant(recordScript(real.header, real.inputs, real.endFrame), victim);
            std::string packed = packRecord(planted);
            packed[4] = static_cast<char>(real.format);  // planted in the form the real one has
            sql = "UPDATE games SET record = x'" + hex(packed) + "'";
        }
        ASSERT_TRUE(db.exec(sql)) << sqlite3_errmsg(db.db);
    }
    GameRun run = withArgs(data, {"--watch", "best", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(d.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.trace.empty()) << "something was played";
    EXPECT_EQ(readFile(victim), "the player's own file\n") << "a record wrote a file";
}

INSTANTIATE_TEST_SUITE_P(
    Records, Refused,
    ::testing::Values(
        Damage{"flipped_byte",
               "UPDATE games SET record = substr(record, 1, 20) || x'00' || substr(record, 22)",
               "its record is damaged"},
        Damage{"cut_short", "UPDATE games SET record = substr(record, 1, length(record) - 5)",
               "its record is damaged"},
        Damage{"not_a_record", "UPDATE games SET record = x'00112233'", "damaged: not a skerrow record"},
        Damage{"other_version_row", "UPDATE games SET version = '0.9.0'",
               "recorded by skerrow 0.9.0, this is"},
        Damage{"other_version_inside", "UPDATE games SET record = x'FOREIGN'",
               "recorded by skerrow 0.9.0, this is"},
        // A record that declares 256 MB in fourteen bytes.
        Damage{"huge_length", "UPDATE games SET record = x'534B52430200000000000000107800'",
               "impossible length"},
        Damage{"planted_dump", "", "'at 0.000000 dump ",
               [](const std::string& text, const std::string& victim) {
                   return withFirstInput(text, "at 0.000000 dump " + victim);
               }},
        Damage{"planted_screenshot", "", "no input a recording holds",
               [](const std::string& text, const std::string& victim) {
                   return withFirstInput(text, "at 0.000000 screenshot " + victim);
               }},
        Damage{"endless_quit", "", "no time within the game's length",
               [](const std::string& text, const std::string&) { return withQuit(text, "at 1e300 quit"); }},
        Damage{"unknown_event", "", "wants the type of a focus change",
               [](const std::string& text, const std::string&) {
                   return withFirstInput(text, "at 0.000000 event 20");
               }}),
    [](const auto& tested) { return tested.param.name; });

// ---- the score table -------------------------------------------------------------------------

TEST(Scores, TableAndJsonReadTheHistory) {
    const std::string data = scratch.fresh("scores").string();
    for (const std::string& s : {kIdleGame, kScoringGame, kIdleGame})
        ASSERT_EQ(runIn(data, {"--level", "1"}, s).status, 0);
    // The table shows the player's clock and names its zone (here one without summer time, five
    // and a half hours east of UTC); the JSON keeps the instant.
    RunSpec tableSpec;
    tableSpec.dataDir = data;
    tableSpec.args = {"--scores"};
    tableSpec.env = {"TZ=SKR-05:30"};
    GameRun table = runGame(tableSpec);
    ASSERT_EQ(table.status, 0) << table.err;
    std::istringstream       out(table.out);
    std::vector<std::string> rows;
    for (std::string l; std::getline(out, l);) rows.push_back(l);
    ASSERT_EQ(rows.size(), 6u) << table.out;
    EXPECT_EQ(rows[0].rfind("level  played     best  best on (local time)", 0), 0u) << rows[0];
    std::istringstream level1(rows[1]);
    std::string        level, played, best, day, hour, zone, average, last1, last2, last3;
    level1 >> level >> played >> best >> day >> hour >> zone >> average >> last1 >> last2 >> last3;
    EXPECT_EQ(level + " " + played + " " + best + " " + average, "1 3 400 133");
    EXPECT_EQ(last1 + " " + last2 + " " + last3, "0 400 0");
    EXPECT_EQ(zone, "SKR") << rows[1];
    // Columns line up: every row is as wide as the header up to the last-ten column.
    for (size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i].find(" -  "), rows[2].find(" -  ")) << rows[i];

    GameRun j = withArgs(data, {"--scores", "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    json all = json::parse(j.out);
    ASSERT_EQ(all["levels"].size(), 5u);
    const json& one = all["levels"][0];
    EXPECT_EQ(one["played"], 3);
    EXPECT_EQ(one["best"], 400);
    EXPECT_EQ(one["lastTen"], json::parse("[0,400,0]"));
    EXPECT_EQ(one["games"][1]["best"], true);
    EXPECT_EQ(one["games"][1]["taps"], 4);
    EXPECT_EQ(all["levels"][1]["played"], 0);
    const time_t shifted = one["games"][1]["started"].get<time_t>() + 5 * 3600 + 30 * 60;
    tm           utc{};
    char         expected[32];
    ASSERT_TRUE(gmtime_r(&shifted, &utc));
    strftime(expected, sizeof expected, "%Y-%m-%d %H:%M", &utc);
    EXPECT_EQ(day + " " + hour, expected) << "the best game's start on the player's clock";
}

// A high score that no kept game reached (the game was closed or killed before its board) is the
// level's best all the same, and the table says plainly that there is no record of it.
TEST(Scores, AHighScoreWithoutAKeptGameIsShownAsNotKept) {
    const std::string data = scratch.fresh("scores-unkept").string();
    ASSERT_EQ(runIn(data, {"--level", "1"}, kScoringGame).status, 0);
    {
        Db db(settingsDb(data));
        ASSERT_TRUE(
            db.exec("INSERT OR REPLACE INTO settings VALUES('highscoreL2', 2600), ('highscoreL1', 2000)"));
    }
    GameRun table = withArgs(data, {"--scores"});
    ASSERT_EQ(table.status, 0) << table.err;
    std::istringstream       out(table.out);
    std::vector<std::string> rows;
    for (std::string l; std::getline(out, l);) rows.push_back(l);
    ASSERT_GE(rows.size(), 7u) << table.out;
    EXPECT_NE(rows[1].find("   2000  not kept"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("      0     2600  not kept"), std::string::npos) << rows[2];
    EXPECT_NE(table.out.find("not kept: the high score was reached in a game that ended before its board"),
              std::string::npos)
        << table.out;
    const json levels = json::parse(withArgs(data, {"--scores", "--json"}).out)["levels"];
    EXPECT_EQ(levels[1]["best"], 2600);
    EXPECT_EQ(levels[1]["played"], 0);
    EXPECT_TRUE(levels[1]["bestGame"].is_null());
    EXPECT_TRUE(levels[0]["bestGame"].is_null()) << "no kept game reached 2000";
    EXPECT_EQ(levels[0]["games"][0]["best"], true) << "the best kept game is still marked";
}

// Values in the store that the table cannot show faithfully (crafted, or damaged in a way SQLite
// cannot see) are shown as refused, never wrapped, divided by or printed as "inf"; the JSON parses.
struct Crafted {
    std::string name, sql;
    std::string refused;   // the level 1 field named refused in the JSON
    std::string notShown;  // text that must not appear in the table (a wrapped value)
};
void PrintTo(const Crafted& c, std::ostream* os) { *os << c.name; }

class CraftedScores : public ::testing::TestWithParam<Crafted> {};

TEST_P(CraftedScores, AreRefusedNeverWrapped) {
    const Crafted&    c = GetParam();
    const std::string data = scratch.fresh("crafted").string();
    ASSERT_EQ(runIn(data, {"--level", "1"}, kScoringGame).status, 0);
    {
        Db db(settingsDb(data));
        ASSERT_TRUE(db.exec(c.sql)) << sqlite3_errmsg(db.db);
    }
    const GameRun table = withArgs(data, {"--scores"});
    ASSERT_EQ(table.status, 0) << table.err;
    const GameRun j = withArgs(data, {"--scores", "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    const json all = json::parse(j.out, nullptr, false);
    ASSERT_FALSE(all.is_discarded()) << "not JSON: " << j.out;
    const json& one = all["levels"][0];
    if (!c.refused.empty()) {
        EXPECT_NE(std::find(one["refused"].begin(), one["refused"].end(), c.refused), one["refused"].end())
            << one.dump();
        EXPECT_NE(table.out.find("refused"), std::string::npos) << table.out;
        EXPECT_NE(table.err.find("level 1: "), std::string::npos) << table.err;
        EXPECT_EQ(std::count(table.err.begin(), table.err.end(), '\n'), 1) << table.err;
    }
    if (!c.notShown.empty()) {
        EXPECT_EQ(table.out.find(c.notShown), std::string::npos) << table.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CraftedScores,
    ::testing::Values(
        Crafted{"played_minus_one", "UPDATE games_totals SET played=-1", "totals", ""},
        Crafted{"smallest_sum", "UPDATE games_totals SET played=-1, score_sum=-9223372036854775808", "totals",
                ""},
        Crafted{"played_beyond_a_billion",
                "UPDATE games_totals SET played=1000000000000, score_sum=9223372036854775807", "totals", ""},
        Crafted{"sum_beyond_the_games", "UPDATE games_totals SET score_sum=9223372036854775807", "totals",
                ""},
        Crafted{"played_as_text", "UPDATE games_totals SET played='three'", "totals", ""},
        Crafted{"high_score_of_forty_bits", "UPDATE settings SET value=1099511628076 WHERE key='highscoreL1'",
                "best", "1099511628076"},
        Crafted{"negative_high_score", "UPDATE settings SET value=-5 WHERE key='highscoreL1'", "best", "-5"},
        Crafted{"score_of_forty_bits", "UPDATE games SET score=1099511628076", "games", "1099511628076"},
        Crafted{"infinite_length", "UPDATE games SET seconds=9e999", "games", "inf"},
        Crafted{"length_as_text", "UPDATE games SET seconds='long'", "games", ""},
        Crafted{"start_beyond_any_calendar", "UPDATE games SET started=9223372036854775807", "games", ""},
        Crafted{"version_with_control_bytes", "UPDATE games SET version=char(27) || '[31m\"'", "games", ""},
        Crafted{"another_level", "UPDATE games SET level=9", "", ""}),
    [](const auto& tested) { return tested.param.name; });

// Three games on one level, each better than the last: each in turn is the best, so the history
// keeps exactly one best row at the end, the newest, and each row remembers the best it had to beat.
TEST(History, ImprovingGamesLeaveExactlyOneBestRow) {
    const std::string data = scratch.fresh("improving").string();
    const std::string oneBoat = at(1.5, "tap 182 339") + at(20, "quit");
    const std::string twoBoats = at(1.5, "tap 182 339") + at(1.5, "tap 893 424") + at(20, "quit");
    for (const std::string& s : {oneBoat, twoBoats, kScoringGame})
        ASSERT_EQ(runIn(data, {"--level", "1"}, s).status, 0);
    Db db(settingsDb(data));
    EXPECT_EQ(db.column("SELECT score FROM games WHERE level=1 AND best=1"), std::vector<std::string>{"400"});
    EXPECT_EQ(db.column("SELECT score || '/' || previous_best FROM games ORDER BY id"),
              (std::vector<std::string>{"100/0", "200/100", "400/200"}));
}

// A tap on the very first step of a game (a level started directly, tapped at once) is one of its taps.
TEST(History, ATapOnTheGamesFirstStepIsCounted) {
    const std::string data = scratch.fresh("first-step").string();
    ASSERT_EQ(runIn(data, {"--level", "1"}, at(0, "tap 10 10") + at(1, "tap 10 10") + kIdleGame).status, 0);
    Db db(settingsDb(data));
    EXPECT_EQ(db.column("SELECT taps FROM games"), std::vector<std::string>{"2"});
}

// A reset that lands while a game of that level is played: the game read the old high score (2000)
// and beats nothing it knows of, yet its kept row is the level's best now. The history and the high
// score agree afterwards (400 both), and the next start shows it. In a window, so the reset comes
// in the middle of the game's real time.
TEST(Scores, AResetDuringAGameLeavesTheHistoryAndTheHighScoreAgreeing) {
    const std::string data = scratch.fresh("reset-race").string();
    ASSERT_EQ(runIn(data, {"--level", "1"}, kIdleGame).status, 0);  // makes the store
    Db db(settingsDb(data));
    ASSERT_TRUE(db.exec("INSERT OR REPLACE INTO settings VALUES('highscoreL1', 2000)"));
    RunSpec game;
    game.headless = false;  // a window on SDL's dummy driver keeps real time
    game.dataDir = data;
    game.args = {"--level", "1"};
    game.script = kScoringGame;
    game.env = {"SDL_AUDIODRIVER=dummy"};
    int resetStatus = -1;
    game.meanwhile = [&](pid_t, const std::string& dir) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readFile(dir + "/trace.jsonl").find("\"ev\":\"spawn\"") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        resetStatus = withArgs(data, {"--scores", "--reset", "1", "--yes"}).status;
    };
    const GameRun played = runGame(game);
    ASSERT_EQ(played.status, 0) << played.err;
    ASSERT_EQ(resetStatus, 0);
    ASSERT_EQ(db.one("SELECT max(score) FROM games WHERE level=1"), "400")
        << "the game was not kept after the reset";
    EXPECT_EQ(db.one("SELECT score FROM games WHERE level=1 AND best=1"), "400");
    EXPECT_EQ(db.one("SELECT value FROM settings WHERE key='highscoreL1'"), "400");
    const GameRun next = runIn(data, {"--level", "1", "--seconds", "0.5"}, "");
    bool          shown = false;
    for (const json& label : dumpNodes(next.dump, "label")) shown |= label.value("text", "") == "400";
    EXPECT_TRUE(shown) << "the next start shows the kept best";
}

TEST(Scores, ResetAsksFirstAndForgetsOneLevel) {
    const std::string data = scratch.fresh("reset").string();
    ASSERT_EQ(runIn(data, {"--level", "1"}, kScoringGame).status, 0);
    ASSERT_EQ(runIn(data, {"--level", "2"}, kIdleGame).status, 0);
    Db db(settingsDb(data));
    ASSERT_EQ(db.one("SELECT value FROM settings WHERE key='highscoreL1'"), "400");
    ASSERT_TRUE(db.exec("INSERT OR REPLACE INTO settings VALUES('sound', 0)"));

    GameRun refused = withArgs(data, {"--scores", "--reset", "1"});  // stdin is no terminal here
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("no terminal to ask on; add --yes"), std::string::npos) << refused.err;
    EXPECT_EQ(db.one("SELECT count(*) FROM games"), "2");

    GameRun reset = withArgs(data, {"--scores", "--reset", "1", "--yes"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(db.column("SELECT level FROM games"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(db.one("SELECT count(*) FROM settings WHERE key='highscoreL1'"), "0");
    EXPECT_EQ(db.one("SELECT count(*) FROM games_totals WHERE level=1"), "0");
    EXPECT_EQ(db.one("SELECT count(*) FROM settings WHERE key='sound'"), "1");  // other settings stay
}

// The program on a terminal of its own, answering `answer` to its question; what it printed.
std::string onTerminal(const std::vector<std::string>& args, const std::string& answer, int& status) {
    std::vector<std::string> all = {testing_paths::program()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int   terminal = -1;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string seen;
    char        buf[512];
    bool        answered = false;
    for (int rounds = 0; rounds < 200; ++rounds) {
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(terminal, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
        if (!answered && seen.find("[y/N]") != std::string::npos) {
            (void)!write(terminal, answer.data(), answer.size());
            answered = true;
        }
    }
    close(terminal);
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return seen;
}

TEST(Scores, ResetOnATerminalAsks) {
    const std::string data = scratch.fresh("reset-terminal").string();
    ASSERT_EQ(runIn(data, {"--level", "1"}, kScoringGame).status, 0);
    Db          db(settingsDb(data));
    int         status = -1;
    std::string said = onTerminal({"--scores", "--reset", "1", "--data-dir", data}, "n\n", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find("Forget every game of level 1 and its high score? [y/N]"), std::string::npos) << said;
    EXPECT_NE(said.find("Nothing was changed."), std::string::npos) << said;
    EXPECT_EQ(db.one("SELECT count(*) FROM games"), "1");
    said = onTerminal({"--scores", "--reset", "1", "--data-dir", data}, "y\n", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find("are forgotten"), std::string::npos) << said;
    EXPECT_EQ(db.one("SELECT count(*) FROM games"), "0");
    EXPECT_EQ(db.one("SELECT count(*) FROM settings WHERE key='highscoreL1'"), "0");
}

// ---- the store -------------------------------------------------------------------------------

// A store from before the history: the table is made, and the settings keep their values.
TEST(History, OlderStoreGetsTheTable) {
    const std::string data = scratch.fresh("older").string();
    fs::create_directories(data);
    {
        Db db(settingsDb(data));
        ASSERT_TRUE(
            db.exec("PRAGMA journal_mode=WAL; CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
                    "INSERT INTO settings VALUES('sound', 0), ('highscoreL1', 300), ('highscoreL4', 900)"));
    }
    GameRun run = runIn(data, {"--level", "1"}, kScoringGame);
    ASSERT_EQ(run.status, 0) << run.err;
    Db db(settingsDb(data));
    EXPECT_EQ(db.column("SELECT key || '=' || value FROM settings ORDER BY key"),
              (std::vector<std::string>{"highscoreL1=400", "highscoreL4=900", "sound=0"}));
    EXPECT_EQ(db.one("SELECT score || ' ' || previous_best || ' ' || best FROM games"), "400 300 1");
    EXPECT_EQ(db.one("PRAGMA integrity_check"), "ok");
}

// What only reads the history (--scores, --watch, --submit) leaves an older store as it was: no
// tables of its own are made there, whatever it finds.
TEST(History, ReadersLeaveAnOlderStoreAsItWas) {
    const std::vector<std::vector<std::string>> readers = {
        {"--scores"},
        {"--scores", "--json"},
        {"--watch", "best", "1", "--headless"},
        {"--submit", "best", "1", "--server", "http://127.0.0.1:9", "--name", "tester"},
    };
    for (const auto& args : readers) {
        SCOPED_TRACE(args.front());
        const std::string data = scratch.fresh("older-read").string();
        fs::create_directories(data);
        {
            Db db(settingsDb(data));
            ASSERT_TRUE(
                db.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
                        "INSERT INTO settings VALUES('highscoreL1', 300)"));
        }
        RunSpec spec;
        spec.defaults = false;
        spec.args = args;
        spec.args.insert(spec.args.end(), {"--data-dir", data});
        const GameRun run = runGame(spec);
        EXPECT_NE(run.status, -1) << run.err;
        Db db(settingsDb(data));
        EXPECT_EQ(db.column("SELECT name FROM sqlite_schema WHERE type = 'table'"),
                  std::vector<std::string>{"settings"})
            << run.err;
    }
}

// An empty store as the game makes it at its first start: the history is only ever added to one.
std::string gameStore(const fs::path& dir) {
    const std::string path = (dir / "settings.db").string();
    Db                db(path);
    EXPECT_TRUE(
        db.exec("PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)"));
    return path;
}

GameRow ordinaryRow(int level, int score) {
    GameRow r;
    r.level = level;
    r.score = score;
    r.version = "1.0.0";
    r.record = packRecord("at 1 quit\n");
    return r;
}

TEST(History, KeepsTheBestAndTheLastHundred) {
    const fs::path dir = scratch.fresh("prune");
    HistoryDb      db;
    std::string    error;
    ASSERT_TRUE(db.open(gameStore(dir), error)) << error;
    GameRow best = ordinaryRow(2, 5000);
    best.best = true;
    ASSERT_TRUE(db.add(best, error)) << error;
    for (int i = 0; i < kKeptPerLevel + 5; ++i) {
        GameRow r = ordinaryRow(2, i);
        ASSERT_TRUE(db.add(r, error)) << error;
    }
    GameRow other = ordinaryRow(3, 7);
    ASSERT_TRUE(db.add(other, error)) << error;
    std::vector<GameRow> kept;
    ASSERT_TRUE(db.games(2, kept, error));
    ASSERT_EQ(kept.size(), static_cast<size_t>(kKeptPerLevel + 1));
    EXPECT_EQ(kept.front().score, kKeptPerLevel + 4);  // the newest
    EXPECT_EQ(kept[kKeptPerLevel - 1].score, 5);       // the oldest ordinary one kept
    EXPECT_EQ(kept.back().id, best.id);                // the best, older than all of them
    LevelTotals totals;
    ASSERT_TRUE(db.totals(2, totals, error));
    EXPECT_TRUE(totals.valid);
    EXPECT_EQ(totals.played, kKeptPerLevel + 6);
    GameRow found;
    ASSERT_TRUE(db.best(2, found, error));
    EXPECT_EQ(found.id, best.id);
    // A new best takes over; the old one becomes an ordinary game.
    GameRow better = ordinaryRow(2, 6000);
    better.best = true;
    ASSERT_TRUE(db.add(better, error));
    ASSERT_TRUE(db.best(2, found, error));
    EXPECT_EQ(found.id, better.id);
}

// Best is decided against what is kept when a game is added, whatever high score the game read at
// its start (another copy of the game may have finished a better game meanwhile): each level has
// exactly one best row, the highest kept score, the earliest of equals.
TEST(History, TheBestRowIsTheHighestKeptScoreWhateverEachGameRead) {
    struct Added {
        int level, score, previousBest;  // as the game saw it at its start
        int best;                        // index (into this table) of the level's best row after it
    };
    // clang-format off
    const Added games[] = {
        {1, 400, 0, 0},    // the first game that scored
        {1, 100, 0, 0},    // a second copy read 0 at its start: not best, and the 400 keeps its mark
        {1, 400, 0, 0},    // an equal score: the earlier game stays best
        {1, 0, 400, 0},
        {2, 0, 0, -1},     // a level whose games never scored has no best
        {2, 300, 0, 5},
        {1, 900, 400, 6},  // a better one takes the mark
        {1, 800, 900, 6},
    };
    // clang-format on
    const fs::path       dir = scratch.fresh("best");
    HistoryDb            db;
    std::string          error;
    std::vector<GameRow> rows;
    ASSERT_TRUE(db.open(gameStore(dir), error)) << error;
    for (size_t i = 0; i < std::size(games); ++i) {
        GameRow r = ordinaryRow(games[i].level, games[i].score);
        r.previousBest = games[i].previousBest;
        r.best = games[i].score > games[i].previousBest;  // what the game would have thought
        ASSERT_TRUE(db.add(r, error)) << error;
        rows.push_back(r);
        EXPECT_EQ(r.best, games[i].best == static_cast<int>(i)) << "game " << i;
        Db         check((dir / "settings.db").string());
        const auto marked = check.column(
            "SELECT id FROM games WHERE level=" + std::to_string(games[i].level) + " AND best<>0");
        if (games[i].best < 0) {
            EXPECT_TRUE(marked.empty()) << "game " << i;
        } else {
            EXPECT_EQ(marked, std::vector<std::string>{std::to_string(rows[games[i].best].id)})
                << "after game " << i;
        }
    }
    // A store where something else left two best rows: the next game leaves exactly one.
    Db other((dir / "settings.db").string());
    ASSERT_TRUE(other.exec("UPDATE games SET best=1 WHERE level=1 AND score=100"));
    GameRow again = ordinaryRow(1, 200);
    ASSERT_TRUE(db.add(again, error));
    EXPECT_EQ(other.column("SELECT score FROM games WHERE level=1 AND best<>0"),
              std::vector<std::string>{"900"});
}

// What the writer thread says on stderr while it keeps `game`.
std::string keepAndCapture(const std::string& dbPath, const GameRow& row) {
    ::testing::internal::CaptureStderr();
    {
        GameHistory  history(dbPath);
        FinishedGame g;
        g.row = row;
        g.header.version = "1.0.0";
        g.endFrame = 60;
        history.keep(std::move(g));
    }
    return ::testing::internal::GetCapturedStderr();
}

TEST(History, WithoutADatabaseEachGameIsOnlyPackedAndHandedOver) {
    // The page's way: its world panel takes each record, and no file is looked for or made.
    const fs::path dir = scratch.fresh("packed-only");
    std::string    packed;
    ::testing::internal::CaptureStderr();
    {
        GameHistory history("");
        history.onPacked = [&packed](const GameRow& g, PlayedBy) { packed = g.record; };
        FinishedGame g;
        g.row = ordinaryRow(3, 700);
        g.header.version = "1.0.0";
        g.endFrame = 60;
        history.keep(std::move(g));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(packed.empty());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(History, LockedStoreLosesOnlyTheRow) {
    const std::string path = gameStore(scratch.fresh("locked"));
    ASSERT_EQ(keepAndCapture(path, ordinaryRow(1, 100)), "");
    Db other(path);
    ASSERT_TRUE(
        other.exec("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value);"
                   "INSERT OR REPLACE INTO settings VALUES('highscoreL1', 700)"));
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));  // another program holds the write lock
    const std::string said = keepAndCapture(path, ordinaryRow(1, 700));
    ASSERT_TRUE(other.exec("COMMIT"));
    EXPECT_NE(said.find("could not be kept in the history of " + path + ": database is locked"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    Db db(path);
    EXPECT_EQ(db.column("SELECT score FROM games"), (std::vector<std::string>{"100"}));
    EXPECT_EQ(db.one("SELECT value FROM settings WHERE key='highscoreL1'"), "700");
}

TEST(History, FullDiskLosesOnlyTheRow) {
    if (geteuid() != 0) GTEST_SKIP() << "a tiny file system to fill needs root (mount -t tmpfs)";
    const fs::path dir = scratch.fresh("full");
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    const std::string path = gameStore(dir);
    ASSERT_EQ(keepAndCapture(path, ordinaryRow(1, 100)), "");
    {
        Db db(path);
        ASSERT_TRUE(db.exec(
            "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value);"
            "INSERT OR REPLACE INTO settings VALUES('highscoreL1', 900); PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // Fill the disk, then ask to keep a game whose record cannot fit.
    writeFile((dir / "filler").string(), std::string(200 * 1024, 'x'));
    while (true) {
        FILE* f = fopen((dir / "filler").c_str(), "a");
        if (!f) break;
        const bool full = fwrite(std::string(4096, 'x').data(), 1, 4096, f) < 4096 || fflush(f) != 0;
        fclose(f);
        if (full) break;
    }
    const std::string said = keepAndCapture(path, ordinaryRow(1, 900));
    EXPECT_NE(said.find("could not be kept in the history"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    fs::remove(dir / "filler");
    {
        Db db(path);
        EXPECT_EQ(db.column("SELECT score FROM games"), (std::vector<std::string>{"100"}));
        EXPECT_EQ(db.one("SELECT value FROM settings WHERE key='highscoreL1'"), "900");
        EXPECT_EQ(db.one("PRAGMA integrity_check"), "ok");
    }
    umount(dir.c_str());
}

// Killed in the middle of its history write, again and again, in parallel: the high score and
// every game kept before are always there, the store is whole, and the game being written is kept
// whole or not at all: its row and the level's totals are one transaction, so the played count and
// the score sum always match the kept games.
TEST(History, KillDuringTheWriteLosesNothingEarlier) {
    constexpr int kWorkers = 4, kTrials = 5;
    // Long enough that a kill after the notice and a random wait always lands inside, however busy
    // the machine; only the first, whole game waits it out.
    setenv("SKERROW_TEST_HISTORY_PAUSE_MS", "2000", 1);
    std::atomic<int>         inside{0};
    std::vector<std::string> failures(kWorkers);
    std::vector<fs::path>    dirs;  // made here: the scratch root is not for threads
    for (int w = 0; w < kWorkers; ++w) dirs.push_back(scratch.fresh("kill"));
    auto worker = [&](int w) {
        const fs::path    dir = dirs[static_cast<size_t>(w)];
        const std::string data = (dir / "data").string(), script = (dir / "game.txt").string();
        writeFile(script, kScoringGame);
        const std::vector<std::string> args = {"--headless", "--no-java", "--level",  "1",
                                               "--data-dir", data,        "--script", script};
        std::mt19937                   random(static_cast<unsigned>(w) + 11);
        std::vector<std::string>       kept;  // "id score" of every game kept so far
        for (int trial = 0; trial <= kTrials; ++trial) {
            bool              landed = false;  // the kill came while the transaction was open
            const std::string err = (dir / ("err" + std::to_string(trial))).string();
            pid_t             pid = startGame(args, (dir / "out").string(), err);
            if (trial == 0) {  // the first game is kept whole
                if (waitForExit(pid, 60) != 0) failures[w] += "the first run failed; ";
            } else {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (readFile(err).find("history transaction open") == std::string::npos &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                landed = readFile(err).find("history transaction open") != std::string::npos;
                if (landed) ++inside;
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 250));
                kill(pid, SIGKILL);
                waitForExit(pid, 30);
            }
            Db                       db(settingsDb(data));
            std::vector<std::string> now = db.column("SELECT id || ' ' || score FROM games ORDER BY id");
            if (db.one("PRAGMA integrity_check") != "ok") failures[w] += "damaged store; ";
            if (db.one("SELECT value FROM settings WHERE key='highscoreL1'") != "400")
                failures[w] += "high score lost in trial " + std::to_string(trial) + "; ";
            if (now.size() < kept.size() || !std::equal(kept.begin(), kept.end(), now.begin()) ||
                now.size() > kept.size() + 1)
                failures[w] += "kept games changed in trial " + std::to_string(trial) + "; ";
            // Killed before its COMMIT: nothing of that game, neither its row nor its totals.
            if (landed && now.size() != kept.size())
                failures[w] += "the killed game's row was kept in trial " + std::to_string(trial) + "; ";
            const std::string played = db.one(
                "SELECT coalesce((SELECT played || ' ' || score_sum FROM games_totals WHERE level=1), '0 "
                "0')");
            const std::string games =
                db.one("SELECT count(*) || ' ' || coalesce(sum(score), 0) FROM games WHERE level=1");
            if (played != games)
                failures[w] += "totals (" + played + ") do not match the kept games (" + games +
                               ") in trial " + std::to_string(trial) + "; ";
            kept = now;
        }
        if (kept.empty()) failures[w] += "no game was ever kept; ";
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w) threads.emplace_back(worker, w);
    for (auto& t : threads) t.join();
    unsetenv("SKERROW_TEST_HISTORY_PAUSE_MS");
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(failures[w], "") << "worker " << w;
    EXPECT_EQ(inside.load(), kWorkers * kTrials) << "some kills did not land inside the transaction";
}

}  // namespace
