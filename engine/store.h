// The key-value store: booleans and integers under string keys, persisted in SQLite.
//
// One table settings(key TEXT PRIMARY KEY, value) in "settings.db" in the writable folder, WAL
// journal, synchronous=NORMAL: every set is its own committed transaction, so a write survives the
// process being killed at any later moment. A file that is not a database, or a damaged one, is
// moved aside as "settings.db.corrupt-<time>" with one log line, and the game starts with
// defaults; so is another program's database (tables, but no settings(key TEXT PRIMARY KEY, value)).
// A -wal that does not belong to the file (the file checks out only without it) is moved aside as
// "settings.db-wal.foreign-<time>" and the file's own settings are kept.
//
// A file that cannot be written (full disk, read-only file or folder, locked) is still read; new
// values are kept in memory for the run with one log line, and written at a later set if the file
// can be written by then. Values are checked on read: one of the wrong type, or outside the range
// asked for, reads as the default with one line naming the key, and the file keeps it until the game
// sets that key. Every set appears in the trace as a "store" event.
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
    void flush() {}  // every set is already committed

    // Where the file lives (the program sets it before the game starts). Closes an open file.
    static void        setPath(const std::string& file);
    static std::string path();
    static void        close();
    // Whether the file opened and takes writes (false: new values live in memory only).
    bool isPersistent();
    // Whether stored values are read from the file (also when it cannot be written).
    bool isReadable();
    // Called after every set that reached the file (the browser copies the folder to IndexedDB).
    static void setAfterWrite(void (*hook)());
};

}  // namespace eng
