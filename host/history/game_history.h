// The history of finished games: a `games` table of its own in settings.db, beside the game's
// settings (which it never touches), written through a second SQLite connection (WAL, busy timeout).
//
// Each game that ends on its board is one row: level, score, the level's high score before it,
// start time, length, taps, the program's version and its packed record. A game that beat the
// high score is kept as the level's best (one per level); ordinary games keep the last 100 per
// level, pruned in the same transaction. games_totals counts every game ever played per level, so
// pruning loses no count or average. A store without these tables (an older one) gets them.
//
// Costs: GameHistory::keep only moves the game onto a queue (no disk, no compression); a writer
// thread packs the record and runs one transaction per game, after the game's own high-score write.
// A full disk or a locked database loses that row with one line on stderr and nothing else.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/history/run_record.h"

struct sqlite3;

constexpr int kKeptPerLevel = 100;  // ordinary games kept per level, besides the level's best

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

// The history database, opened on one connection.
class HistoryDb {
public:
    ~HistoryDb();
    // Opens dbPath (made if missing) and makes the history tables when they are missing.
    bool open(const std::string& dbPath, std::string& error, int busyMs = 1000);
    // One transaction: the row, the totals and the pruning. Sets row.id.
    bool add(GameRow& row, std::string& error);
    // A kept game by id, or the level's best; false when there is none.
    bool game(long long id, GameRow& out, std::string& error);
    bool best(int level, GameRow& out, std::string& error);
    // A level's kept games, newest first (records left out), and its totals.
    bool games(int level, std::vector<GameRow>& out, std::string& error);
    bool totals(int level, long long& played, long long& scoreSum, std::string& error);
    // Forgets a level: its games, its totals and its high score ("highscoreL<level>").
    bool     resetLevel(int level, std::string& error);
    sqlite3* handle() { return db_; }

private:
    bool     exec(const char* sql, std::string& error);
    bool     oneGame(const char* where, long long value, GameRow& out, std::string& error);
    sqlite3* db_ = nullptr;
};

// The writer thread and its queue.
class GameHistory {
public:
    explicit GameHistory(std::string dbPath) : path_(std::move(dbPath)) {}
    ~GameHistory() { finish(); }
    GameHistory(const GameHistory&) = delete;
    GameHistory& operator=(const GameHistory&) = delete;

    void keep(FinishedGame game);  // queues; returns at once
    void finish();                 // writes what is queued, then stops the writer
    // Called on the writer thread with each game once it is kept (its id and packed record set).
    std::function<void(const GameRow&, PlayedBy)> onKept;

private:
    void writerLoop();
    void write(FinishedGame& game, HistoryDb& db, bool& opened);

    std::string              path_;
    std::mutex               mutex_;
    std::condition_variable  wake_;
    std::deque<FinishedGame> queue_;
    std::thread              writer_;
    bool                     stopping_ = false;
};
