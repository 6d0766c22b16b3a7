// The world leaderboard's tests run on the real parts: a PostgreSQL cluster of their own (initdb and
// postgres as the unprivileged "postgres" user when the tests run as root, on 127.0.0.1 and a free
// port, in a temporary folder, stopped with the test process), SQLite files, real skerrow-server
// processes on 127.0.0.1 and the real skerrow program playing, submitting, listing and watching.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/world/world_client.h"

namespace server_test {

// A private PostgreSQL cluster: made on first use, stopped when the process ends (also when the
// process is killed: the postmaster gets SIGQUIT when its parent dies).
class PgCluster {
public:
    static PgCluster&  shared();  // one per test process
    bool               up() const { return !url_.empty(); }
    const std::string& why() const { return why_; }
    // A fresh, empty database on the cluster; its URL.
    std::string freshDatabase();
    ~PgCluster();

private:
    PgCluster();
    std::string dir_, url_, why_, bin_;
    int         port_ = 0, databases_ = 0;
    pid_t       postmaster_ = -1;
    uid_t       uid_ = 0;
};

// A skerrow-server process; stopped (SIGTERM, then SIGKILL) when destroyed, and killed when the
// thread that started it ends.
class ServerProcess {
public:
    // args after the program; --listen 127.0.0.1:0 is added unless args has --verify-only.
    ServerProcess(std::vector<std::string> args, std::vector<std::string> env = {});
    ~ServerProcess();
    bool               started() const { return !url_.empty() || verifyOnly_; }
    const std::string& url() const { return url_; }  // http://127.0.0.1:PORT
    world::ServerUrl   address() const;
    pid_t              pid() const { return pid_; }
    void               kill9();
    int                stop();          // SIGTERM and wait; the exit status
    std::string        errors() const;  // what it wrote to stderr
    std::string        output() const;  // and to stdout
    // Until stderr holds text `times` times (or the seconds pass).
    bool waitForError(const std::string& text, double seconds, size_t times = 1) const;

private:
    pid_t       pid_ = -1;
    bool        verifyOnly_ = false;
    std::string dir_, url_;
};

struct ProgramRun {
    int         status = -1;
    std::string out, err;
};
// Runs the skerrow program (no shell), headless and without Java unless args say otherwise.
ProgramRun skerrow(const std::vector<std::string>& args, double timeoutSeconds = 120);

// A folder removed at the end.
struct Folder {
    Folder();
    ~Folder();
    std::string path;
};

// A level 1 game of 400 points played headless into dataDir's history (the tests' fixture game).
bool playScoringGame(const std::string& dataDir, std::string& error);
// A level 1 game played headless with this script.
bool playGame(const std::string& dataDir, const std::string& script, std::string& error);
// Level 1 left alone: no points, its board at about 4.5 s.
constexpr const char* kIdleGame = "at 8 quit\n";
// A game's packed record and score from dataDir's history ("best N" or an id).
bool keptRecord(const std::string& dataDir, long long id, std::string& record);
// Runs SQL on an SQLite file; the first column of the first row.
std::string sqliteOne(const std::string& path, const std::string& sql);
// The first column of the first row of sql on a database URL (SQLite or PostgreSQL).
std::string dbOne(const std::string& url, const std::string& sql);

// HTTP to a server (the client's own code: world_client.h).
world::HttpAnswer get(const ServerProcess& s, const std::string& path);
world::HttpAnswer post(const ServerProcess& s, const std::string& path, const std::string& body,
                       const std::string& type = "application/json");
// A signed submission body for a record, under name, with the secret key (made when empty).
std::string submission(const std::string& record, const std::string& name, std::string& secretKey);

// The backends every end-to-end test runs on.
enum class Backend { Sqlite, Postgres };
std::string backendName(Backend b);
// A fresh database URL for the backend (an SQLite file in folder); empty when PostgreSQL is not
// there (the test skips with PgCluster::shared().why()).
std::string freshDb(Backend b, const std::string& folder);

}  // namespace server_test
