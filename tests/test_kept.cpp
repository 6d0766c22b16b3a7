// What a player keeps, end to end on the real program: two real copies of the game on one data
// folder never lower a high score or take the best mark from a better game; a real sqlite3 holding
// the store's lock costs no frame and a bounded exit; --scores and --watch on read-only and full
// disks, fresh folders and another program's database create and change nothing; the data folder
// follows the base-directory rules (a relative XDG_DATA_HOME ignored, folders 0700, a default
// folder that cannot be made still plays, a FIFO at settings.db refused without hanging).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/build_paths.h"
#include "tests/scratch_mount.h"
#include "tests/sqlite_lock_holder.h"
#include "tests/test_support.h"

using namespace testing_game;
namespace fs = std::filesystem;

namespace {

ScratchRoot& scratch = addScratchRoot("skerrow-kept-", "kept-data test files");

// Level 1 with four boats sent off before a crash: 400 points, the board at about 6.3 s.
const std::string kFourHundred = at(1.5, "tap 182 339") + at(1.5, "tap 893 424") + at(2.2, "tap 557 192") +
                                 at(2.2, "tap 467 545") + at(9, "quit");
// One boat sent off: 100 points, then the crash and the board.
const std::string kOneHundred = at(1.5, "tap 182 339") + at(12, "quit");

std::vector<std::string> column(const std::string& db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3*                 h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                out.push_back(t ? t : "NULL");
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

bool exec(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    const bool ok = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(h);
    return ok;
}

// Every name under dir with its size, so that "nothing changed" can be compared.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code       ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         ++it) {
        const auto size = it->is_regular_file(ec) ? std::to_string(it->file_size(ec)) : "-";
        out.insert(fs::relative(it->path(), dir).string() + " " + size);
    }
    return out;
}

GameRun inFolder(const std::string& data, std::vector<std::string> args) {
    RunSpec spec;
    spec.dataDir = data;
    spec.args = std::move(args);
    return runGame(spec);
}

// The high-score values a trace stored for level 1.
std::vector<long long> storedScores(const std::string& traceText) {
    std::vector<long long> out;
    std::istringstream     in(traceText);
    for (std::string line; std::getline(in, line);) {
        const json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.value("ev", "") == "store" && j.value("key", "") == "highscoreL1")
            out.push_back(j["value"].get<long long>());
    }
    return out;
}

// ---- two copies on one folder --------------------------------------------------------------------

// Copy B reads the high score (0) at its level's set-up and is held there; copy A plays a 400 game
// to its board; B then scores 100. B's store line is as always, but the file keeps 400, and the
// history keeps A's game as the best: B's game, which read 0, does not take the mark.
TEST(TwoCopies, ACopyThatReadAnOlderHighScoreNeverLowersItNorTakesTheBestMark) {
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 5) << "copy B could never be held before it scored";
        const fs::path    dir = scratch.fresh("two-copies");
        const std::string data = (dir / "data").string(), traceB = (dir / "b.jsonl").string();
        fs::create_directories(data);
        writeFile((dir / "b.txt").string(), kOneHundred);
        const pid_t b = startGame({"--headless", "--no-java", "--level", "1", "--data-dir", data, "--script",
                                   (dir / "b.txt").string(), "--trace", traceB},
                                  (dir / "b.out").string(), (dir / "b.err").string());
        ASSERT_GT(b, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readFile(traceB).find("\"name\":\"level1\"") == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(b, SIGSTOP);
        if (readFile(traceB).find("\"ev\":\"store\"") != std::string::npos) {  // too late: B scored
            kill(b, SIGCONT);
            waitForExit(b, 60);
            continue;
        }
        writeFile((dir / "a.txt").string(), kFourHundred);
        const GameRun first = inFolder(data, {"--level", "1", "--script", (dir / "a.txt").string()});
        kill(b, SIGCONT);
        ASSERT_EQ(first.status, 0) << first.err;
        ASSERT_EQ(waitForExit(b, 60), 0) << readFile((dir / "b.err").string());
        EXPECT_EQ(storedScores(readFile(traceB)), std::vector<long long>{100}) << "B stores as it always did";
        const std::string db = data + "/settings.db";
        EXPECT_EQ(column(db, "SELECT value FROM settings WHERE key='highscoreL1'"),
                  std::vector<std::string>{"400"});
        // (B's previous_best says what B's tracker read as its level came on stage, before or
        // after B was held: either way B's game does not take the mark.)
        EXPECT_EQ(column(db, "SELECT score || ' ' || best FROM games ORDER BY id"),
                  (std::vector<std::string>{"400 1", "100 0"}));
        break;
    }
}

// Two bots on one folder at the same time, their writes interleaved (each locks the file in turn,
// now and then finding it taken): the file ends with the highest score either of them stored.
TEST(TwoCopies, TwoBotsAtOnceLeaveTheHighestScoreEitherStored) {
    for (int trial = 0; trial < 3; ++trial) {
        const fs::path    dir = scratch.fresh("two-bots");
        const std::string data = (dir / "data").string();
        fs::create_directories(data);
        std::vector<pid_t> bots;
        for (int n = 0; n < 2; ++n) {
            const std::string name = std::to_string(n);
            bots.push_back(startGame({"--headless", "--no-java", "--autoplay", "--level", "1", "--seconds",
                                      std::to_string(300 + 200 * n + 100 * trial), "--data-dir", data,
                                      "--trace", (dir / (name + ".jsonl")).string()},
                                     (dir / (name + ".out")).string(), (dir / (name + ".err")).string()));
        }
        long long highest = 0;
        for (int n = 0; n < 2; ++n) {
            const std::string name = std::to_string(n);
            EXPECT_EQ(waitForExit(bots[static_cast<size_t>(n)], 120), 0)
                << readFile((dir / (name + ".err")).string());
            for (long long v : storedScores(readFile((dir / (name + ".jsonl")).string())))
                highest = std::max(highest, v);
        }
        const std::string db = data + "/settings.db";
        ASSERT_GT(highest, 0);
        EXPECT_EQ(column(db, "SELECT value FROM settings WHERE key='highscoreL1'"),
                  std::vector<std::string>{std::to_string(highest)})
            << "trial " << trial;
        EXPECT_EQ(column(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
}

// ---- a lock held by another program ----------------------------------------------------------------

// Another program holds the lock through a whole scoring game: the game plays as ever (its store
// lines are the same), no write waits for the lock, and the end comes within its bound with one
// line for the high score and one for the game that could not be written.
TEST(LockedStore, AGameUnderAnotherProgramsLockPlaysOnAndEndsOnTime) {
    const fs::path    dir = scratch.fresh("locked");
    const std::string data = (dir / "data").string(), db = data + "/settings.db";
    ASSERT_EQ(inFolder(data, {"--level", "1", "--frames", "5"}).status, 0);  // the folder's store
    GameRun free;
    {
        RunSpec spec;
        spec.args = {"--level", "1"};
        spec.script = kFourHundred;
        free = runGame(spec);  // the same game on a store nobody holds
    }
    ASSERT_EQ(free.status, 0) << free.err;
    LockHolder lock(db);
    ASSERT_FALSE(exec(db, "BEGIN IMMEDIATE; COMMIT")) << "sqlite3 does not hold the lock";
    RunSpec spec;
    spec.dataDir = data;
    spec.args = {"--level", "1"};
    spec.script = kFourHundred;
    const auto    start = std::chrono::steady_clock::now();
    const GameRun run = runGame(spec);
    const double  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("a 9 s game under another program's lock ran in %.2f s (it used to wait 2 s per score)\n",
           seconds);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.events("store").size(), free.events("store").size());
    EXPECT_LT(seconds, 6.0) << "four score writes used to take 8 s";
    EXPECT_NE(run.err.find("could not be written before the end; not saved: highscoreL1 400"),
              std::string::npos)
        << run.err;
    // During the run (after a second's try) or at its end: one line for the game either way.
    const bool saidDuring =
        run.err.find("game (score 400) was not kept in the history: database is locked") != std::string::npos;
    const bool saidAtEnd =
        run.err.find("1 finished game (level 1: 1) could not be kept in the history") != std::string::npos;
    EXPECT_TRUE(saidDuring != saidAtEnd) << run.err;
}

// ---- no frame syncs the disk --------------------------------------------------------------------

// How often the game's own thread (the process's first) syncs a file during a bot game of `seconds`
// on level 5, seen by strace; -1 when strace cannot be run.
int gameThreadSyncs(double seconds) {
    TempDir           dir;
    const std::string log = dir.file("syscalls.txt");
    RunSpec           spec;
    spec.defaults = false;
    spec.program = "/usr/bin/strace";
    spec.args = {"-f",
                 "-qq",
                 "-e",
                 "trace=execve,fsync,fdatasync",
                 "-o",
                 log,
                 testing_paths::program(),
                 "--headless",
                 "--no-java",
                 "--autoplay",
                 "--level",
                 "5",
                 "--seconds",
                 std::to_string(seconds),
                 "--data-dir",
                 dir.file("data")};
    const GameRun run = runGame(spec);
    if (run.status != 0) return -1;
    std::istringstream in(readFile(log));
    std::string        game;  // the pid that ran the program: its main thread
    int                syncs = 0;
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (line.find("execve(\"" + std::string(testing_paths::program()) + "\"") != std::string::npos)
            game = pid;
        if (pid == game && line.find("sync(") != std::string::npos) ++syncs;
    }
    return game.empty() ? -1 : syncs;
}

// A long game writes its high score thousands of times; the log those writes go to is taken into
// the file (a sync of the disk) on the history's thread, never the game's: the game's thread syncs
// as often in fifteen minutes of play as in one (its start and its end).
TEST(NoFrameWaits, TheGameThreadSyncsNoMoreInALongGameThanInAShortOne) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    const int shortGame = gameThreadSyncs(60), longGame = gameThreadSyncs(900);
    ASSERT_GE(shortGame, 0) << "strace could not follow the program";
    printf("syncs on the game's thread: %d in a minute of play, %d in fifteen\n", shortGame, longGame);
    EXPECT_EQ(longGame, shortGame);
}

// ---- readers write nothing ----------------------------------------------------------------------

// A folder with one kept 400 game.
std::string folderWithAGame(const fs::path& dir) {
    const std::string data = (dir / "data").string();
    RunSpec           spec;
    spec.dataDir = data;
    spec.args = {"--level", "1"};
    spec.script = kFourHundred;
    EXPECT_EQ(runGame(spec).status, 0);
    return data;
}

void expectTheReadersWork(const std::string& data, const char* disk) {
    SCOPED_TRACE(disk);
    const std::set<std::string> before = listing(data);
    const GameRun               scores = inFolder(data, {"--scores", "--json"});
    ASSERT_EQ(scores.status, 0) << scores.err;
    const json levels = json::parse(scores.out)["levels"];
    EXPECT_EQ(levels[0]["best"], 400);
    EXPECT_EQ(levels[0]["played"], 1);
    const GameRun watched = inFolder(data, {"--watch", "best", "1"});
    EXPECT_EQ(watched.status, 0) << watched.err;
    EXPECT_FALSE(watched.events("spawn").empty());
    EXPECT_EQ(listing(data), before) << "a reader made or changed a file";
}

TEST(Readers, WorkOnReadOnlyAndFullDisksAndMakeNothing) {
    const fs::path dir = scratch.fresh("readers");
    const fs::path data = dir / "data";
    fs::create_directories(data);
    ScratchMount disk;
    if (!disk.mount(data.string(), 1024)) GTEST_SKIP() << disk.why();
    folderWithAGame(dir);
    expectTheReadersWork(data.string(), "a folder as the game left it");
    ASSERT_TRUE(disk.fill());
    expectTheReadersWork(data.string(), "a full disk");
    disk.empty();
    ASSERT_TRUE(disk.makeReadOnly());
    expectTheReadersWork(data.string(), "a read-only disk");
}

TEST(Readers, AFreshFolderIsLeftAsItWasAndTheFirstGameKeepsItsFile) {
    const fs::path    dir = scratch.fresh("fresh");
    const std::string data = (dir / "data").string();
    const GameRun     scores = inFolder(data, {"--scores"});
    EXPECT_EQ(scores.status, 0) << scores.err;
    EXPECT_NE(scores.out.find("level  played"), std::string::npos) << scores.out;
    EXPECT_FALSE(fs::exists(data)) << "--scores made the data folder";
    const GameRun watched = inFolder(data, {"--watch", "best", "1"});
    EXPECT_EQ(watched.status, 1);
    EXPECT_NE(watched.err.find("no such game is kept"), std::string::npos) << watched.err;
    EXPECT_FALSE(fs::exists(data)) << "--watch made the data folder";
    // A folder that exists but holds no store: still nothing made, and the first game's file is its own.
    fs::create_directories(data);
    ASSERT_EQ(inFolder(data, {"--scores"}).status, 0);
    EXPECT_TRUE(fs::is_empty(data));
    folderWithAGame(dir);
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
}

// Another program's database where the game's would be: read (as an empty history), never changed,
// and never switched to WAL; the history writer refuses it too.
TEST(Readers, AnotherProgramsDatabaseIsNeverWritten) {
    const fs::path    dir = scratch.fresh("foreign");
    const std::string data = (dir / "data").string(), db = data + "/settings.db";
    fs::create_directories(data);
    ASSERT_TRUE(
        exec(db, "CREATE TABLE contacts(name TEXT, phone TEXT); INSERT INTO contacts VALUES('a', '1')"));
    const std::string           bytes = readFile(db);
    const std::set<std::string> before = listing(data);
    EXPECT_EQ(inFolder(data, {"--scores"}).status, 0);
    EXPECT_EQ(inFolder(data, {"--watch", "best", "1"}).status, 1);
    EXPECT_TRUE(readFile(db) == bytes);
    EXPECT_EQ(listing(data), before);
    EXPECT_EQ(column(db, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
}

// ---- the data folder ----------------------------------------------------------------------------

// A windowed run (SDL's dummy video: no display needed) uses the player's own folder.
GameRun asPlayer(const std::vector<std::string>& env, std::vector<std::string> args = {"--frames", "3"}) {
    RunSpec spec;
    spec.defaults = false;
    spec.args = {"--no-java", "--trace", "trace.jsonl"};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.env = env;
    return runGame(spec);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(DataFolder, ARelativeXdgDataHomeIsIgnoredAndNewFoldersArePrivate) {
    TempDir       home;
    const GameRun run = asPlayer({"HOME=" + home.path(), "XDG_DATA_HOME=relative/data"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(run.exists("relative")) << "a relative XDG_DATA_HOME was used";
    const fs::path folder = fs::path(home.path()) / ".local/share/skerrow";
    EXPECT_TRUE(fs::exists(folder / "settings.db"));
    for (const fs::path& made : {folder, folder.parent_path(), folder.parent_path().parent_path()})
        EXPECT_EQ(modeOf(made), 0700u) << made;
    // An absolute one is followed, and the readers look where the game wrote.
    TempDir       xdg;
    const GameRun there = asPlayer({"HOME=" + home.path(), "XDG_DATA_HOME=" + xdg.path()});
    ASSERT_EQ(there.status, 0) << there.err;
    EXPECT_TRUE(fs::exists(fs::path(xdg.path()) / "skerrow/settings.db"));
}

TEST(DataFolder, ADefaultFolderThatCannotBeMadeStillPlays) {
    TempDir home;
    writeFile(home.file(".local"), "a file where a folder would go\n");
    const GameRun run = asPlayer({"HOME=" + home.path()}, {"--level", "1", "--seconds", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("skerrow: cannot use the data folder " + home.path() + "/.local/share/skerrow ("),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("--data-dir"), std::string::npos) << "nobody gave --data-dir: " << run.err;
    EXPECT_FALSE(run.events("scene").empty()) << "the game did not run";
    EXPECT_EQ(readFile(home.file(".local")), "a file where a folder would go\n");
}

// A default folder on a read-only disk: the game starts and shows what the store holds.
TEST(DataFolder, AnUnwritableDefaultFolderIsReadAndPlays) {
    TempDir           home;
    const std::string folder = home.path() + "/.local/share/skerrow";
    fs::create_directories(folder);
    ScratchMount disk;
    if (!disk.mount(folder, 512)) GTEST_SKIP() << disk.why();
    ASSERT_TRUE(exec(folder + "/settings.db",
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
                     "INSERT INTO settings VALUES('highscoreL1', 700)"));
    ASSERT_TRUE(disk.makeReadOnly());
    const GameRun run =
        asPlayer({"HOME=" + home.path()}, {"--level", "1", "--frames", "3", "--dump", "d.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    bool shown = false;
    for (const json& label : dumpNodes(run.readJson("d.json"), "label"))
        shown |= label.value("text", "") == "700";
    EXPECT_TRUE(shown) << "the stored high score is shown";
}

// A FIFO where the store would be: the game, --scores and --watch each say so in one line and go
// on or stop; none blocks on it, and nothing is made beside it.
TEST(DataFolder, AFifoAtTheStoreIsRefusedWithOneLine) {
    const fs::path    dir = scratch.fresh("fifo");
    const std::string data = (dir / "data").string(), db = data + "/settings.db";
    fs::create_directories(data);
    ASSERT_EQ(mkfifo(db.c_str(), 0600), 0);
    RunSpec spec;
    spec.dataDir = data;
    spec.args = {"--level", "1"};
    spec.script = kFourHundred;
    spec.timeoutSeconds = 60;
    const GameRun game = runGame(spec);
    EXPECT_EQ(game.status, 0) << game.err;
    EXPECT_NE(game.err.find(db + " is a FIFO"), std::string::npos) << game.err;
    for (const std::vector<std::string>& reader :
         {std::vector<std::string>{"--scores"}, {"--watch", "best", "1"}}) {
        const GameRun r = inFolder(data, reader);
        EXPECT_EQ(r.status, 1) << reader[0];
        EXPECT_NE(r.err.find(db + " is a FIFO"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(data)) names.insert(e.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"settings.db"});
}

}  // namespace
