// What the world client's tests put on the other end, all on 127.0.0.1 in the test's own folder:
// a scripted server (each request answered by a function: hostile answers, redirects, silence, a
// proxy), Debian's nginx terminating TLS in front of a real skerrow-server with certificates that
// openssl makes for the test (a test CA, a certificate for another name, one from an unknown CA),
// and a run of the real program with a clean environment and its peak memory measured.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server_test {

// Listens on 127.0.0.1; every connection's request (its head) goes to `answer`, which returns the
// bytes to send, all in one write, before the connection is closed. An answer of kSilent keeps
// the connection open without a byte until the server goes away; zeros(n, head) is head followed by
// n zero bytes, sent in one write from untouched memory (so the test process stays small, and so
// does the program it forks). A CONNECT request is tunnelled to
// 127.0.0.1:tunnelPort when one is set (an HTTPS proxy). Requests are noted, first lines only.
class ScriptedServer {
public:
    using Answer = std::function<std::string(const std::string& head)>;
    explicit ScriptedServer(Answer answer, int tunnelPort = 0);
    ~ScriptedServer();
    int                      port() const { return port_; }
    std::string              url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests();  // first lines seen so far

private:
    void serve(int connection);
    void tunnel(int connection);

    Answer                   answer_;
    int                      fd_ = -1, port_ = 0, tunnelPort_;
    std::atomic<bool>        stopping_{false};
    std::mutex               lock_;
    std::vector<std::string> requests_;
    std::vector<std::thread> threads_;
    std::thread              acceptor_;
};
constexpr const char* kSilent = "\x01silent";
std::string           zeros(size_t n, const std::string& head);

// Debian's nginx with this configuration (nginx.conf in dir, its logs there too), up once every
// port in `ports` takes connections on 127.0.0.1; stopped when destroyed. Running as root, its
// workers are another user who cannot reach dir: bodies and answers must stay in memory.
class Nginx {
public:
    Nginx(const std::string& dir, const std::string& conf, const std::vector<int>& ports);
    ~Nginx();
    bool               up() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    static bool        installed();

private:
    std::string why_;
    pid_t       pid_ = -1;
};

// A test CA in dir (name.key, name.pem), and a server's key and certificate (name.key, name.pem)
// for the names in alt ("IP:127.0.0.1,DNS:world.example") signed by the CA `ca`. openssl's words
// go to log.
bool makeTestCa(const std::string& dir, const std::string& name, const std::string& log);
bool makeTestCertificate(const std::string& dir, const std::string& name, const std::string& alt,
                         const std::string& ca, const std::string& log);

// A free port on 127.0.0.1 (and on ::1 when both is set).
int freeLoopbackPort(bool both = false);

// nginx from Debian, run from a folder of its own, in front of an HTTP server on 127.0.0.1: one port
// for each certificate below. The certificates are made by openssl in the folder: a test CA
// (ca.pem, and certs/ hashed for SSL_CERT_DIR), "good" for 127.0.0.1 and world.example, "other" for
// other.example only (same CA), and "stranger" for 127.0.0.1 from a CA nobody trusts.
class TlsFront {
public:
    TlsFront(const std::string& dir, int backendPort);
    ~TlsFront();
    bool               up() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    int                port(const std::string& certificate) const;  // "good", "other", "stranger"
    std::string        caFile() const { return dir_ + "/ca.pem"; }
    std::string        caDir() const { return dir_ + "/certs"; }

private:
    std::string            dir_, why_;
    int                    good_ = 0, other_ = 0, stranger_ = 0;
    std::unique_ptr<Nginx> nginx_;
};

struct MeasuredRun {
    int         status = -1;  // -1: killed at the timeout
    std::string out, err;
    long        peakKb = 0;  // the child's maximum resident set
};
// The program with exactly this environment (plus PATH and the sanitizers' options), no shell.
MeasuredRun runClient(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      double timeoutSeconds = 90);

// Runs a tool (argv, no shell) with its output into log; its exit status.
int runTool(const std::vector<std::string>& argv, const std::string& log);

}  // namespace server_test
