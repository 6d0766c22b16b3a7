// What the settings store's files share: its connection and statements (store_connection.cpp), the
// file's life (store_file.cpp: open, checks, set aside; store_salvage.cpp: damage outside the
// settings) and the writes that wait (store_pending.cpp). The API the game sees is engine/store.h.
//
// Costs: a statement is prepared once a connection and reset after each use; values are read from
// the file once and kept in memory, and looked at again (PRAGMA data_version, one read transaction)
// at most every kLookSeconds of wall clock, only when a read comes. A write of a durable store is one
// committed transaction; a throwaway folder's store gathers writes for one transaction a while.
// Engine store files only.
#pragma once

#include <string>

#include "engine/internal/context.h"

namespace eng::store {

// A write during play waits at most this long for a lock another connection holds (another copy of
// the game, the program's history writer, another program): the frame goes on, the value waits.
constexpr int kWriteWaitMs = 4;

// The store's state in the engine's context.
StoreState& state();
double      wallClock();

// ---- the connection (store_connection.cpp) ----------------------------------------------------------

enum class Sql { Set, Raise, Values, DataVersion };
// The statement on this connection, prepared on first use (null when it cannot be); reset it after use.
sqlite3_stmt* statement(Sql which);
// Finalises the statements and closes the connection.
void closeDb();
// SQLite's message, with the system's reason when there is one.
std::string describe(int rc);
bool        exec(const char* sql, std::string& error);
// The index of the result column called `name` (-1 when there is none): rows are read by name.
int         column(sqlite3_stmt* st, const char* name);
std::string text(sqlite3_stmt* st, int column);
// A problem with what the file holds rather than with reaching it: the file is moved aside.
bool unusable(int rc);

// Reads every value the file holds into memory (after the file is opened, and when it changed).
void readValues();
// At most every kLookSeconds: reads the values again when another connection changed the file.
void lookAgain();

// ---- the file's life (store_file.cpp, store_salvage.cpp) ------------------------------------------

// Opens the file once per path: checked, set aside when damaged, read only when it cannot be
// written, or not at all (the values then live in memory for the run).
void open();
int  tryOpen(std::string& error);
int  tryOpenReadOnly(std::string& error);
// A read-only file may be writable again (space freed, lock gone).
void reopenForWriting();
// "<base><time>", or "<base><time>-N" when that name is taken: a file moved aside never replaces one.
std::string freeName(const std::string& base);
// Whether the file exists and holds at least a byte.
bool holdsData(const std::string& file);
// Whether the settings table of a file that failed its check reads whole.
bool settingsIntact();
// Damage outside the settings: a new file keeps them and the other rows that read; true when done.
bool salvageOthers(const std::string& why);

// ---- writes (store_pending.cpp) ---------------------------------------------------------------------

// Writes every value not yet in the file; what cannot be written stays pending. `paced`: between
// frames, at most every kRetrySeconds (a throwaway store's gathered writes, a file that failed).
void flushPending(bool paced = false);

}  // namespace eng::store
