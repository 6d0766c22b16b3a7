// A game played in a real window (a private Xvfb server with openbox, clicked with xdotool) and
// left to crash is kept in the history, shows in --scores, and watched headless gives the same
// trace up to its board: the same spawns, taps, score and crash step. Skipped, with the reason,
// where Xvfb, openbox or xdotool is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/build_paths.h"
#include "tests/test_support.h"
#include "tests/x_desktop.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

ScratchRoot& scratch = addScratchRoot("skerrow-window-replay-", "window replay files");

std::string sqlOne(const std::string& db, const std::string& sql) {
    sqlite3*    h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(h, 1000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            if (const unsigned char* t = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(t);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

TEST(WindowReplay, WindowedGameWatchedHeadlessIsTheSameGame) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (apt-get install xvfb openbox xdotool)";
    const fs::path dir = scratch.fresh("window");
    PrivateDesktop desktop(dir);
    ASSERT_TRUE(desktop.ok()) << readFile((dir / "xvfb.log").string());
    std::vector<std::string> env = desktop.env();
    env.insert(env.end(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});

    const std::string data = (dir / "data").string(), trace = (dir / "window.jsonl").string();
    pid_t             game = spawnLogged(
                    {testing_paths::program(), "--no-java", "--level", "1", "--data-dir", data, "--trace", trace}, env,
                    (dir / "game.log").string());
    ASSERT_GT(game, 0);
    std::string window;
    waitFor([&] { return !(window = desktop.gameWindow()).empty(); }, 15);
    ASSERT_FALSE(window.empty()) << readFile((dir / "game.log").string());

    // A few taps across the harbour while the boats come in, then the level is left to crash.
    // Clicks before the window is mapped and read are lost: the first is repeated until the game
    // has it.
    auto click = [&](const std::string& x, const std::string& y) { desktop.click(window, x, y); };
    EXPECT_TRUE(waitFor(
        [&] {
            window = desktop.gameWindow();
            click("182", "339");
            return waitFor([&] { return readFile(trace).find("\"ev\":\"touch\"") != std::string::npos; },
                           0.2);
        },
        30))
        << "the window never got a click; window " << window << ": "
        << desktop.tool({"xdotool", "getwindowgeometry", window})
        << desktop.tool({"xdotool", "getmouselocation"})
        << desktop.tool({"xdotool", "search", "--name", "Skerrow"})
        << desktop.tool({"xdotool", "mousemove", "--window", window, "182", "339", "click", "1"});
    // Each click waits until the game has its touch, so none is lost to a slow frame.
    auto touches = [&] { return touchesBegun(trace); };
    for (const char* at : {"893 424", "557 192", "467 545", "512 384"}) {
        const size_t before = touches();
        click(std::string(at, strchr(at, ' ')), strchr(at, ' ') + 1);
        EXPECT_TRUE(waitFor([&] { return touches() > before; }, 30)) << "the click at " << at << " was lost";
    }
    const std::string db = data + "/settings.db";
    EXPECT_TRUE(waitFor([&] { return readFile(trace).find("iPad/bg.mp3") != std::string::npos; }, 30))
        << "no board in the window";
    EXPECT_TRUE(waitFor([&] { return sqlOne(db, "SELECT count(*) FROM games") == "1"; }, 10))
        << "nothing kept";
    kill(game, SIGTERM);
    EXPECT_EQ(waitForExit(game, 20), 0) << readFile((dir / "game.log").string());

    const std::vector<std::string> original = fileLines(trace);
    const size_t                   taps = touchesBegun(trace);
    EXPECT_GE(taps, 1u) << "the window did not get the clicks";
    const std::string id = sqlOne(db, "SELECT id FROM games");
    EXPECT_EQ(sqlOne(db, "SELECT taps FROM games"), std::to_string(taps));

    RunSpec watch;
    watch.dataDir = data;
    watch.args = {"--watch", id};
    GameRun watched = runGame(watch);
    ASSERT_EQ(watched.status, 0) << watched.err;
    const std::vector<std::string> replayed = fileLines(watched.file("trace.jsonl"));
    ASSERT_FALSE(replayed.empty());
    // The same lines as the window's, step for step, up to and with the board's step.
    ASSERT_LE(replayed.size(), original.size());
    EXPECT_EQ(replayed, std::vector<std::string>(original.begin(),
                                                 original.begin() + static_cast<long>(replayed.size())));
    EXPECT_NE(replayed.back().find("\"t\":"), std::string::npos);
    size_t spawns = 0, crash = 0, board = 0;
    for (const std::string& l : replayed) {
        spawns += l.find("\"ev\":\"spawn\"") != std::string::npos;
        crash += l.find("iPad/carsh.mp3") != std::string::npos;
        board += l.find("iPad/bg.mp3") != std::string::npos;
    }
    EXPECT_GE(spawns, 4u);
    EXPECT_GE(crash, 1u);
    EXPECT_EQ(board, 1u);

    // Watched in a window: sped up to 4x, held on its board, left with Escape.
    const std::string windowTrace = (dir / "watched-window.jsonl").string();
    pid_t             viewer =
        spawnLogged({testing_paths::program(), "--watch", id, "--data-dir", data, "--trace", windowTrace},
                    env, (dir / "viewer.log").string());
    ASSERT_GT(viewer, 0);
    std::string view;
    waitFor([&] { return !(view = desktop.gameWindow()).empty(); }, 15);
    ASSERT_FALSE(view.empty()) << readFile((dir / "viewer.log").string());
    // Keys sent before the program reads its window are lost, so the speed keys (harmless if lost)
    // wait for the game to be under way; Escape is sent until the program has gone.
    EXPECT_TRUE(
        waitFor([&] { return readFile(windowTrace).find("\"ev\":\"spawn\"") != std::string::npos; }, 30));
    view = desktop.gameWindow();
    for (const char* key : {"Right", "plus"}) {
        desktop.tool({"xdotool", "key", "--window", view, key});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(waitFor([&] { return readFile(windowTrace).find("iPad/bg.mp3") != std::string::npos; }, 60));
    for (int tries = 0; tries < 60 && !(view = desktop.gameWindow()).empty(); ++tries) {
        desktop.tool({"xdotool", "key", "--window", view, "Escape"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(waitForExit(viewer, 20), 0) << readFile((dir / "viewer.log").string());
    EXPECT_EQ(fileLines(windowTrace), replayed);

    RunSpec scores;
    scores.dataDir = data;
    scores.args = {"--scores"};
    GameRun table = runGame(scores);
    EXPECT_EQ(table.status, 0);
    std::istringstream rows(table.out);
    std::string        header, level, played, best;
    std::getline(rows, header);
    rows >> level >> played >> best;
    EXPECT_EQ(level + " " + played + " " + best, "1 1 " + sqlOne(db, "SELECT score FROM games")) << table.out;
}

}  // namespace
