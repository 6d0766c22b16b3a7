// The SQLite key-value store.
#include "engine/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "engine/internal/context.h"
#include "engine/internal/program_setup.h"
#include "engine/internal/trace.h"
#include "engine/log.h"

namespace eng {

namespace {
StoreState& state() { return context().store; }

// A write during play waits at most this long for a lock another connection holds (another copy of
// the game, the program's history writer, another program): the frame goes on, the value waits.
constexpr int kWriteWaitMs = 4;
// A value that waits for the file is tried again at most this often (wall clock), between frames.
constexpr double kRetrySeconds = 0.25;

double wallClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A problem with what the file holds rather than with reaching it: the file is moved aside.
bool unusable(int rc) { return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT; }

// SQLite's message, with the system's reason when there is one ("disk I/O error" alone says little).
std::string describe(int rc) {
    std::string what = state().db ? sqlite3_errmsg(state().db) : sqlite3_errstr(rc);
    if (int err = state().db ? sqlite3_system_errno(state().db) : 0; err != 0)
        what += std::string(": ") + strerror(err);
    return what;
}

int failWith(int rc, std::string& error) {
    error = describe(rc);
    return rc;
}

bool exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    int   rc = sqlite3_exec(state().db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        error = describe(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// Runs a query and hands each row to row(); the SQLite result of the first failure, else SQLITE_OK.
template <typename Row>
int eachRow(const char* sql, std::string& error, Row row) {
    sqlite3_stmt* st = nullptr;
    int           rc = sqlite3_prepare_v2(state().db, sql, -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        row(st);
        rc = SQLITE_OK;
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    if (rc != SQLITE_OK) error = describe(rc);
    sqlite3_finalize(st);
    return rc;
}

std::string text(sqlite3_stmt* st, int column) {
    const unsigned char* t = sqlite3_column_text(st, column);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// quick_check reads every page, so a damaged file is found now rather than at a later write.
int checkIntegrity(std::string& error) {
    std::string answer = "ok";
    int         rc = eachRow("PRAGMA quick_check(1)", error, [&](sqlite3_stmt* st) { answer = text(st, 0); });
    if (rc == SQLITE_OK && answer != "ok") {
        // SQLite's first finding, on one line and short: it goes into a log line.
        for (char& c : answer)
            if (c == '\n' || c == '\r') c = ' ';
        if (const size_t inside = answer.find("*** in database main *** "); inside != std::string::npos)
            answer.erase(inside, 25);
        error = answer.size() > 120 ? answer.substr(0, 120) + "..." : answer;
        return SQLITE_CORRUPT;
    }
    return rc;
}

// The file must be ours: empty, or holding settings(key TEXT PRIMARY KEY, value). Anything else is
// another program's database, which the game must neither half use nor add its table to.
int checkSchema(std::string& error) {
    std::vector<std::string> tables;
    std::string              settingsType;
    int rc = eachRow("SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%'", error,
                     [&](sqlite3_stmt* st) {
                         if (text(st, 1) == "settings") settingsType = text(st, 0);
                         tables.push_back(text(st, 1));
                     });
    if (rc != SQLITE_OK || tables.empty()) return rc;
    if (settingsType.empty()) {
        error = "it holds another program's tables (" + tables.front() + ", ...) and no settings";
        return SQLITE_NOTADB;
    }
    std::vector<std::string> columns;
    bool                     keyed = false;
    rc = eachRow("PRAGMA table_info(settings)", error, [&](sqlite3_stmt* st) {
        columns.push_back(text(st, 1));
        if (text(st, 1) == "key" && sqlite3_column_int(st, 5) == 1 && text(st, 2) == "TEXT") keyed = true;
    });
    if (rc != SQLITE_OK) return rc;
    if (settingsType != "table" || columns != std::vector<std::string>{"key", "value"} || !keyed) {
        error = "its settings " + settingsType + " is not settings(key TEXT PRIMARY KEY, value)";
        return SQLITE_NOTADB;
    }
    return SQLITE_OK;
}

void closeDb() {
    if (state().db) sqlite3_close(state().db);
    state().db = nullptr;
}

// Opens and checks the file (uri may carry SQLite URI parameters). Until the file has passed its
// checks, closing must not checkpoint: a -wal of another database would be written into it.
int openChecked(const std::string& uri, int flags, std::string& error) {
    int rc = sqlite3_open_v2(uri.c_str(), &state().db, flags | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) return failWith(rc, error);
    sqlite3_db_config(state().db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(state().db, kWriteWaitMs);
    // Every page is read once a run; opening again to write (a lock gone, space freed) is cheap.
    rc = state().checked ? SQLITE_OK : checkIntegrity(error);
    if (rc == SQLITE_OK) state().checked = true;
    if (rc == SQLITE_OK) rc = checkSchema(error);
    return rc;
}

int tryOpen(std::string& error) {
    int rc = openChecked(StoreFile::uri(state().path, ""), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (rc != SQLITE_OK) return rc;
    if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
              "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)",
              error))
        return sqlite3_errcode(state().db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(state().db);
    // A checkpoint writes the log into the file and syncs it: a thread of the program's does that.
    if (state().checkpointsElsewhere) exec("PRAGMA wal_autocheckpoint=0", error);
    sqlite3_db_config(state().db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return SQLITE_OK;
}

// A file that cannot be written is still read: read-only first, and when even that needs to write
// (a WAL file's index on a full or read-only disk), as an immutable file.
int tryOpenReadOnly(std::string& error) {
    int rc = openChecked(StoreFile::uri(state().path, "?mode=ro"), SQLITE_OPEN_READONLY, error);
    if (rc == SQLITE_OK || unusable(rc)) return rc;
    closeDb();
    return openChecked(StoreFile::uri(state().path, "?immutable=1"), SQLITE_OPEN_READONLY, error);
}

std::string freeName(const std::string& base) {
    // rename() replaces silently, so an earlier file moved aside in the same second keeps its name
    // and this one takes the next free one.
    char stamp[48];
    snprintf(stamp, sizeof stamp, "%ld", static_cast<long>(time(nullptr)));
    std::string aside = base + stamp;
    for (int n = 2; access(aside.c_str(), F_OK) == 0; ++n) aside = base + stamp + "-" + std::to_string(n);
    return aside;
}

bool holdsData(const std::string& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 && st.st_size > 0;
}

// A -wal left by another database is applied by SQLite as if it were ours. When the file checks out
// without it, only the -wal (and its index) is moved aside and the file's own settings are kept.
bool setAsideForeignWal(const std::string& why) {
    const std::string wal = state().path + "-wal";
    if (!holdsData(wal)) return false;
    closeDb();
    const std::string aside = freeName(state().path + "-wal.foreign-");
    if (rename(wal.c_str(), aside.c_str()) != 0) return false;
    unlink((state().path + "-shm").c_str());
    std::string error;
    if (tryOpen(error) != SQLITE_OK) {
        closeDb();
        rename(aside.c_str(), wal.c_str());  // put it back: the file is judged with it as it was
        return false;
    }
    warnLog("settings: %s did not belong to %s (%s); moved it aside as %s and kept the file's own settings",
            wal.c_str(), state().path.c_str(), why.c_str(), aside.c_str());
    return true;
}

// Moves a bad file aside with its -wal and -shm and starts a fresh one; true when that worked.
bool moveAside(const std::string& why) {
    closeDb();
    const std::string aside = freeName(state().path + ".corrupt-");
    if (rename(state().path.c_str(), aside.c_str()) != 0) return false;
    // An empty -wal (SQLite makes one on opening) holds nothing to keep, and its index is rebuilt
    // from it whenever it is read.
    const bool withWal = holdsData(state().path + "-wal");
    for (const char* side : {"-wal", "-shm"}) {
        if (withWal)
            rename((state().path + side).c_str(), (aside + side).c_str());
        else
            unlink((state().path + side).c_str());
    }
    warnLog("settings: %s is not a usable database (%s); moved it aside as %s and started with defaults",
            state().path.c_str(), why.c_str(), aside.c_str());
    std::string error;
    if (tryOpen(error) == SQLITE_OK) return true;
    closeDb();
    return false;
}

std::string quotedName(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

bool execOn(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The largest rowid of a damaged table that can be found: the last leaf's (which may itself be
// damaged and answer anything) or the last one a forward scan reaches, stepping over pages that do
// not read in ever longer strides. At most `most`.
long long largestRowid(sqlite3* db, const std::string& table, long long most) {
    long long     largest = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT max(rowid) FROM " + table).c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        largest = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    st = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT rowid FROM " + table + " WHERE rowid > ?1 ORDER BY rowid").c_str(),
                           -1, &st, nullptr) == SQLITE_OK) {
        long long after = 0, stride = 1;
        for (int probes = 0; probes < 200 && after < most; ++probes, stride *= 2) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, after);
            int rc = SQLITE_OK;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                after = std::max(after, sqlite3_column_int64(st, 0));
                stride = 1;
            }
            largest = std::max(largest, after);
            if (rc == SQLITE_DONE) break;
            after = after > most - stride ? most : after + stride;
        }
    }
    sqlite3_finalize(st);
    return std::min(largest, most);
}

// Copies the rows of table `name` that read, from `from` into the same table of `to`, one rowid at
// a time (a damaged page loses only its own rows, and a damaged cell cannot pass for another row).
// Counts the rows copied.
void copyReadableRows(sqlite3* from, sqlite3* to, const std::string& name, long long& copied) {
    constexpr long long kMostRowid = 2000000;  // one lookup each: a second or two at most
    const std::string   table = quotedName(name);
    const long long     last = largestRowid(from, table, kMostRowid);
    sqlite3_stmt*       read = nullptr;
    sqlite3_stmt*       write = nullptr;
    if (sqlite3_prepare_v2(from, ("SELECT * FROM " + table + " WHERE rowid = ?1").c_str(), -1, &read,
                           nullptr) != SQLITE_OK)
        return;
    const int   columns = sqlite3_column_count(read);
    std::string insert = "INSERT INTO " + table + " VALUES(";
    for (int i = 0; i < columns; ++i) insert += i ? ",?" : "?";
    if (sqlite3_prepare_v2(to, (insert + ")").c_str(), -1, &write, nullptr) == SQLITE_OK) {
        for (long long id = 1; id <= last; ++id) {
            sqlite3_reset(read);
            sqlite3_bind_int64(read, 1, id);
            if (sqlite3_step(read) != SQLITE_ROW) continue;
            for (int i = 0; i < columns; ++i) sqlite3_bind_value(write, i + 1, sqlite3_column_value(read, i));
            if (sqlite3_step(write) == SQLITE_DONE) ++copied;  // a row breaking a constraint stays behind
            sqlite3_reset(write);
        }
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
}

// Whether the settings table (and its index) checks out whole in a file that does not.
bool settingsIntact() {
    sqlite3* db = nullptr;
    bool     intact = false;
    if (sqlite3_open_v2(StoreFile::uri(state().path, "?mode=ro").c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        intact = sqlite3_prepare_v2(db, "PRAGMA quick_check(settings)", -1, &st, nullptr) == SQLITE_OK &&
                 sqlite3_step(st) == SQLITE_ROW &&
                 std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return intact;
}

// Builds "<file>.salvage-XXXXXX" from the damaged file: every table and index made as it was, the
// rows that read; "" when that could not be done (no room, a schema that does not read).
std::string buildSalvage(long long& copied) {
    sqlite3* from = nullptr;
    if (sqlite3_open_v2(StoreFile::uri(state().path, "?mode=ro").c_str(), &from,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(from);
        return "";
    }
    struct Made {
        std::string type, name, sql;
    };
    std::vector<Made> schema;
    sqlite3_stmt*     st = nullptr;
    bool              ok =
        sqlite3_prepare_v2(from,
                           "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND"
                           " name NOT LIKE 'sqlite_%' AND type IN ('table', 'index') ORDER BY type DESC",
                           -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_OK;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW)
        schema.push_back({text(st, 0), text(st, 1), text(st, 2)});
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(st);
    std::string salvage = state().path + ".salvage-XXXXXX";
    const int   fd = ok ? mkstemp(salvage.data()) : -1;
    if (fd >= 0) ::close(fd);
    sqlite3* to = nullptr;
    ok = fd >= 0 && sqlite3_open_v2(salvage.c_str(), &to, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
         execOn(to, "PRAGMA journal_mode=OFF; BEGIN");
    // Tables first (the order puts them before indexes), then each filled before its indexes are made.
    for (const Made& m : schema) {
        if (!ok) break;
        const bool table = m.type == "table" && m.sql.rfind("CREATE TABLE", 0) == 0;
        const bool index = m.type == "index" && m.sql.rfind("CREATE ", 0) == 0;
        if (!table && !index) continue;  // a virtual table: nothing of ours
        if (!execOn(to, m.sql)) {
            if (table) ok = false;  // a unique index the rows no longer keep is left out
            continue;
        }
        long long rows = 0;
        if (table) copyReadableRows(from, to, m.name, rows);
        if (m.name != "settings") copied += rows;
    }
    ok = ok && execOn(to, "COMMIT");
    sqlite3_close(to);
    sqlite3_close(from);
    if (ok) {
        const int sync = ::open(salvage.c_str(), O_RDONLY | O_CLOEXEC);
        ok = sync >= 0 && fsync(sync) == 0;
        if (sync >= 0) ::close(sync);
    }
    if (!ok && fd >= 0) unlink(salvage.c_str());
    return ok ? salvage : "";
}

// Damage outside the settings (the program's game history): a new file gets the settings and the
// other tables' rows that read and takes the damaged file's place; the damaged file is kept whole
// as "<file>.corrupt-<time>" (with its -wal). True when that worked.
bool salvageOthers(const std::string& why) {
    closeDb();
    long long         copied = 0;
    const std::string salvage = buildSalvage(copied);
    if (salvage.empty()) return false;
    const std::string aside = freeName(state().path + ".corrupt-");
    const bool        withWal = holdsData(state().path + "-wal");
    // The -wal goes first: left beside the new file, SQLite would apply it there.
    if (withWal && rename((state().path + "-wal").c_str(), (aside + "-wal").c_str()) != 0) {
        unlink(salvage.c_str());
        return false;
    }
    if (!withWal) unlink((state().path + "-wal").c_str());
    unlink((state().path + "-shm").c_str());
    // A second name keeps the damaged file while the new one replaces it in one step.
    if (link(state().path.c_str(), aside.c_str()) != 0 && rename(state().path.c_str(), aside.c_str()) != 0) {
        unlink(salvage.c_str());
        return false;
    }
    rename(salvage.c_str(), state().path.c_str());
    warnLog(
        "settings: %s is damaged outside its settings (%s); kept the settings and the %lld rows of its"
        " other tables that read, and the damaged file as %s",
        state().path.c_str(), why.c_str(), copied, aside.c_str());
    std::string error;
    if (tryOpen(error) == SQLITE_OK) return true;
    closeDb();
    return false;
}

void open() {
    if (state().opened) return;
    std::lock_guard<std::recursive_mutex> turn(StoreFile::fileTurn());
    state().opened = true;
    state().readOnly = false;
    if (state().path.empty()) return;
    for (const char* side : {"", "-wal", "-shm"}) {
        const std::string file = state().path + side, what = StoreFile::specialFileAt(file);
        if (what.empty()) continue;
        state().saidUnsaved = true;
        warnLog("settings: %s is %s, not a settings file; settings are kept for this run only", file.c_str(),
                what.c_str());
        return;
    }
    std::string error;
    int         rc = tryOpen(error);
    if (rc == SQLITE_OK) return;
    if (unusable(rc) && setAsideForeignWal(error)) return;
    // Damage in the history leaves the settings (the high scores) where they are.
    const bool settingsWhole = unusable(rc) && (rc & 0xff) == SQLITE_CORRUPT && settingsIntact();
    if (settingsWhole && salvageOthers(error)) return;
    if (unusable(rc) && !settingsWhole && moveAside(error)) return;
    closeDb();
    // The settings read whole (checked above): only they are read this run.
    if (settingsWhole) state().checked = true;
    if (settingsWhole && tryOpenReadOnly(error) == SQLITE_OK) {
        state().readOnly = true;
        state().saidUnsaved = true;
        warnLog(
            "settings: %s is damaged outside its settings and cannot be mended now; reading its settings,"
            " new values are kept for this run only",
            state().path.c_str());
        return;
    }
    closeDb();
    std::string readError;
    if (!unusable(rc) && tryOpenReadOnly(readError) == SQLITE_OK) {
        state().readOnly = true;
        state().saidUnsaved = true;
        warnLog(
            "settings: cannot write %s (%s); reading what it holds, new values are kept for this run only",
            state().path.c_str(), error.c_str());
        return;
    }
    closeDb();
    state().saidUnsaved = true;
    warnLog("settings: cannot use %s (%s); settings are kept for this run only", state().path.c_str(),
            error.c_str());
}

// Writes one value (a raise keeps a larger whole number in 32 bits that the file holds, in the same
// statement, so nothing that read an older value can lower it); the SQLite result.
int store(const std::string& key, const PendingValue& v) {
    static const char* kSet = "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)";
    static const char* kRaise =
        "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value ="
        " CASE WHEN typeof(value) = 'integer' AND value BETWEEN ?2 AND 2147483647 THEN value ELSE ?2 END";
    sqlite3_stmt* st = nullptr;
    int           rc = sqlite3_prepare_v2(state().db, v.raise ? kRaise : kSet, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, v.value);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A read-only file may be writable again (space freed, lock gone).
void reopenForWriting() {
    closeDb();
    std::string error;
    if (tryOpen(error) == SQLITE_OK) {
        state().readOnly = false;
        debugLog("settings: %s can be written again; saving the values kept since", state().path.c_str());
        return;
    }
    closeDb();
    if (tryOpenReadOnly(error) != SQLITE_OK) closeDb();
}

// Writes every value not yet in the file; what cannot be written stays pending. Between frames
// (`paced`) a file that failed is tried again at most every kRetrySeconds.
void flushPending(bool paced = false) {
    if (state().pending.empty()) return;
    const double t = wallClock();
    if (paced && state().lastTry >= 0 && t - state().lastTry < kRetrySeconds) return;
    std::lock_guard<std::recursive_mutex> turn(StoreFile::fileTurn());
    state().lastTry = t;
    if (state().readOnly) reopenForWriting();
    if (!state().db || state().readOnly) return;
    bool wrote = false;
    for (auto it = state().pending.begin(); it != state().pending.end();) {
        if (store(it->first, it->second) != SQLITE_OK) {
            if (!state().saidUnsaved)
                warnLog("settings: cannot write %s to %s (%s); new values wait until it can be written",
                        it->first.c_str(), state().path.c_str(), describe(SQLITE_ERROR).c_str());
            state().saidUnsaved = true;
            break;
        }
        it = state().pending.erase(it);
        wrote = true;
    }
    if (wrote && state().afterWrite) state().afterWrite();
}

enum class Found { No, Yes, WrongType };

Found readFile(const char* key, long long& out) {
    if (!state().db) return Found::No;
    sqlite3_stmt* st = nullptr;
    Found         found = Found::No;
    if (sqlite3_prepare_v2(state().db, "SELECT value FROM settings WHERE key=?", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, key, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            found = sqlite3_column_type(st, 0) == SQLITE_INTEGER ? Found::Yes : Found::WrongType;
            out = sqlite3_column_int64(st, 0);
        }
    }
    sqlite3_finalize(st);
    return found;
}

Found read(const char* key, long long& out) {
    open();
    const auto it = state().pending.find(key);
    if (it == state().pending.end()) return readFile(key, out);
    out = it->second.value;
    // A raise that waits is the larger of it and what the file holds (another copy may have written).
    long long stored = 0;
    if (it->second.raise && readFile(key, stored) == Found::Yes && stored > out && stored <= INT32_MAX)
        out = stored;
    return Found::Yes;
}

// One line per key and run; the file keeps the value until the game writes the key.
void badValue(const char* key, const std::string& what) {
    if (!state().badKeys.insert(key).second) return;
    warnLog("settings: %s in %s %s; reading it as the default", key, state().path.c_str(), what.c_str());
}

void write(const char* key, long long value, const std::string& shown, bool raise) {
    open();
    Trace::event("store", "\"key\":" + jsonQuote(key) + ",\"value\":" + shown);
    auto [it, fresh] = state().pending.try_emplace(key);
    PendingValue& p = it->second;
    // A set replaces what waits; a raise keeps the larger value, and after a set that waits stays a
    // set (which replaces the file's value).
    if (fresh || !raise)
        p = {value, raise};
    else
        p.value = std::max(p.value, value);
    state().badKeys.erase(key);
    flushPending();
}

// The whole number stored under key; false when there is none or (with one line) another type.
bool readWhole(const char* key, long long& v) {
    switch (read(key, v)) {
        case Found::Yes:
            return true;
        case Found::WrongType:
            badValue(key, "is not a whole number");
            return false;
        case Found::No:
            break;
    }
    return false;
}
}  // namespace

UserDefault* UserDefault::getInstance() {
    static UserDefault u;
    return &u;
}

bool UserDefault::getBoolForKey(const char* key, bool def) {
    long long v = 0;
    return readWhole(key, v) ? v != 0 : def;
}

int UserDefault::getIntegerForKey(const char* key, int def) {
    return getIntegerForKey(key, def, INT32_MIN, INT32_MAX);
}

int UserDefault::getIntegerForKey(const char* key, int def, int min, int max) {
    long long v = 0;
    if (!readWhole(key, v)) return def;
    if (v >= min && v <= max) return static_cast<int>(v);
    badValue(key, "holds " + std::to_string(v) + ", outside " + std::to_string(min) + " to " +
                      std::to_string(max));
    return def;
}

void UserDefault::setBoolForKey(const char* key, bool value) {
    write(key, value ? 1 : 0, value ? "true" : "false", false);
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    write(key, value, std::to_string(value), false);
}

void UserDefault::raiseIntegerForKey(const char* key, int value) {
    write(key, value, std::to_string(value), true);
}

void StoreFile::retryPending() {
    if (state().opened) flushPending(true);
}

std::string StoreFile::finish(double seconds) {
    if (!state().opened || state().pending.empty()) return "";
    const double end = wallClock() + seconds;
    for (;;) {
        const double left = end - wallClock();
        if (state().db) sqlite3_busy_timeout(state().db, static_cast<int>(std::clamp(left, 0.0, 2.0) * 1000));
        flushPending();
        if (state().pending.empty() || left <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (state().db) sqlite3_busy_timeout(state().db, kWriteWaitMs);
    std::string waiting;
    for (const auto& [key, v] : state().pending)
        waiting += (waiting.empty() ? "" : ", ") + key + " " + std::to_string(v.value);
    return waiting;
}

void StoreFile::setPath(const std::string& file) {
    close();
    state().path = file;
}

std::string StoreFile::path() { return state().path; }

void StoreFile::close() {
    // A last try for what could not be written during the run (the disk may have room by now).
    if (state().opened && !state().pending.empty()) flushPending();
    closeDb();
    state().opened = false;
    state().readOnly = false;
    state().saidUnsaved = false;
    state().checked = false;
    state().lastTry = -1;
    state().pending.clear();
    state().badKeys.clear();
}

void StoreFile::setAfterWrite(void (*hook)()) { state().afterWrite = hook; }

void StoreFile::setCheckpointsElsewhere(bool elsewhere) {
    state().checkpointsElsewhere = elsewhere;
    std::string ignored;
    if (state().db && !state().readOnly)
        exec(elsewhere ? "PRAGMA wal_autocheckpoint=0" : "PRAGMA wal_autocheckpoint=1000", ignored);
}

std::recursive_mutex& StoreFile::fileTurn() {
    // Process-wide, like the store itself: the history writer may ask before the director exists.
    static std::recursive_mutex turn;
    return turn;
}

std::string StoreFile::uri(const std::string& path, const char* parameters) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    return uri + parameters;
}

std::string StoreFile::specialFileAt(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

std::string StoreFile::problemAt(const std::string& file) {
    for (const char* side : {"", "-wal", "-shm"}) {
        std::string at = file + side;
        if (const std::string what = specialFileAt(at); !what.empty()) return at.append(" is ").append(what);
    }
    return "";
}

bool UserDefault::isPersistent() {
    open();
    return state().db != nullptr && !state().readOnly;
}

bool UserDefault::isReadable() {
    open();
    return state().db != nullptr;
}

}  // namespace eng
