// The other ends of the world client's tests.
#include "server/tests/peers.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/build_paths.h"
#include "tests/game_run.h"

// Stands up the far ends a world client talks to in tests, and runs the client itself while
// measuring it. ScriptedServer accepts on one thread and serves each connection on its own,
// reading the request before a callback chooses the bytes sent back. TlsFront makes its
// certificates with openssl, writes a configuration with one TLS port per certificate and hands it
// to Nginx, which polls those ports until they answer. runClient forks the program with an
// environment built from scratch and collects its output, status and peak memory. Failures to
// start Nginx or TlsFront are kept as text in why_, and up() is true while that text is empty.
extern char** environ;

namespace server_test {
namespace {

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a peer that has hung up
// into an error return; without it SIGPIPE would end the test process. An error ends the sending
// without a report.
void sendAll(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

int listenLoopback(int& port) {
    const int   fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 32) != 0) return -1;
    // The port was zero at bind, so the kernel picked one; this reads back which.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    return fd;
}

// The port is let go again before it is returned, so nothing reserves it: use it soon.
int freePort() {
    int       port = 0;
    const int fd = listenLoopback(port);
    close(fd);
    return port;
}

int connectLoopback(int port) {
    const int   fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A completed connect is enough to count as up; nothing is sent. Nginx's constructor uses this as
// its readiness test.
bool accepts(int port) {
    const int fd = connectLoopback(port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The request's head and, when it says how long, its body (read so that closing sends no reset).
std::string readRequest(int fd) {
    // The limit holds for each recv, not the whole request: a client quiet for 10 seconds makes
    // recv fail, and reading stops with what has come.
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string head;
    char        buffer[8192];
    size_t      end = std::string::npos;
    while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < 65536) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return head;
        head.append(buffer, static_cast<size_t>(n));
    }
    // Header names may come in any case, so the search runs on a lowercased copy; the head
    // returned keeps its own case.
    std::string lower = head.substr(0, end);
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The leading line break makes the name match only at the start of a header line. The pattern
    // is 17 characters long, so at + 17 is just past the colon, and stoul skips the space before
    // the number.
    const size_t at = lower.find("\r\ncontent-length:");
    size_t       body = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
    // The reads above may already have taken part of the body. With 120 bytes read and the blank
    // line at 96, 120 - 96 - 4 = 20 body bytes are here, and only the rest is waited for. Reading
    // stops at 8 MiB whatever length was announced.
    for (size_t have = head.size() - end - 4; have < body && have < (8u << 20);) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    return head.substr(0, end);
}

// Starts with a control byte, so no ordinary HTTP answer can be mistaken for this marker.
const char kZeros[] = "\x01zeros:";

}  // namespace

// The answer carries a recipe, not the zeros themselves: zeros(5, head) is the marker, "5", a
// newline and then head. Only the first newline ends the number, so head may hold line breaks of
// its own.
std::string zeros(size_t n, const std::string& head) { return kZeros + std::to_string(n) + "\n" + head; }

// ---- a scripted server --------------------------------------------------------------------------

ScriptedServer::ScriptedServer(Answer answer, int tunnelPort)
    : answer_(std::move(answer)), tunnelPort_(tunnelPort) {
    fd_ = listenLoopback(port_);
    acceptor_ = std::thread([this] {
        for (;;) {
            // Close-on-exec keeps the connection out of programs the tests start; an inherited
            // copy would hold it open after serve has closed its own.
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0 && errno == EINTR) continue;
            if (c < 0 || stopping_) {
                if (c >= 0) close(c);
                return;
            }
            std::lock_guard<std::mutex> lock(lock_);
            // A thread for each connection, so that a silent answer or a long tunnel does not hold
            // up the next client.
            threads_.emplace_back([this, c] { serve(c); });
        }
    });
}

ScriptedServer::~ScriptedServer() {
    // Set before the listener goes, so that the acceptor, silent answers and tunnels all see the
    // end coming.
    stopping_ = true;
    // Wakes the acceptor out of a blocked accept4, which closing the descriptor alone does not do
    // on Linux.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    acceptor_.join();
    std::lock_guard<std::mutex> lock(lock_);
    for (std::thread& t : threads_) t.join();
}

std::vector<std::string> ScriptedServer::requests() {
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
}

void ScriptedServer::serve(int c) {
    const std::string head = readRequest(c);
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Noted before answer_ runs, so a request shows in requests() even while its answer is
        // silent or still being made.
        requests_.push_back(head.substr(0, head.find("\r\n")));
    }
    // tunnel takes over the connection and closes it, hence the return without reaching the close
    // below.
    if (head.rfind("CONNECT ", 0) == 0 && tunnelPort_) return tunnel(c);
    const std::string bytes = answer_(head);
    // Looks at stopping_ every 50 ms, so the connection closes soon after the server begins to go
    // away.
    if (bytes == kSilent) {
        while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (bytes.rfind(kZeros, 0) == 0) {
        const size_t      newline = bytes.find('\n');
        // The number lies between the marker and the newline; what follows the newline is the real
        // head.
        const size_t      n = std::stoul(bytes.substr(strlen(kZeros), newline));
        const std::string h = bytes.substr(newline + 1);
        // Fresh anonymous pages read as zeros without being filled. Only the pages under the head
        // are written, so a huge n costs address space and hardly any memory, where a string of n
        // bytes would touch every page.
        void* all = mmap(nullptr, h.size() + n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (all != MAP_FAILED) {
            memcpy(all, h.data(), h.size());
            for (size_t sent = 0; sent < h.size() + n;) {
                const ssize_t k = send(c, static_cast<char*>(all) + sent, h.size() + n - sent, MSG_NOSIGNAL);
                if (k <= 0) break;
                sent += static_cast<size_t>(k);
            }
            munmap(all, h.size() + n);
        }
        // Ends the sending side, so the client sees the end of the answer even when the head gives
        // no length.
        shutdown(c, SHUT_WR);
    } else {
        sendAll(c, bytes);
        shutdown(c, SHUT_WR);
    }
    close(c);
}

void ScriptedServer::tunnel(int c) {
    const int far = connectLoopback(tunnelPort_);
    // Success is announced only once the far side is connected; otherwise the client's connection
    // is closed without a byte.
    if (far >= 0) sendAll(c, "HTTP/1.1 200 Connection established\r\n\r\n");
    pollfd ends[2] = {{c, POLLIN, 0}, {far, POLLIN, 0}};
    char   buffer[16384];
    while (far >= 0 && !stopping_) {
        // Wakes at least every 100 ms even when neither end has data, so that stopping_ is
        // noticed.
        if (poll(ends, 2, 100) < 0) break;
        bool open = true;
        for (int i = 0; i < 2 && open; ++i)
            if (ends[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                // Hang-ups and errors are also read here, so they show as n <= 0. Either end
                // closing ends the tunnel in both directions.
                const ssize_t n = recv(ends[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    open = false;
                else
                    sendAll(ends[1 - i].fd, std::string(buffer, static_cast<size_t>(n)));
            }
        if (!open) break;
    }
    if (far >= 0) close(far);
    close(c);
}

// ---- nginx with TLS -----------------------------------------------------------------------------

int runTool(const std::vector<std::string>& argv, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Empty input, so a tool that asks a question gets end of file and cannot wait on a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending lets several tools share one log, so a failure can be reported with everything
    // said before it.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The spawn call wants writable char pointers. They point into this copy, which must stay
    // unchanged until the spawn is done.
    std::vector<std::string> copy = argv;
    std::vector<char*>       args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t      pid = -1;
    const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid) return -1;
    // A tool ended by a signal gives 128 plus its number, as shells do: SIGKILL (9) gives 137. So
    // 0 means a normal, successful exit, and -1 that it could not be started or waited for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool makeTestCa(const std::string& dir, const std::string& name, const std::string& log) {
    // The certificate signs itself (-x509), and -nodes leaves the key unencrypted, so openssl asks
    // for no passphrase here or when the key signs later.
    return runTool({"openssl",
                    "req",
                    "-x509",
                    "-newkey",
                    "ec",
                    "-pkeyopt",
                    "ec_paramgen_curve:prime256v1",
                    "-nodes",
                    "-keyout",
                    dir + "/" + name + ".key",
                    "-out",
                    dir + "/" + name + ".pem",
                    "-days",
                    "3",
                    "-subj",
                    "/CN=Skerrow " + name,
                    "-addext",
                    "basicConstraints=critical,CA:TRUE",
                    "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"},
                   log) == 0;
}

bool makeTestCertificate(const std::string& dir, const std::string& name, const std::string& alt,
                         const std::string& ca, const std::string& log) {
    const std::string p = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it below.
    std::ofstream(p + ".ext") << "subjectAltName=" << alt
                              << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    // First a key and a signing request, then the CA's signature, where the extension file adds
    // the names in alt. The CA's files must already be in dir. A failed request skips the signing.
    return runTool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", p + ".key", "-out", p + ".csr", "-subj", "/CN=" + name},
                   log) == 0 &&
           runTool({"openssl", "x509", "-req", "-in", p + ".csr", "-CA", dir + "/" + ca + ".pem", "-CAkey",
                    dir + "/" + ca + ".key", "-CAcreateserial", "-out", p + ".pem", "-days", "3", "-extfile",
                    p + ".ext"},
                   log) == 0;
}

int freeLoopbackPort(bool both) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = freePort();
        // With both set, the same number must also be free on ::1, which the bind below tries; a
        // port taken there costs one of the 50 attempts. 0 means none was found.
        if (!both) return port;
        const int    fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(static_cast<uint16_t>(port));
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (free) return port;
    }
    return 0;
}

// ---- nginx --------------------------------------------------------------------------------------

bool Nginx::installed() { return access("/usr/sbin/nginx", X_OK) == 0; }

Nginx::Nginx(const std::string& dir, const std::string& conf, const std::vector<int>& ports) {
    const std::string log = dir + "/nginx.out";
    std::ofstream(dir + "/nginx.conf") << conf;
    // "daemon off" keeps nginx in the foreground, so pid_ is the master process that the
    // destructor signals and waits for. -e sends errors from before the configuration is read to
    // the same folder.
    std::vector<std::string> copy = {"/usr/sbin/nginx",
                                     "-p",
                                     dir,
                                     "-e",
                                     dir + "/error.log",
                                     "-c",
                                     dir + "/nginx.conf",
                                     "-g",
                                     "daemon off; pid " + dir + "/nginx.pid;"};
    std::vector<char*>       argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Up when every port answers; gone when nginx exits (a bad configuration, a port taken).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
        if (std::all_of(ports.begin(), ports.end(), accepts)) return;
        // An exited nginx is reaped here and pid_ cleared, which ends the loop and keeps the
        // destructor from signalling a number the system may have reused.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached when the spawn failed, nginx exited or 60 seconds passed. In the last case pid_ is
    // still set, so the destructor stops the process.
    why_ = "nginx did not start: " + testing_game::readFile(log) + testing_game::readFile(dir + "/error.log");
}

Nginx::~Nginx() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

// ---- nginx with TLS -----------------------------------------------------------------------------

namespace {

std::string serverBlock(const std::string& dir, int port, const std::string& name, int backend) {
    // TLS ends at nginx; the backend gets plain HTTP.
    return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n    ssl_certificate " + dir +
           "/" + name + ".pem;\n    ssl_certificate_key " + dir + "/" + name +
           ".key;\n    location / { proxy_pass http://127.0.0.1:" + std::to_string(backend) + "; }\n  }\n";
}

}  // namespace

TlsFront::TlsFront(const std::string& dir, int backendPort) : dir_(dir) {
    const std::string log = dir + "/tools.log";
    if (!Nginx::installed()) {
        why_ = "nginx is not installed (apt-get install nginx-light)";
        return;
    }
    // The order matters: each CA must exist before it signs, and the CA file must be in certs/
    // before rehash makes the hash-named links OpenSSL looks up there. The first failure stops the
    // chain. mkdir fails on an existing folder, so dir must not already hold certs.
    if (!makeTestCa(dir, "ca", log) || !makeTestCa(dir, "stranger-ca", log) ||
        !makeTestCertificate(dir, "good", "IP:127.0.0.1,DNS:world.example", "ca", log) ||
        !makeTestCertificate(dir, "other", "DNS:other.example", "ca", log) ||
        !makeTestCertificate(dir, "stranger", "IP:127.0.0.1", "stranger-ca", log) ||
        mkdir(caDir().c_str(), 0755) != 0 || runTool({"cp", caFile(), caDir() + "/"}, log) != 0 ||
        runTool({"openssl", "rehash", caDir()}, log) != 0) {
        why_ = "openssl could not make the test certificates: " + testing_game::readFile(log);
        return;
    }
    good_ = freePort();
    other_ = freePort();
    stranger_ = freePort();
    std::ostringstream conf;
    // Request bodies up to 8 MiB stay in memory, and answers pass straight through without
    // temporary files, which the workers could not write in dir.
    conf << "worker_processes 1;\nerror_log " << dir << "/error.log;\nevents { worker_connections 64; }\n"
         << "http {\n  access_log " << dir << "/access.log;\n  client_body_buffer_size 8m;\n"
         << "  proxy_buffering off;\n  proxy_max_temp_file_size 0;\n"
         << serverBlock(dir, good_, "good", backendPort) << serverBlock(dir, other_, "other", backendPort)
         << serverBlock(dir, stranger_, "stranger", backendPort) << "}\n";
    nginx_ = std::make_unique<Nginx>(dir, conf.str(), std::vector<int>{good_, other_, stranger_});
    if (!nginx_->up()) why_ = nginx_->why();
}

TlsFront::~TlsFront() = default;

int TlsFront::port(const std::string& certificate) const {
    // Any name besides "good" and "other" gives the stranger's port. All three are 0 when the
    // certificates could not be made.
    return certificate == "good" ? good_ : certificate == "other" ? other_ : stranger_;
}

// ---- the program, measured ----------------------------------------------------------------------

MeasuredRun runClient(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      double timeoutSeconds) {
    std::vector<std::string> all = {testing_paths::program()},
                             vars = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                     "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    all.insert(all.end(), args.begin(), args.end());
    // Passed through so that a sanitizer build of the program runs under the same options as the
    // tests.
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = getenv(keep)) vars.push_back(std::string(keep) + "=" + v);
    // Appended, not merged: a name already in the list would then appear twice.
    vars.insert(vars.end(), env.begin(), env.end());
    char folder[] = "/tmp/skerrow-client-run-XXXXXX";
    // Without a folder nothing is run, and the status stays -1 as after a timeout.
    if (!mkdtemp(folder)) return {};
    const std::string  out = std::string(folder) + "/out", err = std::string(folder) + "/err";
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : vars) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The argument and environment arrays are built before the fork: other threads may hold the
    // allocator's lock at that moment, so the child keeps to plain system calls until execve.
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                  e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. 127 is the shell's status for a command not found, and
        // _exit skips the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    MeasuredRun run;
    rusage      usage{};
    int         status = 0;
    const auto  until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    pid_t       done = 0;
    // wait4 returns 0 while the child runs, and on its end fills in the usage of this child alone;
    // getrusage for children would give the largest of all those waited for.
    while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        kill(pid, SIGKILL);
        // The killed child is still waited for, which reaps it and gives its peak memory;
        // run.status keeps its -1.
        wait4(pid, &status, 0, &usage);
    } else {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Linux counts this in kilobytes.
    run.peakKb = usage.ru_maxrss;
    run.out = testing_game::readFile(out);
    run.err = testing_game::readFile(err);
    // The files go first, since rmdir removes only an empty folder.
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(folder);
    return run;
}

}  // namespace server_test
