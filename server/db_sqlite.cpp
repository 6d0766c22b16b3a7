// The SQLite connection: one file, WAL, a busy timeout so several server processes on one machine
// take turns; each statement prepared once per connection.
#include <sqlite3.h>

#include <array>
#include <mutex>

#include "server/db.h"

namespace world {
namespace {

// SQLite has one writer at a time. Threads of this process take turns here rather than in
// SQLite's busy handler, whose sleeps would put hundreds of milliseconds on a request under load;
// other processes on the same file still wait in the busy handler.
std::mutex& writeTurn() {
    // A function-local static is built on first use, and C++ makes that safe between threads. All
    // SqliteConnection objects of the process share it, whatever file they opened.
    static std::mutex turn;
    return turn;
}

// A write transaction holds the process-wide turn from begin until commit or rollback, while a
// reading one takes no turn. A std::mutex must be unlocked by the thread that locked it, so one
// thread has to carry a write transaction from start to end, and must end it before it begins
// another.
class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const std::string& path) {
        // NOMUTEX drops SQLite's own lock on the connection, so two threads must not use one
        // SqliteConnection at the same time.
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails. It holds the message and
            // still has to be closed, after the text is copied.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "cannot open";
            sqlite3_close(db_);
            throw DbError(path + ": " + why);
        }
        // Set before the first script, so the journal mode change below already waits up to 10
        // seconds for another process's lock.
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_extended_result_codes(db_, 1);
        // Foreign keys and the synchronous level are settings of the connection, not of the file,
        // so each new connection has to set them again.
        script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON");
    }
    ~SqliteConnection() override {
        // Statements go first, because sqlite3_close refuses while any is left. Slots not yet used
        // are null, which sqlite3_finalize accepts.
        for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }
    void    begin(bool write) override {
        // The turn is taken before BEGIN IMMEDIATE asks for the file's write lock, so threads
        // queue on the mutex and only other processes are met at the file.
        if (write) turn_ = std::unique_lock<std::mutex>(writeTurn());
        try {
               script(write ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (...) {
               // Without a transaction there will be no commit to give the turn back, and keeping
               // it would block the process's other writers.
               if (turn_.owns_lock()) turn_.unlock();
            throw;
        }
    }
    void commit() override { end("COMMIT"); }
    void rollback() override { end("ROLLBACK"); }
    bool broken() const override { return false; }

    void script(const std::string& sql) override {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return;
        // sqlite3_exec allocates msg itself, so it is copied and then freed with sqlite3_free
        // before the throw.
        const std::string why = msg ? msg : sqlite3_errmsg(db_);
        sqlite3_free(msg);
        throw DbError(why);
    }

    long long run(Query q, const std::vector<Value>& params, std::vector<Row>* rows) override {
        sqlite3_stmt* st = prepared(q);
        // The statement is reused from earlier runs. Bindings survive a reset, so they are cleared
        // too; a parameter not given this time is then NULL rather than an old value.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        // SQLite numbers parameters from 1: params[0] goes to parameter 1.
        for (size_t i = 0; i < params.size(); ++i) bind(st, static_cast<int>(i + 1), params[i]);
        long long count = 0;
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // Copied before the reset, since later calls on the connection may replace the
                // message.
                const std::string why = sqlite3_errmsg(db_);
                sqlite3_reset(st);
                throw DbError(why);
            }
            ++count;
            if (rows) rows->push_back(readRow(st));
        }
        // A finished statement is reset at once, so it does not hold its read lock or its bound
        // position until the next run.
        sqlite3_reset(st);
        // A statement with result columns returns the rows stepped through; one without returns
        // the rows changed by the latest insert, update or delete.
        return sqlite3_column_count(st) ? count : sqlite3_changes64(db_);
    }

private:
    void end(const char* how) {
        // The destructor gives the turn back after script has returned or thrown, so the next
        // writer starts only when this COMMIT or ROLLBACK has been tried. After a reading
        // transaction no lock is owned and nothing happens.
        struct Release {
            std::unique_lock<std::mutex>& turn;
            ~Release() {
                if (turn.owns_lock()) turn.unlock();
            }
        } release{turn_};
        script(how);
    }

    sqlite3_stmt* prepared(Query q) {
        // A reference into the array, so that sqlite3_prepare_v3 fills the slot itself. On failure
        // it leaves null there, and the next run prepares again.
        sqlite3_stmt*& st = statements_[static_cast<size_t>(q)];
        if (!st && sqlite3_prepare_v3(db_, sqlOf(q, Dialect::Sqlite).c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                      &st, nullptr) != SQLITE_OK)
            throw DbError(sqlite3_errmsg(db_));
        return st;
    }

    static void bind(sqlite3_stmt* st, int i, const Value& v) {
        if (const auto* n = std::get_if<long long>(&v)) {
            sqlite3_bind_int64(st, i, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            sqlite3_bind_double(st, i, *d);
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            // SQLITE_TRANSIENT makes SQLite copy the data during the call, so the binding does not
            // depend on the caller's params afterwards.
            sqlite3_bind_text64(st, i, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* b = std::get_if<Bytes>(&v)) {
            // The data pointer of a std::string is not null even when it is empty, so empty bytes
            // are stored as an empty blob and not as NULL.
            sqlite3_bind_blob64(st, i, b->data.data(), b->data.size(), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(st, i);
        }
    }

    static Row readRow(sqlite3_stmt* st) {
        Row r;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // The type is that of the stored value, not of the column's declaration, so one column
            // may give different kinds in different rows.
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    r.emplace_back(static_cast<long long>(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    r.emplace_back(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                    r.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                               static_cast<size_t>(sqlite3_column_bytes(st, c))));
                    break;
                case SQLITE_BLOB: {
                    // An empty blob comes back as a null pointer with length 0, which makes an
                    // empty string here.
                    const void* p = sqlite3_column_blob(st, c);
                    r.emplace_back(Bytes{std::string(static_cast<const char*>(p),
                                                     static_cast<size_t>(sqlite3_column_bytes(st, c)))});
                    break;
                }
                default:
                    r.emplace_back(std::monostate{});
            }
        }
        return r;
    }

    // Members are destroyed after the destructor's body, so a turn still held is released only
    // once the file is closed.
    std::unique_lock<std::mutex>                                 turn_;
    sqlite3*                                                     db_ = nullptr;
    std::array<sqlite3_stmt*, static_cast<size_t>(Query::Count)> statements_{};
};

}  // namespace

std::unique_ptr<Connection> connectSqlite(const std::string& path) {
    if (path.empty()) throw DbError("sqlite: wants a path (sqlite:/var/lib/skerrow/world.db)");
    return std::make_unique<SqliteConnection>(path);
}

}  // namespace world
