// The game history in settings.db.
#include "host/history/game_history.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS games(id INTEGER PRIMARY KEY, level INTEGER NOT NULL,"
    " score INTEGER NOT NULL, previous_best INTEGER NOT NULL, started INTEGER NOT NULL,"
    " seconds REAL NOT NULL, taps INTEGER NOT NULL, best INTEGER NOT NULL DEFAULT 0,"
    " version TEXT NOT NULL, record BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS games_by_level ON games(level, best, id);"
    "CREATE TABLE IF NOT EXISTS games_totals(level INTEGER PRIMARY KEY, played INTEGER NOT NULL,"
    " score_sum INTEGER NOT NULL)";

const char* kColumns = "id, level, score, previous_best, started, seconds, taps, best, version";

// A statement that finalizes itself.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Stmt() { sqlite3_finalize(st); }
    explicit operator bool() const { return st != nullptr; }
};

void readRow(sqlite3_stmt* st, GameRow& r) {
    r.id = sqlite3_column_int64(st, 0);
    r.level = sqlite3_column_int(st, 1);
    r.score = sqlite3_column_int(st, 2);
    r.previousBest = sqlite3_column_int(st, 3);
    r.started = sqlite3_column_int64(st, 4);
    r.seconds = sqlite3_column_double(st, 5);
    r.taps = static_cast<long>(sqlite3_column_int64(st, 6));
    r.best = sqlite3_column_int(st, 7) != 0;
    const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st, 8));
    r.version = v ? v : "";
}

long envMs(const char* name) {
    const char* v = getenv(name);
    return v ? atol(v) : 0;
}

}  // namespace

HistoryDb::~HistoryDb() { sqlite3_close(db_); }

bool HistoryDb::exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db_);
    sqlite3_free(msg);
    return false;
}

bool HistoryDb::open(const std::string& dbPath, std::string& error, int busyMs) {
    sqlite3_close(db_);
    db_ = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        return false;
    }
    sqlite3_busy_timeout(db_, busyMs);
    return exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", error) && exec(kSchema, error);
}

bool HistoryDb::add(GameRow& r, std::string& error) {
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    bool ok = true;
    if (r.best) {
        Stmt demote(db_, "UPDATE games SET best=0 WHERE level=? AND best=1");
        ok = demote && sqlite3_bind_int(demote.st, 1, r.level) == SQLITE_OK &&
             sqlite3_step(demote.st) == SQLITE_DONE;
    }
    Stmt insert(
        db_,
        "INSERT INTO games(level, score, previous_best, started, seconds, taps, best, version, record)"
        " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (ok && insert) {
        sqlite3_bind_int(insert.st, 1, r.level);
        sqlite3_bind_int(insert.st, 2, r.score);
        sqlite3_bind_int(insert.st, 3, r.previousBest);
        sqlite3_bind_int64(insert.st, 4, r.started);
        sqlite3_bind_double(insert.st, 5, r.seconds);
        sqlite3_bind_int64(insert.st, 6, r.taps);
        sqlite3_bind_int(insert.st, 7, r.best ? 1 : 0);
        sqlite3_bind_text(insert.st, 8, r.version.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert.st, 9, r.record.data(), static_cast<int>(r.record.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert.st) == SQLITE_DONE;
        r.id = sqlite3_last_insert_rowid(db_);
    } else {
        ok = false;
    }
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

bool HistoryDb::oneGame(const char* where, long long value, GameRow& out, std::string& error) {
    const std::string sql = std::string("SELECT ") + kColumns + ", record FROM games WHERE " + where;
    Stmt              q(db_, sql.c_str());
    if (!q) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_int64(q.st, 1, value);
    if (sqlite3_step(q.st) != SQLITE_ROW) {
        error.clear();
        return false;
    }
    readRow(q.st, out);
    const void* blob = sqlite3_column_blob(q.st, 9);
    out.record.assign(static_cast<const char*>(blob), static_cast<size_t>(sqlite3_column_bytes(q.st, 9)));
    return true;
}

bool HistoryDb::game(long long id, GameRow& out, std::string& error) {
    return oneGame("id=?1", id, out, error);
}

bool HistoryDb::best(int level, GameRow& out, std::string& error) {
    // The flagged best; a history whose best was pruned away some other way falls back to the top score.
    return oneGame("level=?1 ORDER BY best DESC, score DESC, id DESC LIMIT 1", level, out, error);
}

bool HistoryDb::games(int level, std::vector<GameRow>& out, std::string& error) {
    const std::string sql = std::string("SELECT ") + kColumns + " FROM games WHERE level=? ORDER BY id DESC";
    Stmt              q(db_, sql.c_str());
    if (!q) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_int(q.st, 1, level);
    while (sqlite3_step(q.st) == SQLITE_ROW) {
        out.emplace_back();
        readRow(q.st, out.back());
    }
    return true;
}

bool HistoryDb::totals(int level, long long& played, long long& scoreSum, std::string& error) {
    Stmt q(db_, "SELECT played, score_sum FROM games_totals WHERE level=?");
    if (!q) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_bind_int(q.st, 1, level);
    played = scoreSum = 0;
    if (sqlite3_step(q.st) == SQLITE_ROW) {
        played = sqlite3_column_int64(q.st, 0);
        scoreSum = sqlite3_column_int64(q.st, 1);
    }
    return true;
}

bool HistoryDb::resetLevel(int level, std::string& error) {
    const std::string n = std::to_string(level);
    const std::string sql = "BEGIN IMMEDIATE; DELETE FROM games WHERE level=" + n +
                            "; DELETE FROM games_totals WHERE level=" + n +
                            "; CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value);"
                            " DELETE FROM settings WHERE key='highscoreL" +
                            n + "'; COMMIT";
    if (exec(sql.c_str(), error)) return true;
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
}

// ---- the writer thread ---------------------------------------------------------------------------

void GameHistory::keep(FinishedGame game) {
#ifdef __EMSCRIPTEN__
    // WebAssembly without threads: the write happens here, between two frames.
    HistoryDb db;
    bool      opened = false;
    write(game, db, opened);
    return;
#endif
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
    queue_.push_back(std::move(game));
    wake_.notify_one();
}

void GameHistory::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    if (writer_.joinable()) writer_.join();
}

void GameHistory::writerLoop() {
    HistoryDb db;
    bool      opened = false;
    for (;;) {
        FinishedGame game;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            game = std::move(queue_.front());
            queue_.pop_front();
        }
        write(game, db, opened);
    }
}

void GameHistory::write(FinishedGame& game, HistoryDb& db, bool& opened) {
    const auto  start = std::chrono::steady_clock::now();
    std::string error;
    game.row.record = packRecord(recordScript(game.header, game.inputs, game.endFrame));
    if (!opened) opened = db.open(path_, error);
    if (!opened || !db.add(game.row, error)) {
        fprintf(stderr, "skerrow: the level %d game (score %d) was not kept in the history: %s\n",
                game.row.level, game.row.score, error.c_str());
        return;
    }
    if (onKept) onKept(game.row, game.header.playedBy);
    if (getenv("SKERROW_HISTORY_TIMING")) {
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        fprintf(stderr, "skerrow: kept game %lld (%zu record bytes) in %.0f us\n", game.row.id,
                game.row.record.size(), us);
    }
}
