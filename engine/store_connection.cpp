// The store's connection: its statements, prepared once and reset after each use, and the values it
// read, kept in memory until another connection changes the file.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <iterator>

#include "engine/internal/store_parts.h"

namespace eng::store {

namespace {

// How long a value read may stand without a look at whether another connection (another copy of
// the game, `--scores --reset`, the program's history writer) changed the file: the look is a read
// transaction, and the sound setting is read on every tap.
constexpr double kLookSeconds = 0.05;

// The raise keeps a larger whole number of 32 bits that the file holds, in the same statement, so
// nothing that read an older value can lower it; both say what the file holds afterwards.
constexpr const char* kSql[] = {
    // An update in place, never a delete and an insert: one page of the table, and none of its index.
    "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2 RETURNING "
    "value",
    "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value ="
    " CASE WHEN typeof(value) = 'integer' AND value BETWEEN ?2 AND 2147483647 THEN value ELSE ?2 END"
    " RETURNING value",
    "SELECT key, value FROM settings",
    "PRAGMA data_version",
};
static_assert(std::size(kSql) == sizeof(StoreState::statements) / sizeof(sqlite3_stmt*));

// The file's data_version on this connection (changes when another connection commits); -1 on failure.
long long dataVersion() {
    sqlite3_stmt* st = statement(Sql::DataVersion);
    long long     version = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
    if (st) sqlite3_reset(st);
    return version;
}

}  // namespace

StoreState& state() { return context().store; }

double wallClock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

sqlite3_stmt* statement(Sql which) {
    sqlite3_stmt*& st = state().statements[static_cast<int>(which)];
    if (!st && state().db &&
        sqlite3_prepare_v3(state().db, kSql[static_cast<int>(which)], -1, SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    return st;
}

void closeDb() {
    // A statement left unfinalised would keep the connection (and its -wal) open past the close.
    for (sqlite3_stmt*& st : state().statements) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    if (state().db) sqlite3_close(state().db);
    state().db = nullptr;
    state().values.clear();
    state().dataVersion = -1;
    state().lastLook = -1;
}

std::string describe(int rc) {
    std::string what = state().db ? sqlite3_errmsg(state().db) : sqlite3_errstr(rc);
    if (int err = state().db ? sqlite3_system_errno(state().db) : 0; err != 0)
        what += std::string(": ") + strerror(err);
    return what;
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

int column(sqlite3_stmt* st, const char* name) {
    for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
        if (const char* at = sqlite3_column_name(st, i); at && strcmp(at, name) == 0) return i;
    return -1;
}

std::string text(sqlite3_stmt* st, int column) {
    const unsigned char* t = column >= 0 ? sqlite3_column_text(st, column) : nullptr;
    return t ? reinterpret_cast<const char*>(t) : "";
}

bool unusable(int rc) { return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT; }

void readValues() {
    // The version first: a commit between the two reads is seen at the next look, never missed.
    const long long version = dataVersion();
    sqlite3_stmt*   st = statement(Sql::Values);
    if (!st) return;
    const int key = column(st, "key"), value = column(st, "value");
    state().values.clear();
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        state().values[text(st, key)] = {sqlite3_column_int64(st, value),
                                         sqlite3_column_type(st, value) == SQLITE_INTEGER};
    sqlite3_reset(st);
    // A read that failed half way is tried again at the next look.
    state().dataVersion = rc == SQLITE_DONE ? version : -1;
    state().lastLook = wallClock();
}

void lookAgain() {
    if (!state().db) return;
    const double now = wallClock();
    if (state().lastLook >= 0 && now - state().lastLook < kLookSeconds) return;
    state().lastLook = now;
    const long long version = dataVersion();
    if (version < 0 || version != state().dataVersion) readValues();
}

}  // namespace eng::store
