// Damage outside the settings (the program's game history beside them): a new file gets the
// settings and the other tables' rows that still read, and the damaged file is kept aside whole.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/internal/program_setup.h"
#include "engine/internal/store_parts.h"
#include "engine/log.h"

namespace eng::store {

namespace {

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
    if (sqlite3_prepare_v2(db, ("SELECT max(rowid) AS largest FROM " + table).c_str(), -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        largest = sqlite3_column_int64(st, column(st, "largest"));
    sqlite3_finalize(st);
    st = nullptr;
    if (sqlite3_prepare_v2(db,
                           ("SELECT rowid AS id FROM " + table + " WHERE rowid > ?1 ORDER BY rowid").c_str(),
                           -1, &st, nullptr) == SQLITE_OK) {
        const int id = column(st, "id");
        long long after = 0, stride = 1;
        for (int probes = 0; probes < 200 && after < most; ++probes, stride *= 2) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, after);
            int rc = SQLITE_OK;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                after = std::max(after, sqlite3_column_int64(st, id));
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
    const int type = ok ? column(st, "type") : -1, name = ok ? column(st, "name") : -1,
              made = ok ? column(st, "sql") : -1;
    int rc = SQLITE_OK;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW)
        schema.push_back({text(st, type), text(st, name), text(st, made)});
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

}  // namespace

// Whether the settings table (and its index) checks out whole in a file that does not.
bool settingsIntact() {
    sqlite3* db = nullptr;
    bool     intact = false;
    if (sqlite3_open_v2(StoreFile::uri(state().path, "?mode=ro").c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        intact = sqlite3_prepare_v2(db, "PRAGMA quick_check(settings)", -1, &st, nullptr) == SQLITE_OK &&
                 sqlite3_step(st) == SQLITE_ROW && text(st, column(st, "quick_check")) == "ok";
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return intact;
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

}  // namespace eng::store
