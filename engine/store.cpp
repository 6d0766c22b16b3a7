// The SQLite key-value store.
#include "engine/store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "engine/internal/context.h"
#include "engine/internal/trace.h"
#include "engine/log.h"

namespace eng {

namespace {
StoreState& state() { return context().store; }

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
    int         rc = eachRow("PRAGMA quick_check", error, [&](sqlite3_stmt* st) { answer = text(st, 0); });
    if (rc == SQLITE_OK && answer != "ok") {
        error = answer;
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
    sqlite3_busy_timeout(state().db, 2000);
    rc = checkIntegrity(error);
    if (rc == SQLITE_OK) rc = checkSchema(error);
    return rc;
}

// SQLite file names in URIs: '%', '?' and '#' must be escaped.
std::string uriOf(const std::string& path, const char* parameters) {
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

int tryOpen(std::string& error) {
    int rc = openChecked(uriOf(state().path, ""), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (rc != SQLITE_OK) return rc;
    if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
              "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)",
              error))
        return sqlite3_errcode(state().db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(state().db);
    sqlite3_db_config(state().db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return SQLITE_OK;
}

// A file that cannot be written is still read: read-only first, and when even that needs to write
// (a WAL file's index on a full or read-only disk), as an immutable file.
int tryOpenReadOnly(std::string& error) {
    int rc = openChecked(uriOf(state().path, "?mode=ro"), SQLITE_OPEN_READONLY, error);
    if (rc == SQLITE_OK || unusable(rc)) return rc;
    closeDb();
    return openChecked(uriOf(state().path, "?immutable=1"), SQLITE_OPEN_READONLY, error);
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

void open() {
    if (state().opened) return;
    state().opened = true;
    state().readOnly = false;
    if (state().path.empty()) return;
    std::string error;
    int         rc = tryOpen(error);
    if (rc == SQLITE_OK) return;
    if (unusable(rc) && (setAsideForeignWal(error) || moveAside(error))) return;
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

// Writes one value; the SQLite result.
int store(const std::string& key, long long value) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(state().db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", -1,
                                &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, value);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A read-only file may be writable again (space freed, lock gone): one try per write.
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

// Writes every value not yet in the file; what cannot be written stays pending for the run.
void flushPending() {
    if (state().readOnly) reopenForWriting();
    if (!state().db || state().readOnly) return;
    bool wrote = false;
    for (auto it = state().pending.begin(); it != state().pending.end();) {
        if (store(it->first, it->second) != SQLITE_OK) {
            if (!state().saidUnsaved)
                warnLog("settings: cannot write %s to %s (%s); new values are kept for this run only",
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

Found read(const char* key, long long& out) {
    open();
    if (auto it = state().pending.find(key); it != state().pending.end()) {
        out = it->second;
        return Found::Yes;
    }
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

// One line per key and run; the file keeps the value until the game writes the key.
void badValue(const char* key, const std::string& what) {
    if (!state().badKeys.insert(key).second) return;
    warnLog("settings: %s in %s %s; reading it as the default", key, state().path.c_str(), what.c_str());
}

void write(const char* key, long long value, const std::string& shown) {
    open();
    Trace::event("store", "\"key\":" + jsonQuote(key) + ",\"value\":" + shown);
    state().pending[key] = value;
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
    write(key, value ? 1 : 0, value ? "true" : "false");
}

void UserDefault::setIntegerForKey(const char* key, int value) { write(key, value, std::to_string(value)); }

void UserDefault::setPath(const std::string& file) {
    close();
    state().path = file;
}

std::string UserDefault::path() { return state().path; }

void UserDefault::close() {
    // A last try for what could not be written during the run (the disk may have room by now).
    if (state().opened && !state().pending.empty()) flushPending();
    closeDb();
    state().opened = false;
    state().readOnly = false;
    state().saidUnsaved = false;
    state().pending.clear();
    state().badKeys.clear();
}

void UserDefault::setAfterWrite(void (*hook)()) { state().afterWrite = hook; }

bool UserDefault::isPersistent() {
    open();
    return state().db != nullptr && !state().readOnly;
}

bool UserDefault::isReadable() {
    open();
    return state().db != nullptr;
}

}  // namespace eng
