// The writes that wait: a value goes to the file at once (a durable store: one committed
// transaction each), or waits in memory for a moment the file can take it (locked, full, read-only)
// or, in a throwaway folder, for the next gathering of writes between frames.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "engine/internal/program_setup.h"
#include "engine/internal/store_parts.h"
#include "engine/log.h"

namespace eng::store {

namespace {

// A value that waits for the file is tried again at most this often (wall clock), between frames.
constexpr double kRetrySeconds = 0.25;
constexpr int    kFramesPerLook = 8;  // 0.13 s at 60 frames a second

// Writes one value and notes what the file holds afterwards (a raise may find a larger one); the
// SQLite result.
int store(const std::string& key, const PendingValue& v) {
    sqlite3_stmt* st = statement(v.raise ? Sql::Raise : Sql::Set);
    if (!st) return sqlite3_errcode(state().db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(state().db);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, v.value);
    long long held = v.value;
    int       rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        held = sqlite3_column_int64(st, column(st, "value"));
        rc = sqlite3_step(st);  // the statement ends, and with it the transaction
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) return rc;
    state().values[key] = {held, true};
    return SQLITE_OK;
}

bool writeAll() {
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
    return wrote;
}

// The writes gathered in a throwaway store, in one transaction; when it does not commit they wait
// again, and the values read are read afresh.
bool writeTogether() {
    std::string ignored;
    if (state().pending.size() < 2 || !exec("BEGIN IMMEDIATE", ignored)) return writeAll();
    const auto waiting = state().pending;
    const bool wrote = writeAll();
    if (exec("COMMIT", ignored)) return wrote;
    exec("ROLLBACK", ignored);
    state().pending = waiting;
    state().dataVersion = -1;
    state().lastLook = -1;
    return false;
}

}  // namespace

void flushPending(bool paced) {
    if (state().pending.empty()) return;
    // Between frames the clock itself is read only every few frames: a headless run steps hundreds
    // of thousands of them a minute, and a throwaway store has something waiting in most.
    if (paced && state().lastTry >= 0 && ++state().framesSinceTry < kFramesPerLook) return;
    state().framesSinceTry = 0;
    const double t = wallClock();
    if (paced && state().lastTry >= 0 && t - state().lastTry < kRetrySeconds) return;
    std::lock_guard<std::recursive_mutex> turn(StoreFile::fileTurn());
    state().lastTry = t;
    if (state().readOnly) reopenForWriting();
    if (!state().db || state().readOnly) return;
    const bool wrote = state().durable ? writeAll() : writeTogether();
    if (wrote && state().afterWrite) state().afterWrite();
}

}  // namespace eng::store

namespace eng {

using namespace store;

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
        // Without a file (a FIFO or a folder at its path, no folder at all) nothing will take them.
        if (state().pending.empty() || left <= 0 || !state().db) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (state().db) sqlite3_busy_timeout(state().db, kWriteWaitMs);
    std::string waiting;
    for (const auto& [key, v] : state().pending)
        waiting += (waiting.empty() ? "" : ", ") + key + " " + std::to_string(v.value);
    return waiting;
}

void StoreFile::setAfterWrite(void (*hook)()) { state().afterWrite = hook; }

std::recursive_mutex& StoreFile::fileTurn() {
    // Process-wide, like the store itself: the history writer may ask before the director exists.
    static std::recursive_mutex turn;
    return turn;
}

}  // namespace eng
