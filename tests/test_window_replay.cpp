// A game played in a real window (a private Xvfb server with openbox, clicked with xdotool) and
// left to crash is kept in the history, shows in --scores, and watched headless gives the same
// trace up to its board: the same spawns, taps, score and crash step. Skipped, with the reason,
// where Xvfb, openbox or xdotool is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

extern char** environ;

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

ScratchRoot& scratch = addScratchRoot("skerrow-window-replay-", "window replay files");

bool onPath(const std::string& tool) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t      end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Starts a program (searched on PATH) with the given environment; its output goes to logPath.
// fd3: a descriptor the child gets as its descriptor 3 (-1: none).
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& logPath, int fd3 = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    std::vector<char*>       argv, envp;
    std::vector<std::string> a = args, e = env;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a tool to its end and gives its output.
std::string output(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const fs::path& dir) {
    const std::string log = (dir / "tool.out").string();
    fs::remove(log);
    pid_t pid = spawn(args, env, log);
    if (pid > 0) waitForExit(pid, 20);
    return readFile(log);
}

// The program's window: the newest one called Skerrow (SDL may make and drop one before it).
std::string skerrowWindow(const std::vector<std::string>& env, const fs::path& dir) {
    const std::string  found = output({"xdotool", "search", "--name", "^Skerrow$"}, env, dir);
    std::string        last;
    std::istringstream lines(found);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty() && l.find_first_not_of("0123456789") == std::string::npos) last = l;
    return last;
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A private X server with a window manager; stopped when this goes away.
class Desktop {
public:
    explicit Desktop(const fs::path& dir) {
        int fds[2];
        if (pipe(fds) != 0) return;
        xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"},
                      environ_(), (dir / "xvfb.log").string(), fds[1]);
        close(fds[1]);
        char        buf[32] = {};
        std::string number;
        for (ssize_t n; number.find('\n') == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;)
            number.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number.substr(0, number.find('\n'));
        env_ = environ_();
        env_.push_back("DISPLAY=" + display_);
        openbox_ = spawn({"openbox"}, env_, (dir / "openbox.log").string());
        // The window manager is up once it says so on the root window (a window mapped before
        // that is placed and focused by no one).
        if (onPath("wmctrl"))
            waitFor(
                [&] {
                    return output({"wmctrl", "-m"}, env_, dir).find("Openbox") != std::string::npos;
                },
                30);
    }
    ~Desktop() {
        for (pid_t p : {openbox_, xvfb_})
            if (p > 0) {
                kill(p, SIGTERM);
                waitForExit(p, 10);
            }
    }
    bool                            ok() const { return !display_.empty() && openbox_ > 0; }
    const std::vector<std::string>& env() const { return env_; }

private:
    static std::vector<std::string> environ_() {
        std::vector<std::string> e;
        for (char** p = environ; *p; ++p)
            if (strncmp(*p, "DISPLAY=", 8) != 0 && strncmp(*p, "SDL_", 4) != 0) e.push_back(*p);
        return e;
    }
    pid_t                    xvfb_ = -1, openbox_ = -1;
    std::string              display_;
    std::vector<std::string> env_;
};

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream       in(readFile(path));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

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
    Desktop        desktop(dir);
    ASSERT_TRUE(desktop.ok()) << readFile((dir / "xvfb.log").string());
    std::vector<std::string> env = desktop.env();
    env.insert(env.end(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});

    const std::string data = (dir / "data").string(), trace = (dir / "window.jsonl").string();
    pid_t game = spawn({SKERROW_BIN, "--no-java", "--level", "1", "--data-dir", data, "--trace", trace}, env,
                       (dir / "game.log").string());
    ASSERT_GT(game, 0);
    std::string window;
    waitFor([&] { return !(window = skerrowWindow(env, dir)).empty(); }, 15);
    ASSERT_FALSE(window.empty()) << readFile((dir / "game.log").string());

    // A few taps across the harbour while the boats come in, then the level is left to crash.
    // Clicks before the window is mapped and read are lost: the first is repeated until the game
    // has it.
    auto click = [&](const std::string& x, const std::string& y) {
        output({"xdotool", "mousemove", "--window", window, x, y, "click", "1"}, env, dir);
    };
    EXPECT_TRUE(waitFor(
        [&] {
            window = skerrowWindow(env, dir);
            click("182", "339");
            return waitFor([&] { return readFile(trace).find("\"ev\":\"touch\"") != std::string::npos; },
                           0.2);
        },
        30))
        << "the window never got a click; window " << window << ": "
        << output({"xdotool", "getwindowgeometry", window}, env, dir)
        << output({"xdotool", "getmouselocation"}, env, dir)
        << output({"xdotool", "search", "--name", "Skerrow"}, env, dir)
        << output({"xdotool", "mousemove", "--window", window, "182", "339", "click", "1"}, env, dir);
    // Each click waits until the game has its touch, so none is lost to a slow frame.
    auto touches = [&] {
        size_t n = 0;
        for (const std::string& l : lines(trace)) n += l.find("\"phase\":\"began\"") != std::string::npos;
        return n;
    };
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

    const std::vector<std::string> original = lines(trace);
    size_t                         taps = 0;
    for (const std::string& l : original) taps += l.find("\"phase\":\"began\"") != std::string::npos;
    EXPECT_GE(taps, 1u) << "the window did not get the clicks";
    const std::string id = sqlOne(db, "SELECT id FROM games");
    EXPECT_EQ(sqlOne(db, "SELECT taps FROM games"), std::to_string(taps));

    RunSpec watch;
    watch.dataDir = data;
    watch.args = {"--watch", id};
    GameRun watched = runGame(watch);
    ASSERT_EQ(watched.status, 0) << watched.err;
    const std::vector<std::string> replayed = lines(watched.file("trace.jsonl"));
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
    pid_t viewer = spawn({SKERROW_BIN, "--watch", id, "--data-dir", data, "--trace", windowTrace}, env,
                         (dir / "viewer.log").string());
    ASSERT_GT(viewer, 0);
    std::string view;
    waitFor([&] { return !(view = skerrowWindow(env, dir)).empty(); }, 15);
    ASSERT_FALSE(view.empty()) << readFile((dir / "viewer.log").string());
    // Keys sent before the program reads its window are lost, so the speed keys (harmless if lost)
    // wait for the game to be under way; Escape is sent until the program has gone.
    EXPECT_TRUE(
        waitFor([&] { return readFile(windowTrace).find("\"ev\":\"spawn\"") != std::string::npos; }, 30));
    view = skerrowWindow(env, dir);
    for (const char* key : {"Right", "plus"}) {
        output({"xdotool", "key", "--window", view, key}, env, dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(waitFor([&] { return readFile(windowTrace).find("iPad/bg.mp3") != std::string::npos; }, 60));
    for (int tries = 0; tries < 60 && !(view = skerrowWindow(env, dir)).empty(); ++tries) {
        output({"xdotool", "key", "--window", view, "Escape"}, env, dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(waitForExit(viewer, 20), 0) << readFile((dir / "viewer.log").string());
    EXPECT_EQ(lines(windowTrace), replayed);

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
