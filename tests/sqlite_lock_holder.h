// A real sqlite3 program holding the write lock of a store file, as another program would (the
// store and the history must not wait for it in a frame).
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

// The sqlite3 program holding the write lock of a file, as another program would, until it is told
// to let go.
class LockHolder {
public:
    explicit LockHolder(const std::string& file) {
        int in[2];
        if (pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            close(in[1]);
            execlp("sqlite3", "sqlite3", file.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        input_ = in[1];
        // The probe below takes the lock for a moment itself: the program waits that moment out
        // rather than fail to take it (it did, one run in thirty, with three suites at once).
        say(".timeout 5000\nBEGIN IMMEDIATE; INSERT OR REPLACE INTO settings VALUES('held', 1);\n");
        // The lock is taken once a second connection finds the file locked.
        for (int i = 0; i < 500 && !held(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~LockHolder() { release(); }
    void release() {
        if (input_ < 0) return;
        say("COMMIT;\n.quit\n");
        close(input_);
        input_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    static bool held(const std::string& file) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        const bool locked = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return locked;
    }

private:
    void  say(const std::string& text) { (void)!write(input_, text.data(), text.size()); }
    pid_t pid_ = -1;
    int   input_ = -1;
};
