// The history of finished games: a `games` table of its own in settings.db, beside the game's
// settings (which it never touches), written through a second SQLite connection (WAL, busy timeout).
//
// Each game that ends on its board is one row: level, score, the level's high score before it,
// start time, length, taps, the program's version and its packed record. Each level whose games
// scored has exactly one best row, the highest kept score (the earliest of equals), decided in the
// transaction that adds a game, against what is kept then, so two copies of the game that finish
// at once can never both be best; ordinary games keep the last 100 per level, pruned in the same
// transaction. games_totals counts every game ever played per level, so pruning loses no count or
// average. A store of ours without these tables (an older one) gets them; a file that is not ours
// (no settings table of the game's, a FIFO or device) is never written, and readers (--scores,
// --watch) open the file read-only and create nothing: no table, no -wal, no folder.
//
// Costs: GameHistory::keep only moves the game onto a queue (no disk, no compression); a writer
// thread packs the record and runs one transaction per game, after the game's own high-score write.
// A full disk or a locked database loses that row with one line on stderr and nothing else; at
// exit the queue gets a bounded time (finish), and what could not be written is said in one line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/internal/program_setup.h"
#include "proto/run_record.h"

struct sqlite3;

constexpr int    kKeptPerLevel = 100;     // ordinary games kept per level, besides the level's best
constexpr double kExitSeconds = 2;        // the longest the program's end waits for the disk
constexpr double kCheckpointSeconds = 2;  // how often a quiet writer takes the store's log into the file

// A game as the history keeps it.
struct GameRow {
    long long   id = 0;
    int         level = 0, score = 0, previousBest = 0;
    long long   started = 0;  // seconds since 1970 (UTC)
    double      seconds = 0;  // game time from the level coming on stage to its board
    long        taps = 0;
    bool        best = false;  // the level's best game, kept whatever its age
    std::string version;
    std::string record;  // packed (run_record.h)
};

// A finished game handed over by the frame loop: the record is still raw.
struct FinishedGame {
    GameRow                    row;
    ScriptHeader               header;
    std::vector<RecordedInput> inputs;
    long                       endFrame = 0;
};

// A level's totals as the file holds them; `valid` is false when either is out of range (a played
// count below 0 or above a billion, a score sum below 0 or above what that many games can score).
struct LevelTotals {
    long long played = 0, scoreSum = 0;
    bool      valid = true;
};

// The history database, opened on one connection.
class HistoryDb {
public:
    ~HistoryDb();
    // Opens dbPath to write: the file must exist and be the game's (its settings table), never a
    // FIFO or device; the history tables are made when they are missing.
    bool open(const std::string& dbPath, std::string& error, int busyMs = 1000);
    // Opens dbPath to read only, creating nothing (a file without a -wal is read as it lies). A
    // missing file or tables are an empty history. False with a reason for a file that cannot be read.
    bool openReadOnly(const std::string& dbPath, std::string& error);
    // One transaction: the row (marked best when it beats every kept game of its level, which
    // then lose the mark), the totals and the pruning. Sets row.id and row.best.
    bool add(GameRow& row, std::string& error);
    // A kept game by id, or the level's best; false when there is none.
    bool game(long long id, GameRow& out, std::string& error);
    bool best(int level, GameRow& out, std::string& error);
    // A level's kept games, newest first (records left out): only rows whose values are in range
    // (a level 1-5, scores 0 to 2^31-1, a finite length within a day …); the others are counted in
    // *refused.
    bool games(int level, std::vector<GameRow>& out, std::string& error, int* refused = nullptr);
    bool totals(int level, LevelTotals& out, std::string& error);
    // Forgets a level: its games, its totals and its high score ("highscoreL<level>"). Creates nothing.
    bool     resetLevel(int level, std::string& error);
    sqlite3* handle() { return db_; }
    bool     busy() const { return busy_; }  // the last open or add failed on another's lock

private:
    bool     exec(const char* sql, std::string& error);
    bool     oneGame(const char* where, long long value, GameRow& out, std::string& error);
    bool     has(const char* table) const;
    sqlite3* db_ = nullptr;
    bool     busy_ = false;
};

// The writer thread and its queue.
class GameHistory {
public:
    // An empty path keeps no database: each game is only packed and handed to onPacked (the page,
    // whose world panel needs the records and which has no history file of its own).
    explicit GameHistory(std::string dbPath) : path_(std::move(dbPath)) {}
    ~GameHistory() { finish(kExitSeconds); }
    GameHistory(const GameHistory&) = delete;
    GameHistory& operator=(const GameHistory&) = delete;

    void keep(FinishedGame game);  // queues; returns at once
    // From now on the writer also takes the store's log into the file every kCheckpointSeconds
    // (the store's own writes then never do: StoreFile::setCheckpointsElsewhere). Call once the
    // store has opened the file.
    void startCheckpoints();
    // Writes what is queued, for at most `seconds` more (wall clock), then stops the writer; the
    // games that could not be written by then are named in one line on stderr.
    void finish(double seconds);
    // Called on the writer thread with each game once it is kept (its id and packed record set).
    std::function<void(const GameRow&, PlayedBy)> onKept;
    // Called with each finished game as soon as its record is packed, kept or not (the page's world
    // panel, which needs only the record).
    std::function<void(const GameRow&, PlayedBy)> onPacked;

private:
    void writerLoop();
    void checkpoint();
    bool write(FinishedGame& game, HistoryDb& db, bool& opened, std::string& error);

    std::string              path_;
    std::mutex               mutex_;
    std::condition_variable  wake_;
    std::deque<FinishedGame> queue_;
    std::thread              writer_;
    bool                     stopping_ = false;
    std::atomic<double>      deadline_{0};             // wall clock (steady seconds) to give up by; 0: none
    std::atomic<bool>        checkpoints_{false};      // startCheckpoints was called (and the file is ours)
    sqlite3*                 checkpointDb_ = nullptr;  // the writer's connection for checkpoints
};
