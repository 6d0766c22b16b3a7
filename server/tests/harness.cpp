// The tests' real parts.
#include "server/tests/harness.h"

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "proto/world_proto.h"
#include "tests/build_paths.h"
#include "tests/game_run.h"

// Runs the real programs the tests need: a private PostgreSQL cluster, skerrow-server processes
// and the game itself. Servers and cluster are children made with fork and exec, working in
// temporary folders; their destructors stop them and remove the folders, and a death signal covers
// a test that ends without destructors. A typical test plays a game with playGame, reads its bytes
// with keptRecord, wraps and signs them with submission and sends the result with post. The
// database helpers take the same URLs the servers get, so a test can look behind the API.
extern char** environ;

namespace server_test {
namespace fs = std::filesystem;

namespace {

// mkdtemp writes the real name over the X's in place, so `pattern` is the folder's path
// afterwards. Empty means it could not be made.
std::string tempFolder(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Binding with port 0 lets the kernel choose, and getsockname tells which port it was. The socket
// is closed before returning, so the port is not reserved; that is why the cluster's start makes
// several attempts.
int freePort() {
    const int   s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

// fork + exec, as `uid` when running as root; output to log. The child dies with us when dies.
pid_t spawn(const std::vector<std::string>& args, uid_t uid, gid_t gid, const std::string& log, bool dies) {
    std::vector<char*>       argv;
    // execv wants writable pointers, and they point into this copy, which therefore has to outlive
    // them.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Opened before the change of user, so the log needs to be writable only for the user running
    // the tests.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // Groups first, then gid, then uid: once the uid is given up, the process may no longer change
    // the other two.
    if (geteuid() == 0 && uid != 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
        _exit(126);
    if (dies) prctl(PR_SET_PDEATHSIG, SIGQUIT);  // after setuid, which clears it
    // If the parent died between fork and prctl, no death signal would ever come, so the child
    // checks that it still has the same parent.
    if (getppid() != parent) _exit(125);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit keeps the child from running the exit handlers and
    // flushing the buffers it inherited from the test.
    _exit(127);
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal is reported as a shell does: SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// ---- PostgreSQL ---------------------------------------------------------------------------------

PgCluster& PgCluster::shared() {
    // Made on first use and destroyed when the test program exits, so initdb runs once however
    // many tests ask for a database.
    static PgCluster cluster;
    return cluster;
}

PgCluster::PgCluster() {
    glob_t found{};
    if (glob("/usr/lib/postgresql/*/bin/postgres", 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
        why_ = "PostgreSQL is not installed (apt-get install postgresql)";
        globfree(&found);
        return;
    }
    // glob sorts its matches by name and the last one is taken: with versions 15 and 16 installed,
    // 16.
    bin_ = fs::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    globfree(&found);
    gid_t gid = 0;
    if (geteuid() == 0) {
        // PostgreSQL will not run as root: the cluster belongs to the postgres user.
        const passwd* pw = getpwnam("postgres");
        if (!pw) {
            why_ = "there is no postgres user to run the cluster as";
            return;
        }
        uid_ = pw->pw_uid;
        gid = pw->pw_gid;
    }
    dir_ = tempFolder("skerrow-pg");
    // The server runs as another user when the tests run as root, and that user must own the
    // folder to create files in it.
    if (dir_.empty() || chown(dir_.c_str(), uid_ ? uid_ : geteuid(), uid_ ? gid : getegid()) != 0) {
        why_ = "cannot make the cluster's folder";
        return;
    }
    const std::string log = dir_ + "/log.txt";
    // Waited for, since postgres can start only on a finished data folder. "trust" lets the tests
    // connect without a password.
    if (waitFor(spawn({bin_ + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                       "--locale=C", "--no-sync"},
                      uid_, gid, log, false)) != 0) {
        why_ = "initdb failed: " + testing_game::readFile(log);
        return;
    }
    // Each attempt takes a new port. url_ is set only once the server answers, and so ends the
    // loop.
    for (int attempt = 0; attempt < 5 && url_.empty(); ++attempt) {
        port_ = freePort();
        // fsync is off because the data is thrown away afterwards, and -k keeps the Unix socket in
        // the cluster's own folder. The final true ties the server's life to the test's.
        postmaster_ = spawn({bin_ + "/postgres", "-D", dir_ + "/data", "-p", std::to_string(port_), "-k",
                             dir_, "-h", "127.0.0.1", "-c", "fsync=off", "-c", "max_connections=300"},
                            uid_, gid, log, true);
        const std::string conninfo =
            "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=postgres";
        // Up to 300 tries 100 ms apart, about 30 seconds.
        for (int i = 0; i < 300; ++i) {
            if (PQping(conninfo.c_str()) == PQPING_OK) {
                url_ = "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/postgres";
                break;
            }
            if (waitpid(postmaster_, nullptr, WNOHANG) == postmaster_) break;  // the port was taken
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (url_.empty()) why_ = "postgres did not start: " + testing_game::readFile(log);
}

PgCluster::~PgCluster() {
    if (postmaster_ > 0) {
        // SIGQUIT is PostgreSQL's immediate shutdown; nothing needs saving. The wait comes before
        // the folder is removed, so the server is gone by then.
        kill(postmaster_, SIGQUIT);
        waitFor(postmaster_);
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string PgCluster::freshDatabase() {
    if (!up()) return {};
    // Names count up as t1, t2 and so on, so each call makes a database of its own.
    const std::string name = "t" + std::to_string(++databases_);
    PGconn*           c = PQconnectdb(
                  ("host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=postgres").c_str());
    PGresult*  r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    return ok ? "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + name : std::string();
}

std::string backendName(Backend b) { return b == Backend::Sqlite ? "Sqlite" : "Postgres"; }

// For SQLite the same folder gives the same file, so a test can reopen its database; for
// PostgreSQL every call makes a new one.
std::string freshDb(Backend b, const std::string& folder) {
    if (b == Backend::Sqlite) return "sqlite:" + folder + "/world.db";
    return PgCluster::shared().freshDatabase();
}

// ---- skerrow-server -----------------------------------------------------------------------------

ServerProcess::ServerProcess(std::vector<std::string> args, std::vector<std::string> env) {
    dir_ = tempFolder("skerrow-server-test");
    verifyOnly_ = std::find(args.begin(), args.end(), "--verify-only") != args.end();
    std::vector<std::string> all = {testing_paths::server()};
    // Port 0 lets the system choose a free port, which is then read from the server's output. A
    // test that needs a fixed address passes its own --listen.
    if (!verifyOnly_ && std::find(args.begin(), args.end(), "--listen") == args.end())
        all.insert(all.end(), {"--listen", "127.0.0.1:0"});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const std::string& e : env) envText.push_back(e);
    std::vector<char*> argv, envp;
    // The pointers are taken only after the strings are complete, since a growing vector would
    // move them. All of it is built before fork, leaving the child little to do.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = dir_ + "/out.txt", err = dir_ + "/err.txt";
    pid_ = fork();
    if (pid_ == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        // The signal is tied to the thread that forked, not to the whole test: the server is
        // killed when that thread ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(dir_.c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    const std::string marker = verifyOnly_ ? "verifying games" : "listening on http://";
    // Waits up to 600 times 50 ms, about 30 seconds, for the line that says the server is ready.
    for (int i = 0; i < 600; ++i) {
        const std::string text = testing_game::readFile(out);
        const size_t      at = text.find(marker);
        if (at != std::string::npos) {
            if (!verifyOnly_) url_ = text.substr(at + 13, text.find(' ', at + 13) - at - 13);
            return;
        }
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The process has been reaped, so its pid may belong to another one later; -1 keeps
            // stop and kill9 from signalling it.
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

world::ServerUrl ServerProcess::address() const {
    world::ServerUrl u;
    world::parseServerUrl(url_, u);
    return u;
}

// Ends the server with no chance to finish anything, as a crash would. Does nothing when it is not
// running.
void ServerProcess::kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitFor(pid_);
    pid_ = -1;
}

// Asks with SIGTERM and gives the server about 10 seconds, then kills it. The result is the exit
// code, 128 plus the signal number if a signal ended it, or -1 when it was not running or had to
// be killed.
int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill9();
    return -1;
}

std::string ServerProcess::errors() const { return testing_game::readFile(dir_ + "/err.txt"); }
std::string ServerProcess::output() const { return testing_game::readFile(dir_ + "/out.txt"); }

// Reads the whole error file again every 20 ms and counts from its start, so text written before
// the call counts too. To wait for a further occurrence, ask for one more than are already there.
bool ServerProcess::waitForError(const std::string& text, double seconds, size_t times) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        const std::string seen = errors();
        size_t            n = 0;
        for (size_t at = seen.find(text); at != std::string::npos && n < times; at = seen.find(text, at + 1))
            ++n;
        if (n >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// ---- the program and its history ----------------------------------------------------------------

Folder::Folder() : path(tempFolder("skerrow-world-test")) {}
Folder::~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

ProgramRun skerrow(const std::vector<std::string>& args, double timeoutSeconds) {
    testing_game::RunSpec spec;
    spec.args = args;
    spec.defaults = false;
    spec.timeoutSeconds = timeoutSeconds;
    const testing_game::GameRun r = testing_game::runGame(spec);
    return {r.status, r.out, r.err};
}

bool playScoringGame(const std::string& dataDir, std::string& error) {
    return playGame(
        dataDir,
        "at 1.5 tap 182 339\nat 1.5 tap 893 424\nat 2.2 tap 557 192\nat 2.2 tap 467 545\nat 9 quit\n", error);
}

bool playGame(const std::string& dataDir, const std::string& text, std::string& error) {
    Folder            f;
    const std::string script = f.path + "/game.txt";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the program opens it.
    std::ofstream(script) << text;
    const ProgramRun r =
        skerrow({"--headless", "--no-java", "--level", "1", "--data-dir", dataDir, "--script", script});
    if (r.status != 0) error = r.err;
    return r.status == 0;
}

std::string sqliteOne(const std::string& path, const std::string& sql) {
    sqlite3*    db = nullptr;
    std::string out;
    sqlite3_open(path.c_str(), &db);
    // The program or a server may hold the file locked; wait up to 5 seconds before giving up.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    // Reads the first column of the first row by length, so a binary record with zero bytes comes
    // through whole. A failed statement or no row leaves the result empty.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    // The bytes belong to the statement and were copied above. It is finalised before the close,
    // as sqlite3_close refuses a connection with open statements.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string dbOne(const std::string& url, const std::string& sql) {
    // Drops "sqlite:", so "sqlite:/tmp/a/world.db" opens "/tmp/a/world.db".
    if (url.rfind("sqlite:", 0) == 0) return sqliteOne(url.substr(7), sql);
    PGconn*     c = PQconnectdb(url.c_str());
    PGresult*   r = PQexec(c, sql.c_str());
    // Copied into a string before PQclear frees the result. A null value, no row and a failed
    // query all read as empty.
    std::string out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    PQfinish(c);
    return out;
}

bool keptRecord(const std::string& dataDir, long long id, std::string& record) {
    record = sqliteOne(dataDir + "/settings.db", "SELECT record FROM games WHERE id=" + std::to_string(id));
    return !record.empty();
}

world::HttpAnswer get(const ServerProcess& s, const std::string& path) {
    return world::httpExchange(s.address(), "GET", path, "", "", 20, 8 << 20);
}

world::HttpAnswer post(const ServerProcess& s, const std::string& path, const std::string& body,
                       const std::string& type) {
    return world::httpExchange(s.address(), "POST", path, body, type, 20, 8 << 20);
}

std::string submission(const std::string& record, const std::string& name, std::string& secretKey) {
    world::cryptoReady();
    // An empty key makes a new pair and hands the secret back through the argument; passing it in
    // again submits as the same player.
    if (secretKey.empty()) {
        std::string publicKey;
        world::makeKeyPair(publicKey, secretKey);
    }
    // The signature covers the name together with the record's digest, so changing either
    // afterwards makes it invalid.
    const std::string sig = world::sign(world::signedMessage(name, world::digestOf(record)), secretKey);
    // The replace handler matters for names that are not valid UTF-8: dump would throw on them by
    // default, and here the bad bytes become replacement characters.
    return nlohmann::json{{"name", name},
                          {"publicKey", world::toBase64(world::publicKeyOf(secretKey))},
                          {"signature", world::toBase64(sig)},
                          {"record", world::toBase64(record)}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace server_test
