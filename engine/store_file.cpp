// The store file's life: opening and checking it, setting aside a damaged or foreign one, reading
// one that cannot be written, the paths, and closing it on every way out of the process.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/internal/program_setup.h"
#include "engine/internal/store_parts.h"
#include "engine/log.h"

namespace eng::store {

namespace {

int failWith(int rc, std::string& error) {
    error = describe(rc);
    return rc;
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

// quick_check reads every page, so a damaged file is found now rather than at a later write.
int checkIntegrity(std::string& error) {
    std::string answer = "ok";
    int         rc = eachRow("PRAGMA quick_check(1)", error,
                             [&](sqlite3_stmt* st) { answer = text(st, column(st, "quick_check")); });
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
                         const std::string name = text(st, column(st, "name"));
                         if (name == "settings") settingsType = text(st, column(st, "type"));
                         tables.push_back(name);
                     });
    if (rc != SQLITE_OK || tables.empty()) return rc;
    if (settingsType.empty()) {
        error = "it holds another program's tables (" + tables.front() + ", ...) and no settings";
        return SQLITE_NOTADB;
    }
    std::vector<std::string> columns;
    bool                     keyed = false;
    rc = eachRow("PRAGMA table_info(settings)", error, [&](sqlite3_stmt* st) {
        const std::string name = text(st, column(st, "name"));
        columns.push_back(name);
        if (name == "key" && sqlite3_column_int(st, column(st, "pk")) == 1 &&
            text(st, column(st, "type")) == "TEXT")
            keyed = true;
    });
    if (rc != SQLITE_OK) return rc;
    if (settingsType != "table" || columns != std::vector<std::string>{"key", "value"} || !keyed) {
        error = "its settings " + settingsType + " is not settings(key TEXT PRIMARY KEY, value)";
        return SQLITE_NOTADB;
    }
    return SQLITE_OK;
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

}  // namespace

int tryOpen(std::string& error) {
    int rc = openChecked(StoreFile::uri(state().path, ""), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (rc != SQLITE_OK) return rc;
    // A throwaway folder's file need not reach the disk: nothing syncs it.
    if (!exec(state().durable ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)"
                              : "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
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

namespace {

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

// Opens the file, or sets it aside and starts afresh, or reads it only, or keeps the values in
// memory for the run, each with one line.
void openFile() {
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

// The folder of the file, as one spelling: "a//b/./settings.db" and "a/b/settings.db" agree.
std::string folderOf(const std::string& file) {
    return std::filesystem::path(file).lexically_normal().parent_path().string();
}

// The process may end without a word to the engine (the title's back key exits): the store closes
// on the way out, so its -wal and -shm go with it. Never in a copy the opener forked.
void closeAtExit() {
    if (state().opened && state().opener == getpid()) StoreFile::close();
}

}  // namespace

void open() {
    if (state().opened) return;
    std::lock_guard<std::recursive_mutex> turn(StoreFile::fileTurn());
    state().opened = true;
    state().readOnly = false;
    if (state().path.empty()) return;
    static const bool closesAtExit = std::atexit(closeAtExit) == 0;
    (void)closesAtExit;
    state().opener = getpid();
    state().durable = state().throwaway.empty() || folderOf(state().path) != state().throwaway;
    openFile();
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

}  // namespace eng::store

namespace eng {

using namespace store;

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
    state().framesSinceTry = 0;
    state().pending.clear();
    state().badKeys.clear();
}

void StoreFile::setCheckpointsElsewhere(bool elsewhere) {
    state().checkpointsElsewhere = elsewhere;
    std::string ignored;
    if (state().db && !state().readOnly)
        exec(elsewhere ? "PRAGMA wal_autocheckpoint=0" : "PRAGMA wal_autocheckpoint=1000", ignored);
}

void StoreFile::setThrowawayFolder(const std::string& folder) {
    state().throwaway = folder.empty() ? "" : folderOf(folder + "/settings.db");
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

}  // namespace eng
