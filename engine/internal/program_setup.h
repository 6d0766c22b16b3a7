// What only the program sets up in the engine, never the game: where the game's files and the
// player's folder are, the store file's life (its path, closing, the retries between frames, the
// last try at exit, the turn shared with the program's own writer of that file) and the log's
// outlets. The backend, the program and the tests include it; a game sees the store's values
// (engine/store.h) and the files' paths (engine/texture.h) only.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace eng {

class StoreFile {
public:
    // Where the file lives (the program sets it before the game starts). Closes an open file.
    static void        setPath(const std::string& file);
    static std::string path();
    // Writes what waits and closes the file (the process's exit closes it too, however it comes).
    static void close();
    // A folder removed at the end of the run (a headless run's or a replay's own): a store file in
    // it need not survive the process, so its writes are gathered in memory and written together
    // between frames (at most every quarter second) and at the end, and nothing syncs it. The same
    // values and the same trace as a durable store. "" (the default): every store is durable.
    static void setThrowawayFolder(const std::string& folder);
    // Called after every set that reached the file (the browser copies the folder to IndexedDB).
    static void setAfterWrite(void (*hook)());
    // Between frames (the director, each step): values that wait for the file are tried again, at
    // most every quarter second of wall clock. Nothing to do, nothing spent.
    static void retryPending();
    // A thread of the program takes the write-ahead log into the file (checkpoints, which sync the
    // disk), so the store's writes never do it in a frame; without one (the browser) they do.
    static void setCheckpointsElsewhere(bool elsewhere);
    // Another writer of the same file in this process (the program's game history, on a thread of
    // its own) holds this around each transaction, and the store holds it around its writes: the
    // two take turns instead of meeting SQLite's lock, which a write of the store does not wait for.
    // Hold it only while the transaction cannot wait (the SQLite write lock already taken).
    static std::recursive_mutex& fileTurn();
    // At exit, before close: tries for up to `seconds` (wall clock) to write the values that wait.
    // What still waits after that, as "key value, key value" ("" when everything is in the file).
    static std::string finish(double seconds);

    // The path as an SQLite URI file name, with parameters ("?mode=ro"): '%', '?' and '#' escaped.
    static std::string uri(const std::string& path, const char* parameters);
    // What is at `path` when it is no regular file ("a FIFO", "a device", "a folder", …); "" for a
    // regular file or nothing at all. SQLite would block on a FIFO and write its -wal and -shm
    // beside a device: no store file is ever opened there.
    static std::string specialFileAt(const std::string& path);
    // "<file> is a FIFO" when the file or its -wal or -shm is no regular file; "" when all are (or
    // absent).
    static std::string problemAt(const std::string& file);
};

class FileRoots {
public:
    // The resource root (pictures, sounds, font) and the writable folder (store, screenshot).
    static void setResourceRoot(const std::string& dir);
    static void setWritablePath(const std::string& dirWithSlash);
};

// The stderr copy of the debug and Android-style logs, on or off (a program turns it on for
// --verbose; tests and benches that only want the trace turn it off). Warnings always go there.
void setLogToStderr(bool enabled);

// Receives the text of every debug-log and Android-log line (tests capture lines with it).
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace eng
