// The key-value store: booleans and integers under string keys, persisted in SQLite.
//
// One table settings(key TEXT PRIMARY KEY, value) in "settings.db" in the writable folder, WAL
// journal, synchronous=NORMAL: every set is its own committed transaction, so a write survives the
// process being killed at any later moment. A file that is not a database, or a damaged one, is
// moved aside as "settings.db.corrupt-<time>" with one log line, and the game starts with
// defaults. Every set appears in the trace as a "store" event.
#pragma once

#include <string>

namespace eng {

class UserDefault {
public:
    static UserDefault* getInstance();
    bool                getBoolForKey(const char* key, bool defaultValue = false);
    int                 getIntegerForKey(const char* key, int defaultValue = 0);
    void                setBoolForKey(const char* key, bool value);
    void                setIntegerForKey(const char* key, int value);
    void                flush() {}  // every set is already committed

    // Where the file lives (the program sets it before the game starts). Closes an open file.
    static void        setPath(const std::string& file);
    static std::string path();
    static void        close();
    // Whether the file opened and works (false: values live in memory only).
    bool isPersistent();
    // Called after every set that reached the file (the browser copies the folder to IndexedDB).
    static void setAfterWrite(void (*hook)());
};

}  // namespace eng
