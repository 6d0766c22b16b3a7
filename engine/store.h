// The key-value store: booleans and integers under string keys, persisted in SQLite.
//
// One table settings(key TEXT PRIMARY KEY, value) in "settings.db" in the writable folder, WAL
// journal, synchronous=NORMAL: every set is its own committed transaction, so a write survives the
// process being killed at any later moment (a folder thrown away at the end of the run gathers its
// writes instead). Values are read from memory: the file is read once, and again only when another
// connection has changed it (looked at, at most every 50 ms, when a read comes). A file that is not a
// database, or a damaged one, is moved aside as "settings.db.corrupt-<time>" with one log line, and the game
// starts with defaults; so is another program's database (tables, but no settings(key TEXT PRIMARY KEY,
// value)). A -wal that does not belong to the file (the file checks out only without it) is moved aside as
// "settings.db-wal.foreign-<time>" and the file's own settings are kept.
//
// Damage outside the settings table (the program's game history beside it) keeps the settings: a
// new file gets them and the other tables' rows that still read, and the damaged file is kept as
// "settings.db.corrupt-<time>". A FIFO, device or folder at the path (or at its -wal or -shm) is never
// opened: one line, and the settings live in memory for the run; nothing is made beside it.
//
// No write holds a frame: a lock held by another connection (another copy of the game, the
// program's history writer, another program) is waited for at most a few milliseconds. A file that
// cannot be written (locked, full disk, read-only file or folder) is still read; new values wait in
// memory with one log line and are written by a later set or between frames (tried again every
// quarter second) once the file can be written; finish() gives them a last bounded chance at exit.
// Values are checked on read: one of the wrong type, or outside the range asked for, reads as the
// default with one line naming the key, and the file keeps it until the game sets that key. Every
// set and raise appears in the trace as a "store" event.
#pragma once

#include <string>

namespace eng {

class UserDefault {
public:
    static UserDefault* getInstance();
    bool                getBoolForKey(const char* key, bool defaultValue = false);
    int                 getIntegerForKey(const char* key, int defaultValue = 0);
    // A stored value outside min..max reads as defaultValue (with one line naming the key).
    int  getIntegerForKey(const char* key, int defaultValue, int min, int max);
    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    // Raises the integer under key to value, keeping what the file holds when that is a larger whole
    // number of 32 bits: one statement (max in the UPDATE), so a second copy of the game (a window
    // and a headless run, another tab) that read an older value can never lower it. Anything else
    // under the key (another type, out of range) is replaced. Traced like a set. For high scores.
    void raiseIntegerForKey(const char* key, int value);
    void flush() {}  // every set is already committed (or waits, see above)

    // Whether the file opened and takes writes (false: new values live in memory only).
    bool isPersistent();
    // Whether stored values are read from the file (also when it cannot be written).
    bool isReadable();
};

}  // namespace eng
