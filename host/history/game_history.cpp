// The game history in settings.db.
#include "host/history/game_history.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "engine/internal/program_setup.h"
#include "engine/store.h"
#include "proto/record_decoder.h"

namespace {

// Run at each writing open, so it must do nothing on a file that has the tables. The totals have
// their own table because add prunes old rows from games, and a level's count and sum must outlive
// them. The id is SQLite's rowid, which is why add can read it back after the insert and why a
// higher id means a later game.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS games(id INTEGER PRIMARY KEY, level INTEGER NOT NULL,"
    " score INTEGER NOT NULL, previous_best INTEGER NOT NULL, started INTEGER NOT NULL,"
    " seconds REAL NOT NULL, taps INTEGER NOT NULL, best INTEGER NOT NULL DEFAULT 0,"
    " version TEXT NOT NULL, record BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS games_by_level ON games(level, best, id);"
    "CREATE TABLE IF NOT EXISTS games_totals(level INTEGER PRIMARY KEY, played INTEGER NOT NULL,"
    " score_sum INTEGER NOT NULL)";

// readRow fetches these by position, 0 to 8, and oneGame appends the record as column 9; a column
// added or moved here must be changed in both.
const char* kColumns = "id, level, score, previous_best, started, seconds, taps, best, version";

// Also the limit for a game's taps. It keeps the product in totals() inside a long long:
// 1000000000 * 2147483647 is about 2.1e18, below the 9.2e18 that fits.
constexpr long long kMostPlayed = 1000000000;     // games a level can have had
constexpr long long kLatestStart = 253402300799;  // the last second of the year 9999

// A statement that finalizes itself.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    // A null db, or SQL that does not prepare, leaves st null. Callers test that through operator
    // bool before they bind, and finalizing a null statement does nothing.
    Stmt(sqlite3* db, const char* sql) {
        if (db) sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    }
    ~Stmt() { sqlite3_finalize(st); }
    explicit operator bool() const { return st != nullptr; }
};

// A whole number of the column within lo..hi; false (out untouched) for anything else.
bool wholeIn(sqlite3_stmt* st, int column, long long lo, long long hi, long long& out) {
    // The stored type is tested first because SQLite converts on reading: the text '12abc' would
    // come back as 12.
    if (sqlite3_column_type(st, column) != SQLITE_INTEGER) return false;
    const long long v = sqlite3_column_int64(st, column);
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// The row's columns checked before use: false when any is out of range (the row is not shown).
bool readRow(sqlite3_stmt* st, GameRow& r) {
    // The chain below stops at the first column that fails, so the rest stay 0. The row is filled
    // in all the same, because oneGame uses it whatever the result.
    long long  id = 0, level = 0, score = 0, previous = 0, started = 0, taps = 0, best = 0;
    const bool whole = wholeIn(st, 0, 1, LLONG_MAX, id) && wholeIn(st, 1, 1, 5, level) &&
                       wholeIn(st, 2, 0, INT_MAX, score) && wholeIn(st, 3, 0, INT_MAX, previous) &&
                       wholeIn(st, 4, 0, kLatestStart, started) && wholeIn(st, 6, 0, kMostPlayed, taps) &&
                       wholeIn(st, 7, 0, 1, best);
    const int    type = sqlite3_column_type(st, 5);
    // NULL, text or a blob becomes -1, which the range test below turns down.
    const double seconds = type == SQLITE_FLOAT || type == SQLITE_INTEGER ? sqlite3_column_double(st, 5) : -1;
    // The pointer belongs to the statement and may be null; the text is copied at once.
    const char*  v = reinterpret_cast<const char*>(sqlite3_column_text(st, 8));
    const std::string version = v ? v : "";
    r.id = id;
    r.level = static_cast<int>(level);
    r.score = static_cast<int>(score);
    r.previousBest = static_cast<int>(previous);
    r.started = started;
    // A bad time is replaced by 0 and caught by the comparison in the return: -1 becomes 0, which
    // differs from -1, and a NaN equals nothing, so both refuse the row.
    r.seconds = std::isfinite(seconds) && seconds >= 0 && seconds <= kMostRecordSeconds ? seconds : 0;
    r.taps = static_cast<long>(taps);
    r.best = best != 0;
    // Cut even though a longer version refuses the row, so a caller that ignores the result still
    // gets text of limited length.
    r.version = version.size() <= kMostVersion ? version : version.substr(0, kMostVersion);
    return whole && r.seconds == seconds && !version.empty() && version.size() <= kMostVersion &&
           version.find_first_not_of(kVersionCharacters) == std::string::npos;
}

// Unset, or text that does not start with a number, gives 0.
long envMs(const char* name) {
    const char* v = getenv(name);
    return v ? atol(v) : 0;
}

// Seconds of the steady clock, which setting the system's time does not move. They compare with
// each other, for deadlines and waits, and not with a date such as a row's started.
double wallClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

HistoryDb::~HistoryDb() { sqlite3_close(db_); }

// SQLite stops at the first statement that fails. When the text had begun a transaction, it can
// still be open afterwards, so the callers that begin one send a ROLLBACK. The message is SQLite's
// to free, hence the copy.
bool HistoryDb::exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db_);
    sqlite3_free(msg);
    return false;
}

// Without a connection the statement stays null and the answer is false, so the readers treat a
// history not yet made as an empty one.
bool HistoryDb::has(const char* table) const {
    Stmt q(db_, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?");
    if (!q) return false;
    sqlite3_bind_text(q.st, 1, table, -1, SQLITE_STATIC);
    return sqlite3_step(q.st) == SQLITE_ROW;
}

// May be called again: the earlier connection is closed first. After a failure db_ can still hold
// a handle, which the next open or the destructor closes.
bool HistoryDb::open(const std::string& dbPath, std::string& error, int busyMs) {
    sqlite3_close(db_);
    db_ = nullptr;
    if (error = eng::StoreFile::problemAt(dbPath); !error.empty()) return false;
    // The game's store makes the file; the history never makes one of its own.
    if (sqlite3_open_v2(eng::StoreFile::uri(dbPath, "").c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and the reason is read
        // from it.
        error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        return false;
    }
    // With 0, as the writer thread passes, a locked file is reported at once instead of waited
    // for.
    sqlite3_busy_timeout(db_, busyMs);
    // Only the game's own file is written: it has the settings table the store makes.
    Stmt                 shape(db_, "SELECT group_concat(name, ',') FROM pragma_table_info('settings')");
    // group_concat gives a row even when there is no settings table, with NULL in it. So a missing
    // table and one with other columns both end as "not the game's settings file", and other
    // results report SQLite's error.
    const int            rc = shape ? sqlite3_step(shape.st) : SQLITE_ERROR;
    const unsigned char* columns = rc == SQLITE_ROW ? sqlite3_column_text(shape.st, 0) : nullptr;
    if (!columns || std::string(reinterpret_cast<const char*>(columns)) != "key,value") {
        error = rc == SQLITE_ROW || rc == SQLITE_DONE ? "it is not the game's settings file"
                                                      : sqlite3_errmsg(db_);
        return false;
    }
    // Checkpoints are the writer's to run after a game (GameHistory), never inside a transaction.
    if (!exec("PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0", error)) return false;
    busy_ = false;
    if (exec(kSchema, error)) return true;
    // The low byte is the primary code: an extended one such as SQLITE_BUSY_SNAPSHOT, 517, gives
    // 517 & 0xff = 5, which is SQLITE_BUSY. write() tries again only when this is set.
    busy_ = (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY;
    return false;
}

// Success can leave db_ null, when there is no file. The reading methods then find no games and
// zero totals.
bool HistoryDb::openReadOnly(const std::string& dbPath, std::string& error) {
    sqlite3_close(db_);
    db_ = openStoreForReading(dbPath, error);
    return db_ || error.empty();  // no file: nothing kept yet
}

bool HistoryDb::add(GameRow& r, std::string& error) {
    busy_ = false;
    if (!exec("BEGIN IMMEDIATE", error)) {
        busy_ = (sqlite3_errcode(db_) & 0xff) == SQLITE_BUSY;
        return false;
    }
    Stmt insert(
        db_,
        "INSERT INTO games(level, score, previous_best, started, seconds, taps, best, version, record)"
        " VALUES(?, ?, ?, ?, ?, ?, 0, ?, ?)");
    bool ok = false;
    if (insert) {
        sqlite3_bind_int(insert.st, 1, r.level);
        sqlite3_bind_int(insert.st, 2, r.score);
        sqlite3_bind_int(insert.st, 3, r.previousBest);
        sqlite3_bind_int64(insert.st, 4, r.started);
        sqlite3_bind_double(insert.st, 5, r.seconds);
        sqlite3_bind_int64(insert.st, 6, r.taps);
        sqlite3_bind_text(insert.st, 7, r.version.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert.st, 8, r.record.data(), static_cast<int>(r.record.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert.st) == SQLITE_DONE;
        r.id = sqlite3_last_insert_rowid(db_);
    }
    // The best is decided here, against every game kept now (another copy's may have come first):
    // the highest score, the earliest of equals, and only that row carries the mark.
    // Only rows whose mark changes are written (a row holds its record).
    Stmt mark(
        db_,
        "WITH top(id) AS (SELECT id FROM games WHERE level=?1 AND score > 0 ORDER BY score DESC, id LIMIT 1)"
        " UPDATE games SET best = (id IS (SELECT id FROM top))"
        " WHERE level=?1 AND best IS NOT (id IS (SELECT id FROM top))");
    ok = ok && mark && sqlite3_bind_int(mark.st, 1, r.level) == SQLITE_OK &&
         sqlite3_step(mark.st) == SQLITE_DONE;
    Stmt isBest(db_, "SELECT best FROM games WHERE id=?");
    ok = ok && isBest && sqlite3_bind_int64(isBest.st, 1, r.id) == SQLITE_OK &&
         sqlite3_step(isBest.st) == SQLITE_ROW;
    r.best = ok && sqlite3_column_int(isBest.st, 0) != 0;
    // The high score is never below a kept game: a reset (--scores --reset) that landed while this
    // game was played forgot the high score the game had read, and the game then had no reason to
    // write its own. Raised here, in the same transaction, the history and the high score agree
    // whichever lands first.
    Stmt raise(db_,
               "INSERT INTO settings(key, value) VALUES('highscoreL' || ?1, ?2) ON CONFLICT(key)"
               " DO UPDATE SET value = ?2 WHERE typeof(value) = 'integer' AND value < ?2");
    ok = ok && (r.score <= 0 || (raise && sqlite3_bind_int(raise.st, 1, r.level) == SQLITE_OK &&
                                 sqlite3_bind_int(raise.st, 2, r.score) == SQLITE_OK &&
                                 sqlite3_step(raise.st) == SQLITE_DONE));
    Stmt totals(db_,
                "INSERT INTO games_totals(level, played, score_sum) VALUES(?1, 1, ?2) ON CONFLICT(level)"
                " DO UPDATE SET played=played+1, score_sum=score_sum+?2");
    ok = ok && totals && sqlite3_bind_int(totals.st, 1, r.level) == SQLITE_OK &&
         sqlite3_bind_int(totals.st, 2, r.score) == SQLITE_OK && sqlite3_step(totals.st) == SQLITE_DONE;
    Stmt prune(db_,
               "DELETE FROM games WHERE level=?1 AND best=0 AND id NOT IN"
               " (SELECT id FROM games WHERE level=?1 AND best=0 ORDER BY id DESC LIMIT ?2)");
    ok = ok && prune && sqlite3_bind_int(prune.st, 1, r.level) == SQLITE_OK &&
         sqlite3_bind_int(prune.st, 2, kKeptPerLevel) == SQLITE_OK && sqlite3_step(prune.st) == SQLITE_DONE;
    if (const long pause = envMs("SKERROW_TEST_HISTORY_PAUSE_MS"); ok && pause > 0) {
        // A test's window into the open transaction (the kill -9 test); never set in play.
        fprintf(stderr, "skerrow: history transaction open\n");
        usleep(static_cast<useconds_t>(pause) * 1000);
    }
    if (ok && exec("COMMIT", error)) return true;
    if (error.empty()) error = sqlite3_errmsg(db_);
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
}

// The condition is pasted into the SQL, so it has to be fixed text as in game() and best(); the
// value is bound as ?1. False with an empty error means there is no such game, false with a text
// means the query failed.
bool HistoryDb::oneGame(const char* where, long long value, GameRow& out, std::string& error) {
    error.clear();
    if (!db_ || !has("games")) return false;
    const std::string sql = std::string("SELECT ") + kColumns + ", record FROM games WHERE " + where;
    Stmt              q(db_, sql.c_str());
    if (!q) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_int64(q.st, 1, value);
    if (sqlite3_step(q.st) != SQLITE_ROW) return false;
    readRow(q.st, out);  // a value out of range is shown as refused by --scores; a record is judged whole
    // SQLite returns null for an empty blob, which becomes an empty record.
    const void* blob = sqlite3_column_blob(q.st, 9);
    const int   bytes = sqlite3_column_bytes(q.st, 9);
    out.record.assign(static_cast<const char*>(blob), blob ? static_cast<size_t>(bytes) : 0);
    return true;
}

bool HistoryDb::game(long long id, GameRow& out, std::string& error) {
    return oneGame("id=?1", id, out, error);
}

bool HistoryDb::best(int level, GameRow& out, std::string& error) {
    // The flagged best; a history whose best was lost some other way falls back to the top score.
    return oneGame("level=?1 ORDER BY best<>0 DESC, score DESC, id LIMIT 1", level, out, error);
}

// Newest first, added to whatever out already holds. Rows readRow turns down are left out and
// counted in refused when the caller asks.
bool HistoryDb::games(int level, std::vector<GameRow>& out, std::string& error, int* refused) {
    if (refused) *refused = 0;
    if (!db_ || !has("games")) return true;
    const std::string sql = std::string("SELECT ") + kColumns + " FROM games WHERE level=? ORDER BY id DESC";
    Stmt              q(db_, sql.c_str());
    if (!q) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_int(q.st, 1, level);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
        GameRow row;
        if (readRow(q.st, row))
            out.push_back(std::move(row));
        else if (refused)
            ++*refused;
    }
    // Any result but SQLITE_DONE means the list was cut short; rows read before that stay in out.
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool HistoryDb::totals(int level, LevelTotals& out, std::string& error) {
    out = {};
    if (!db_ || !has("games_totals")) return true;
    Stmt q(db_, "SELECT played, score_sum FROM games_totals WHERE level=?");
    if (!q) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_int(q.st, 1, level);
    const int rc = sqlite3_step(q.st);
    // A level without a row has simply not been played: success, with out as reset above.
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    long long played = -1, sum = -1;
    // The order matters: the sum's limit uses played, which the first check has just set. A score
    // is at most INT_MAX, so 3 games allow a sum up to 6442450941.
    out.valid = wholeIn(q.st, 0, 0, kMostPlayed, played) && wholeIn(q.st, 1, 0, played * INT_MAX, sum);
    if (out.valid) {
        out.played = played;
        out.scoreSum = sum;
    }
    return true;
}

// Games, totals and the stored high score go in one transaction, so a level is never left half
// reset. Tables not yet made are left out, since naming one would fail the whole text.
bool HistoryDb::resetLevel(int level, std::string& error) {
    const std::string n = std::to_string(level);
    std::string       sql = "BEGIN IMMEDIATE;";
    if (has("games")) sql += " DELETE FROM games WHERE level=" + n + ";";
    if (has("games_totals")) sql += " DELETE FROM games_totals WHERE level=" + n + ";";
    sql += " DELETE FROM settings WHERE key='highscoreL" + n + "'; COMMIT";
    if (exec(sql.c_str(), error)) return true;
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
}

// ---- the writer thread ---------------------------------------------------------------------------

void GameHistory::keep(FinishedGame game) {
#ifdef __EMSCRIPTEN__
    // WebAssembly without threads: the write happens here, between two frames.
    HistoryDb   db;
    // A connection for this one game, opened by write() and closed on return.
    bool        opened = false;
    std::string error;
    if (!write(game, db, opened, error))
        fprintf(stderr, "skerrow: the level %d game (score %d) was not kept in the history: %s\n",
                game.row.level, game.row.score, error.c_str());
    return;
#endif
    // The game's thread just queues; packing and writing happen on the writer thread, which the
    // first game starts unless startCheckpoints already did.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
    queue_.push_back(std::move(game));
    wake_.notify_one();
}

void GameHistory::finish(double seconds) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first call sets the deadline and later ones leave it. 0 stands for no deadline, and
        // negative seconds count as none left.
        if (deadline_.load() == 0) deadline_ = wallClock() + std::max(0.0, seconds);
        stopping_ = true;
        wake_.notify_one();
    }
    // Joined with the mutex released, because the writer needs it to empty the queue.
    if (writer_.joinable()) writer_.join();
}

// The connection and opened live as long as the thread, so once the file is open later games reuse
// it.
void GameHistory::writerLoop() {
    HistoryDb          db;
    bool               opened = false;
    std::map<int, int> unkept;  // level: games that could not be written at the end
    std::string        lastError;
    for (;;) {
        FinishedGame game;
        bool         late = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const bool woken = wake_.wait_for(lock, std::chrono::duration<double>(kCheckpointSeconds),
                                              [this] { return stopping_ || !queue_.empty(); });
            if (!woken) {  // a quiet while: the store's log goes into the file, off the game's thread
                // checkpoint() works on the file, and keep() on the game's thread must not wait
                // for that.
                lock.unlock();
                checkpoint();
                continue;
            }
            // Woken with nothing queued means stopping. As this is tested before each game, those
            // queued when finish() was called are still taken first.
            if (queue_.empty()) break;
            game = std::move(queue_.front());
            queue_.pop_front();
            // Past the deadline the remaining games are taken off the queue without a try, just to
            // be counted below.
            late = stopping_ && deadline_.load() > 0 && wallClock() >= deadline_.load();
        }
        // A late game skips write(), so this is the reason reported for it.
        std::string error = "the program ended before it could be written";
        if (!late && write(game, db, opened, error)) continue;
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping = stopping_;
        }
        // At the end the failures are gathered into one message instead of a line for each game.
        if (stopping) {
            ++unkept[game.row.level];
            lastError = error;
            continue;
        }
        fprintf(stderr, "skerrow: the level %d game (score %d) was not kept in the history: %s\n",
                game.row.level, game.row.score, error.c_str());
    }
    // A last time after the queue is empty, for what was written since the previous one.
    checkpoint();
    sqlite3_close(checkpointDb_);
    checkpointDb_ = nullptr;
    if (unkept.empty()) return;
    int         total = 0;
    std::string levels;
    for (const auto& [level, n] : unkept) {
        total += n;
        // Two games of level 1 and one of level 3 read "level 1: 2, level 3: 1"; the map keeps the
        // levels in order.
        levels += (levels.empty() ? "" : ", ") + std::string("level ") + std::to_string(level) + ": " +
                  std::to_string(n);
    }
    fprintf(stderr, "skerrow: %d finished game%s (%s) could not be kept in the history of %s: %s\n", total,
            total == 1 ? "" : "s", levels.c_str(), path_.c_str(), lastError.c_str());
}

void GameHistory::startCheckpoints() {
#ifndef __EMSCRIPTEN__
    // Starts the thread even if no game is ever finished, since the quiet-time checkpoints run on
    // it.
    std::lock_guard<std::mutex> lock(mutex_);
    checkpoints_ = true;
    if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
#endif
}

void GameHistory::checkpoint() {
    // The connection is opened on the first call and kept for the later ones. If the file cannot
    // be opened or is not the game's, checkpoints_ goes off and it is not tried again.
    if (!checkpoints_) return;
    if (!checkpointDb_) {
        // Only the game's own file, which the store has opened and checked by now.
        if (!eng::StoreFile::problemAt(path_).empty() ||
            sqlite3_open_v2(eng::StoreFile::uri(path_, "").c_str(), &checkpointDb_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            // A failed open can leave a handle to close; if the file check already failed it is
            // null, which closes as nothing.
            sqlite3_close(checkpointDb_);
            checkpointDb_ = nullptr;
            checkpoints_ = false;
            return;
        }
        sqlite3_stmt* shape = nullptr;
        const bool    ours =
            sqlite3_prepare_v2(checkpointDb_,
                               "SELECT group_concat(name, ',') FROM pragma_table_info('settings')", -1,
                               &shape, nullptr) == SQLITE_OK &&
            sqlite3_step(shape) == SQLITE_ROW && sqlite3_column_text(shape, 0) &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(shape, 0))) == "key,value";
        // Before any close: SQLite refuses to close a connection that still has a statement.
        sqlite3_finalize(shape);
        if (!ours) {
            sqlite3_close(checkpointDb_);
            checkpointDb_ = nullptr;
            checkpoints_ = false;
            return;
        }
    }
    // Passive: it never waits for, nor holds up, a writer.
    sqlite3_exec(checkpointDb_, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
}

bool GameHistory::write(FinishedGame& game, HistoryDb& db, bool& opened, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    game.row.record = packRecord(recordScript(game.header, game.inputs, game.endFrame));
    if (onPacked) onPacked(game.row, game.header.playedBy);
    if (path_.empty()) return true;
    // The game's own store writes the same file: the two take turns (the store never waits for
    // SQLite's lock in a frame). The turn is held only while nothing waits: a lock another
    // program holds is waited for between tries, for up to a second a game, never past the end.
    const double first = wallClock();
    for (;;) {
        bool kept = false, busy = false;
        {
            std::lock_guard<std::recursive_mutex> turn(eng::StoreFile::fileTurn());
#ifdef __EMSCRIPTEN__
            // WebAssembly's SQLite keeps each connection's lock for the connection's life (it has
            // no shared memory for two to take turns through): the store lets go of the file, and
            // opens it again when it next reads or writes, after this connection has closed.
            if (!opened) eng::StoreFile::close();
#endif
            if (!opened) opened = db.open(path_, error, 0);
            kept = opened && db.add(game.row, error);
            busy = !kept && db.busy();
        }
        if (kept) break;
        const double now = wallClock(), deadline = deadline_.load();
        if (!busy || now - first >= 1.0 || (deadline > 0 && now >= deadline)) return false;
        usleep(3000);
    }
    // The WAL goes into the file here, off the game's thread and outside the turn.
    sqlite3_exec(db.handle(), "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
    if (onKept) onKept(game.row, game.header.playedBy);
    if (getenv("SKERROW_HISTORY_TIMING")) {
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        fprintf(stderr, "skerrow: kept game %lld (%zu record bytes) in %.0f us\n", game.row.id,
                game.row.record.size(), us);
    }
    return true;
}
