// The SQLite key-value store.
#include "engine/store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>

#include "engine/context.h"
#include "engine/log.h"
#include "engine/trace.h"

namespace eng {

namespace {
StoreState& state() { return context().store; }

bool exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    int   rc = sqlite3_exec(state().db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// Opens and checks the file. Returns the SQLite result code of the first failure.
int tryOpen(std::string& error) {
    int rc = sqlite3_open_v2(state().path.c_str(), &state().db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        error = state().db ? sqlite3_errmsg(state().db) : sqlite3_errstr(rc);
        return rc;
    }
    sqlite3_busy_timeout(state().db, 2000);
    // quick_check reads every page, so a damaged file is found now rather than at a later write.
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(state().db, "PRAGMA quick_check", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const char* answer = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (!answer || std::string(answer) != "ok") {
                error = answer ? answer : "integrity check failed";
                sqlite3_finalize(st);
                return SQLITE_CORRUPT;
            }
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK) error = sqlite3_errmsg(state().db);
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) return rc;
    if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
              "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)",
              error))
        return sqlite3_errcode(state().db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(state().db);
    return SQLITE_OK;
}

void closeDb() {
    if (state().db) sqlite3_close(state().db);
    state().db = nullptr;
}

void open() {
    if (state().opened) return;
    state().opened = true;
    if (state().path.empty()) return;
    std::string error;
    int         rc = tryOpen(error);
    if (rc == SQLITE_OK) return;
    closeDb();
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) {
        // rename() replaces silently, so an earlier file moved aside in the same second keeps its
        // name and this one takes the next free one.
        char stamp[48];
        snprintf(stamp, sizeof stamp, "%ld", static_cast<long>(time(nullptr)));
        std::string aside = state().path + ".corrupt-" + stamp;
        for (int n = 2; access(aside.c_str(), F_OK) == 0; ++n)
            aside = state().path + ".corrupt-" + stamp + "-" + std::to_string(n);
        if (rename(state().path.c_str(), aside.c_str()) == 0) {
            for (const char* side : {"-wal", "-shm"}) rename((state().path + side).c_str(), (aside + side).c_str());
            debugLog("settings: %s is not a usable database (%s); moved it aside as %s and started with defaults",
                state().path.c_str(), error.c_str(), aside.c_str());
            error.clear();
            if (tryOpen(error) == SQLITE_OK) return;
            closeDb();
        }
    }
    debugLog("settings: cannot use %s (%s); settings are kept for this run only", state().path.c_str(), error.c_str());
}

bool read(const char* key, long long& out) {
    open();
    if (state().db) {
        sqlite3_stmt* st = nullptr;
        bool          found = false;
        if (sqlite3_prepare_v2(state().db, "SELECT value FROM settings WHERE key=?", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(st, 1, key, -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) {
                out = sqlite3_column_int64(st, 0);
                found = true;
            }
        }
        sqlite3_finalize(st);
        return found;
    }
    auto it = state().memory.find(key);
    if (it == state().memory.end()) return false;
    out = it->second;
    return true;
}

void write(const char* key, long long value, const std::string& shown) {
    open();
    Trace::event("store", "\"key\":" + jsonQuote(key) + ",\"value\":" + shown);
    state().memory[key] = value;
    if (!state().db) return;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(state().db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", -1, &st,
                                nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, value);
        rc = sqlite3_step(st);
    }
    if (rc != SQLITE_DONE)
        debugLog("settings: cannot write %s to %s (%s)", key, state().path.c_str(), sqlite3_errmsg(state().db));
    sqlite3_finalize(st);
}
}  // namespace

UserDefault* UserDefault::getInstance() {
    static UserDefault u;
    return &u;
}

bool UserDefault::getBoolForKey(const char* key, bool def) {
    long long v = 0;
    return read(key, v) ? v != 0 : def;
}

int UserDefault::getIntegerForKey(const char* key, int def) {
    long long v = 0;
    return read(key, v) ? static_cast<int>(v) : def;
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
    closeDb();
    state().opened = false;
    state().memory.clear();
}

bool UserDefault::isPersistent() {
    open();
    return state().db != nullptr;
}

}  // namespace eng
