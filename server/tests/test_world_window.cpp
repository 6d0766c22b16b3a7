// A game played in a real window (a private Xvfb with openbox, clicked with xdotool) goes to the
// world board by itself (--submit-every-game on), is proven and listed at rank 1 (and the window
// says so in its notice), on SQLite and on PostgreSQL; the same game with its score edited in the local
// history is listed with its proven score or refused as a repeat, never with the edited one; a damaged record
// is refused with its reason; --watch world 1 1 replays it step for step as the window played it. Skipped,
// with the reason, where Xvfb, openbox or xdotool is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "proto/record_decoder.h"
#include "server/tests/harness.h"
#include "tests/build_paths.h"
#include "tests/enum_names.h"
#include "tests/game_run.h"
#include "tests/x_desktop.h"

namespace server_test {
namespace {

using json = nlohmann::json;
using testing_game::fileLines;
using testing_game::onPath;
using testing_game::waitFor;

json topOf(const ServerProcess& s) {
    const json j = json::parse(get(s, "/v1/levels/1/top").body, nullptr, false);
    return j.is_object() && j.contains("games") ? j["games"] : json::array();
}

void setScore(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_busy_timeout(h, 5000);
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

TEST(WorldWindow, WindowGameIsProvenListedAndWatched) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (apt-get install xvfb openbox xdotool)";
    if (!PgCluster::shared().up()) GTEST_SKIP() << PgCluster::shared().why();
    Folder        f;
    ServerProcess lite({"--db", "sqlite:" + f.path + "/world.db", "--workers", "1"});
    ServerProcess pg({"--db", PgCluster::shared().freshDatabase(), "--workers", "1"});
    ASSERT_TRUE(lite.started() && pg.started()) << lite.errors() << pg.errors();
    const std::string data = f.path + "/data", db = data + "/settings.db", trace = f.path + "/window.jsonl";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    const ProgramRun opt =
        skerrow({"--server", lite.url(), "--name", "Ivy", "--submit-every-game", "on", "--data-dir", data});
    ASSERT_EQ(opt.status, 0) << opt.err;

    // The game, in a window, clicked as a player would; then left to crash.
    testing_game::PrivateDesktop desk(f.path);
    ASSERT_TRUE(desk.ok()) << testing_game::readFile(f.path + "/xvfb.log");
    std::vector<std::string> env = desk.env();
    env.insert(env.end(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    const pid_t game = testing_game::spawnLogged(
        {testing_paths::program(), "--no-java", "--level", "1", "--data-dir", data, "--trace", trace}, env,
        f.path + "/game.log");
    ASSERT_GT(game, 0);
    std::string window;
    ASSERT_TRUE(waitFor([&] { return !(window = desk.gameWindow()).empty(); }, 15))
        << testing_game::readFile(f.path + "/game.log");
    auto click = [&](const char* x, const char* y) { desk.click(window, x, y); };
    ASSERT_TRUE(waitFor(
        [&] {
            window = desk.gameWindow();
            click("182", "339");
            return waitFor(
                [&] { return testing_game::readFile(trace).find("\"ev\":\"touch\"") != std::string::npos; },
                0.2);
        },
        30))
        << "the window never got a click";
    for (const auto& [x, y] : {std::pair{"893", "424"}, {"557", "192"}, {"467", "545"}}) {
        // Each click waits until the game has its touch, so none is lost to a slow frame.
        const size_t before = testing_game::touchesBegun(trace);
        click(x, y);
        EXPECT_TRUE(waitFor([&] { return testing_game::touchesBegun(trace) > before; }, 30))
            << "the click at " << x << "," << y << " was lost";
    }
    ASSERT_TRUE(waitFor([&] { return sqliteOne(db, "SELECT count(*) FROM games") == "1"; }, 40))
        << "nothing kept";
    // Sent by itself: proven and at rank 1 on the board of the remembered server.
    EXPECT_TRUE(waitFor([&] { return topOf(lite).size() == 1; }, 60)) << lite.errors();
    // The window says so over the game, once the replay has settled it.
    const std::string proven =
        "Proven: " + sqliteOne(db, "SELECT score FROM games WHERE id=1") + " points, world rank 1";
    EXPECT_TRUE(waitFor(
        [&] { return testing_game::readFile(trace).find("\"text\":\"" + proven) != std::string::npos; }, 30))
        << proven;
    kill(game, SIGTERM);
    EXPECT_EQ(testing_game::waitForExit(game, 20), 0) << testing_game::readFile(f.path + "/game.log");

    std::string record, error;
    ASSERT_TRUE(keptRecord(data, 1, record));
    KeptRecord kept;
    ASSERT_TRUE(decodeRecord(record, kept, error)) << error;
    EXPECT_EQ(kept.header.playedBy, PlayedBy::Player);
    const std::string score = sqliteOne(db, "SELECT score FROM games WHERE id=1");
    const json        listed = topOf(lite);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["rank"], 1);
    EXPECT_EQ(listed[0]["name"], "Ivy");
    EXPECT_EQ(std::to_string(listed[0]["score"].get<long long>()), score);

    // PostgreSQL: the same game sent by hand with its score edited in the local history.
    setScore(db, "UPDATE games SET score = score + 50000 WHERE id = 1");
    const ProgramRun sent = skerrow({"--server", pg.url(), "--submit", "1", "--data-dir", data});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_NE(sent.out.find(", " + score + " points (the local history said"), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("rank 1"), std::string::npos) << sent.out;
    EXPECT_EQ(std::to_string(topOf(pg)[0]["score"].get<long long>()), score);
    // SQLite has it already: the edited copy is refused as a repeat, the board keeps the proven score.
    const ProgramRun again = skerrow({"--server", lite.url(), "--submit", "1", "--data-dir", data});
    EXPECT_NE(again.err.find("sent before"), std::string::npos) << again.err;
    EXPECT_EQ(std::to_string(topOf(lite)[0]["score"].get<long long>()), score);

    // Watched from each world board: the window's game, step for step up to its board.
    const std::vector<std::string> original = fileLines(trace);
    for (const ServerProcess* s : {&lite, &pg}) {
        const std::string watchedTrace = f.path + "/watched.jsonl";
        const ProgramRun  watched = skerrow({"--headless", "--no-java", "--server", s->url(), "--watch",
                                             "world", "1", "1", "--data-dir", data, "--trace", watchedTrace});
        ASSERT_EQ(watched.status, 0) << watched.err;
        const std::vector<std::string> replayed = fileLines(watchedTrace);
        ASSERT_FALSE(replayed.empty());
        ASSERT_LE(replayed.size(), original.size());
        EXPECT_EQ(replayed, std::vector<std::string>(original.begin(),
                                                     original.begin() + static_cast<long>(replayed.size())));
    }

    // The record damaged in the local history: refused with its reason, nothing listed.
    setScore(db,
             "UPDATE games SET record = substr(record, 1, 20) || x'00' || substr(record, 22) WHERE id = 1");
    Folder           other;
    ServerProcess    fresh({"--db", "sqlite:" + other.path + "/world.db", "--workers", "1"});
    const ProgramRun damaged = skerrow({"--server", fresh.url(), "--submit", "1", "--data-dir", data});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("the record is damaged"), std::string::npos) << damaged.err;
    EXPECT_TRUE(topOf(fresh).empty());
}

}  // namespace
}  // namespace server_test
