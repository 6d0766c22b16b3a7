// skerrow-server as an operator runs it: its configuration file under the command line, the access
// log, SIGTERM under load (answers in flight sent, the verifier's game handed back, status 0),
// 503 at the connection cap, the open-file limit, metrics on their own address, clients behind a
// trusted proxy and cacheable reads. Real server processes on 127.0.0.1, real sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "proto/world_proto.h"
#include "server/client_address.h"
#include "server/config.h"
#include "server/tests/harness.h"

namespace server_test {
namespace {

using namespace world;

// A connection to a server on 127.0.0.1 that the test drives byte by byte.
class Socket {
public:
    // Opens the connection at once but never throws: if connect() fails, the object still exists
    // and connected() says false, which the load loops rely on when the server's listener is gone.
    // waitMs bounds each recv(), not the whole exchange.
    explicit Socket(int port, int waitMs = 10000) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Split into whole seconds and the rest in microseconds: 2500 ms gives 2 s and 500000 us.
        // Putting it all in the second field would break the rule that tv_usec stays below a
        // million.
        timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Socket() { close(fd_); }
    bool connected() const { return connected_; }
    bool send(const std::string& bytes) const {
        // MSG_NOSIGNAL turns a write to a closed connection into a plain error; without it SIGPIPE
        // would end the whole test program. A short write counts as failure too.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    std::string readAll() const {  // to the peer's close (or the wait)
        std::string got;
        char        buffer[4096];
        // recv() gives 0 at the peer's close and -1 on the timeout or an error, and both end the
        // loop. The caller gets the bytes so far and can't tell the two apart, so a server that
        // keeps the connection open costs the full wait.
        for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, static_cast<size_t>(n));
        return got;
    }

private:
    int  fd_;
    bool connected_ = false;
};

int portOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

// Returns when the server closes, so a text that leaves HTTP/1.1 keep-alive on waits out the
// socket's 10 s unless the server closes by itself. A failed send isn't reported here; it shows as
// an empty or unexpected answer.
std::string request(int port, const std::string& text) {
    Socket s(port);
    s.send(text);
    return s.readAll();
}

// The leading line break in the search makes the name match from the start of a line, so "Tag"
// can't match inside "ETag". The match is case-sensitive, takes the first hit, and gives an empty
// string for a missing header.
std::string headerOf(const std::string& answer, const std::string& name) {
    const size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    // The 4 covers the line break before the name and the colon and space after it: for "ETag" the
    // value starts 2 + 4 + 2 = 8 bytes past the match.
    const size_t start = at + name.size() + 4;
    return answer.substr(start, answer.find("\r\n", start) - start);
}

TEST(WorldService, ConfigurationFileUnderTheCommandLine) {
    const struct {
        const char* name;
        const char* text;
        const char* error;  // empty: taken
    } kFiles[] = {
        {"good", "# a comment\n\nlisten = 127.0.0.1:9999\nworkers = 3\ntrust-proxy = 10.0.0.0/8, ::1\n", ""},
        {"unknown_key", "listen = 127.0.0.1:1\nlisen = 127.0.0.1:2\n", "f.conf:2: unknown key 'lisen'"},
        {"bad_number", "\n\nworkers = many\n", "f.conf:3: workers wants a whole number from 0 to 256"},
        {"out_of_range", "connections = 0\n", "f.conf:1: connections wants a whole number"},
        {"no_equals", "listen 127.0.0.1:1\n", "f.conf:1: wants key = value"},
        {"bad_network", "trust-proxy = 10.0.0.0/33\n",
         "f.conf:1: trust-proxy '10.0.0.0/33' has a prefix length"},
        {"bad_switch", "access-log = maybe\n", "f.conf:1: access-log wants on or off"},
        {"operator_only", "accept-scripted = on\n", "f.conf:1: unknown key 'accept-scripted'"},
        {"no_port", "metrics-listen = 127.0.0.1\n", "f.conf:1: metrics-listen wants HOST:PORT"},
    };
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.name);
        ServerOptions     o;
        // "f.conf" is only the label put in front of messages; the text comes from the table and
        // no file is opened.
        const std::string error = applyConfigText(f.text, "f.conf", o);
        if (!*f.error) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(o.listen, "127.0.0.1:9999");
            // The two networks come from one comma-separated line, and the comment and the blank
            // line before the settings were skipped without an error.
            EXPECT_EQ(o.workers, 3);
            EXPECT_EQ(o.trustProxy.size(), 2u);
        } else {
            EXPECT_EQ(error.rfind(f.error, 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
    // The real program: the file's settings, the command line's over them, a bad file refused.
    Folder            folder;
    const std::string conf = folder.path + "/skerrow-server.conf";
    // Four settings on four lines, which the line number expected further down depends on. The
    // temporary stream is closed at the end of the statement, so the text is on disk before the
    // server reads it.
    std::ofstream(conf) << "listen = 127.0.0.1:1\ndb = sqlite:" << folder.path
                        << "/from-file.db\nworkers = 0\naccess-log = off\n";
    {
        // Port 0 lets the kernel pick a free port, so runs side by side don't collide.
        ServerProcess s({"--config", conf, "--listen", "127.0.0.1:0"});  // the command line wins
        ASSERT_TRUE(s.started()) << s.errors();
        EXPECT_EQ(get(s, "/v1/health").status, 200);
        // The command line names no database, so this file can exist only if the db line of the
        // configuration was taken.
        struct stat st {};
        EXPECT_EQ(stat((folder.path + "/from-file.db").c_str(), &st), 0);  // the file's database
        EXPECT_EQ(s.stop(), 0);
        EXPECT_EQ(s.errors().find("access "), std::string::npos) << s.errors();  // the file's access-log
    }
    // Appended as the fifth line, hence ":5:" in the message below. The four earlier lines have
    // just been accepted, so the refusal is due to this one.
    std::ofstream(conf, std::ios::app) << "threads = -4\n";
    ServerProcess bad({"--config", conf});
    EXPECT_FALSE(bad.started());
    EXPECT_EQ(bad.errors(),
              "skerrow-server: " + conf + ":5: threads wants a whole number from 1 to 256, got '-4'\n");
}

TEST(WorldService, AccessLogHasOneLinePerAnswerAndNoSecrets) {
    Folder        folder;
    ServerProcess s({"--db", "sqlite:" + folder.path + "/world.db", "--workers", "0"});
    ASSERT_TRUE(s.started()) << s.errors();
    const int port = portOf(s.url());
    // The key stands in the query string, and the log is expected to show the path without it.
    EXPECT_EQ(get(s, "/v1/levels/1/top?limit=3&key=SECRETKEY").status, 200);
    std::string       key;
    // The call also fills `key`, whose base64 form is searched for in the log below.
    const std::string body = submission("not a record at all", "Ann", key);
    EXPECT_EQ(post(s, "/v1/games", body).status, 422);
    // A header of 20000 bytes is refused with 431 before there is a method or path to log, which
    // is why its line has "- -" in their place.
    request(port, "GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n");
    // Stopped before the log is read, so the lines of the last answers are there.
    EXPECT_EQ(s.stop(), 0);
    const std::string log = s.errors();
    EXPECT_NE(log.find("skerrow-server: access 127.0.0.1 GET /v1/levels/1/top 200 "), std::string::npos)
        << log;
    EXPECT_NE(log.find("skerrow-server: access 127.0.0.1 POST /v1/games 422 "), std::string::npos) << log;
    EXPECT_NE(log.find("skerrow-server: access 127.0.0.1 - - 431 "), std::string::npos) << log;
    // Searching for the first 16 characters also catches a key or signature that was logged cut
    // short. In base64 they stand for 12 bytes, too many to turn up by chance.
    for (const std::string& secret :
         {std::string("SECRETKEY"), toBase64(key).substr(0, 16),
          nlohmann::json::parse(body)["signature"].get<std::string>().substr(0, 16)})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // Each line: client, method, path, status, time and bytes.
    const size_t      at = log.find("access 127.0.0.1 GET /v1/levels");
    // Cut from "access" up to the line break, so back() is the last character of the line itself.
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_TRUE(line.find("ms ") != std::string::npos && line.back() == 'B') << line;
}

// A game in a verifier's hands and requests in flight when SIGTERM comes: the requests are
// answered, the game goes back to the queue at once (not when its lease runs out), status 0.
TEST(WorldService, SigtermDrainsUnderLoad) {
    Folder            folder;
    const std::string data = folder.path + "/data", db = "sqlite:" + folder.path + "/world.db";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data, error)) << error;
    std::string record;
    ASSERT_TRUE(keptRecord(data, 1, record));
    // The lease of 300 s is far longer than the 10 s allowed for the stop, so a game found queued
    // at the end was handed back and didn't just expire. The load comes from one address, and a
    // request limit would turn its answers into 429s counted as bad.
    ServerProcess s({"--db", db, "--workers", "1", "--accept-scripted", "--lease", "300",
                     "--requests-per-second", "0", "--threads", "4"},
                    {"SKERROW_SERVER_TEST_CLAIM_PAUSE_MS=600000"});
    ASSERT_TRUE(s.started()) << s.errors();
    const int   port = portOf(s.url());
    std::string key;
    ASSERT_EQ(post(s, "/v1/games", submission(record, "Ann", key)).status, 202);
    // Without this wait the signal could come while the game is still queued, and the final check
    // of the queue would pass without a verifier ever having held it.
    ASSERT_TRUE(s.waitForError("claimed game 1", 30)) << s.errors();

    // Load: clients asking for the board as fast as they are answered.
    std::atomic<bool>        stopLoad{false};
    // `ok` counts answers with status 200 and `bad` counts other answers that hold at least a
    // byte.
    std::atomic<long>        ok{0}, bad{0};
    std::vector<std::thread> load;
    for (int i = 0; i < 8; ++i)
        load.emplace_back([&] {
            while (!stopLoad) {
                Socket c(port, 5000);
                if (!c.connected()) continue;  // the listener has closed: that is the drain
                if (!c.send("GET /v1/levels/1/top HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
                    continue;
                // An empty read fails the status test and so picks `bad`, but adds 0 to it: a
                // connection cut during the drain before its answer began isn't a failure. A 503
                // or a truncated status line would add 1.
                const std::string a = c.readAll();
                (a.rfind("HTTP/1.1 200 ", 0) == 0 ? ok : bad) += a.empty() ? 0 : 1;
            }
        });
    // Lets the clients collect answers before the signal; the check for more than 10 good ones
    // needs this head start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A request half sent when the signal comes, finished after it: still answered.
    Socket inFlight(port);
    // The headers promise two body bytes that are held back, so the server has a request it can't
    // answer yet when the signal comes.
    ASSERT_TRUE(
        inFlight.send("POST /v1/games HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                      "Content-Length: 2\r\n\r\n"));
    Socket idle(port);  // a keep-alive connection with nothing to ask: closed by the drain
    ASSERT_TRUE(idle.send("GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Time for the server to read the half request and answer the idle connection, so that both
    // are in its hands before the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    kill(s.pid(), SIGTERM);
    // The body goes out only after the drain has had time to begin; sent sooner, the request could
    // be finished before the signal was handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(inFlight.send("{}"));
    // Returns at the server's close, so it also shows that the drain doesn't leave this connection
    // open.
    const std::string answered = inFlight.readAll();
    EXPECT_EQ(answered.rfind("HTTP/1.1 422 ", 0), 0u) << answered;  // {} has no name: answered all the same
    // The request asked for keep-alive by default, so "close" here is the drain's doing.
    EXPECT_EQ(headerOf(answered, "Connection"), "close") << answered;
    EXPECT_NE(idle.readAll().find("\"ok\":true"), std::string::npos);  // its one answer, then closed
    const int  status = s.stop();
    const auto took = std::chrono::steady_clock::now() - start;
    // Set only after the server has ended, so the clients go on connecting through the whole
    // drain.
    stopLoad = true;
    for (auto& t : load) t.join();
    EXPECT_EQ(status, 0) << s.errors();
    EXPECT_LT(took, std::chrono::seconds(10));  // well within the 300 s lease
    EXPECT_GT(ok.load(), 10);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_NE(s.errors().find("SIGTERM: stopping"), std::string::npos) << s.errors();
    EXPECT_NE(s.errors().find("game 1 goes back to the queue: this verifier is stopping"), std::string::npos)
        << s.errors();
    // coalesce shows a NULL worker as "-", so "queued:-" means the game is waiting and no
    // verifier's name is left on it.
    EXPECT_EQ(
        sqliteOne(folder.path + "/world.db", "SELECT state || ':' || coalesce(worker, '-') FROM submissions"),
        "queued:-");
}

// SIGTERM while connections pour in: the listener's close meets accepts completing on other
// threads, and every round must still end with status 0 (it ended with SIGSEGV now and then).
TEST(WorldService, SigtermWhileConnectionsPourIn) {
    Folder folder;
    // The clash depends on timing, so one pass proves little; 24 rounds give it many chances. They
    // share one database file, and each server has to open what the previous one left.
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        ServerProcess s({"--db", "sqlite:" + folder.path + "/world.db", "--workers", "0",
                         "--requests-per-second", "0", "--threads", "4"});
        ASSERT_TRUE(s.started()) << s.errors();
        const int                port = portOf(s.url());
        std::atomic<bool>        stop{false};
        std::atomic<long>        answered{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 6; ++i)
            clients.emplace_back([&] {
                while (!stop) {
                    Socket c(port, 2000);
                    if (c.connected() &&
                        c.send("GET /v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") &&
                        !c.readAll().empty())
                        ++answered;
                }
            });
        // At least 50 whole answers show that accepting is well under way. The second condition
        // ends the wait if the server is already stopping, when the count might never get there.
        while (answered < 50 && s.errors().find("stopping") == std::string::npos)
            std::this_thread::yield();  // the server busy accepting before the signal
        // The clients are still connecting here, and `stop` is set only afterwards. The other
        // order would let the stream dry up before the listener closes.
        const int status = s.stop();
        stop = true;
        // The threads hold references to this round's variables, so they must be joined before the
        // round ends.
        for (auto& t : clients) t.join();
        EXPECT_EQ(status, 0) << s.errors();
    }
}

TEST(WorldService, FullServerSays503AndTheOpenFileLimitIsRaised) {
    Folder        folder;
    ServerProcess s({"--db", "sqlite:" + folder.path + "/world.db", "--workers", "0", "--connections", "4"});
    ASSERT_TRUE(s.started()) << s.errors();
    const int                            port = portOf(s.url());
    std::vector<std::unique_ptr<Socket>> held;
    // Held by pointer because the destructor closes the descriptor: a vector of plain Sockets
    // would copy them as it grows and close connections that should stay open.
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<Socket>(port));
    // connect() succeeds once the kernel has the connection, which may be before the server
    // accepts it. The pause lets all four be counted, so the fifth is the one over the cap.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string full = request(port, "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(full.rfind("HTTP/1.1 503 ", 0), 0u) << full;
    EXPECT_EQ(headerOf(full, "Retry-After"), "1") << full;
    EXPECT_NE(full.find("application/problem+json"), std::string::npos) << full;
    held.clear();
    // The server needs a moment to notice the four closes and free their places.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(get(s, "/v1/health").status, 200);
    // The soft limit on open files is the hard one.
    std::ifstream limits("/proc/" + std::to_string(s.pid()) + "/limits");
    std::string   line;
    // Stops with the wanted line still in `line`. If there is none, the sscanf below doesn't find
    // its two fields and the test fails there.
    while (std::getline(limits, line) && line.rfind("Max open files", 0) != 0) {
    }
    // Room for 31 characters and the terminating zero, matching %31s. The limits stay text because
    // /proc may say "unlimited" instead of a number.
    char soft[32] = {}, hard[32] = {};
    ASSERT_EQ(sscanf(line.c_str(), "Max open files %31s %31s", soft, hard), 2) << line;
    EXPECT_STREQ(soft, hard);
}

TEST(WorldService, MetricsOnTheirOwnAddress) {
    Folder        folder;
    ServerProcess s(
        {"--db", "sqlite:" + folder.path + "/world.db", "--workers", "0", "--metrics-listen", "127.0.0.1:0"});
    ASSERT_TRUE(s.started()) << s.errors();
    const std::string out = s.output();
    const size_t      at = out.find("metrics on http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << out;
    // 28 is the length of the text searched for, so the number starts right after its last colon.
    // The port was chosen by the kernel, and this line of output is where the test learns it.
    const int metricsPort = std::stoi(out.substr(at + 28));
    // Three reads of one board and one unknown game make the counts 3 and 1 expected below.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get(s, "/v1/levels/2/top").status, 200);
    EXPECT_EQ(get(s, "/v1/games/77").status, 404);
    EXPECT_EQ(get(s, "/metrics").status, 404);  // never on the API's address
    // An answer is counted once it has left, which may be after the client has read it; its access
    // line is written right after the count, so once the lines are there the counts are too.
    ASSERT_TRUE(s.waitForError("access 127.0.0.1 GET /v1/levels/2/top 200 ", 30, 3)) << s.errors();
    ASSERT_TRUE(s.waitForError("access 127.0.0.1 GET /v1/games/77 404 ", 30)) << s.errors();
    const std::string m =
        request(metricsPort, "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(m.rfind("HTTP/1.1 200 ", 0), 0u) << m;
    EXPECT_NE(headerOf(m, "Content-Type").find("text/plain; version=0.0.4"), std::string::npos);
    // Routes are labelled by pattern, so /v1/levels/2/top counts under {n} and the number of
    // series doesn't grow with the ids asked for. Counters of things that haven't happened must be
    // present at 0. The connections line is matched without its value, which depends on what is
    // open at that moment.
    for (const char* want :
         {"skerrow_http_requests_total{route=\"/v1/levels/{n}/top\",status=\"200\"} 3\n",
          "skerrow_http_requests_total{route=\"/v1/games/{id}\",status=\"404\"} 1\n",
          "skerrow_queue_games 0\n", "# TYPE skerrow_games_settled_total counter\n",
          "skerrow_games_settled_total{verdict=\"proven\"} 0\n", "skerrow_replay_seconds_count 0\n",
          "skerrow_database_errors_total 0\n", "skerrow_http_connections "})
        EXPECT_NE(m.find(want), std::string::npos) << want << "\n" << m;
}

TEST(WorldService, ClientBehindATrustedProxy) {
    std::vector<Cidr> trusted(2);
    std::string       error;
    ASSERT_TRUE(parseCidr("10.0.0.0/8", trusted[0], error)) << error;
    // An address without a prefix length is accepted as a network too.
    ASSERT_TRUE(parseCidr("::1", trusted[1], error)) << error;
    const struct {
        const char* name;
        const char* peer;
        const char* header;
        const char* value;
        const char* client;
    } kCases[] = {
        {"no_proxy_header", "10.0.0.5", "", "", "10.0.0.5"},
        {"untrusted_peer", "192.0.2.9", "X-Forwarded-For", "203.0.113.7", "192.0.2.9"},
        {"one_proxy", "10.0.0.5", "X-Forwarded-For", "203.0.113.7", "203.0.113.7"},
        {"two_proxies", "10.0.0.5", "X-Forwarded-For", "203.0.113.7, 10.1.1.1", "203.0.113.7"},
        {"spoofed_left", "10.0.0.5", "X-Forwarded-For", "6.6.6.6, 203.0.113.7", "203.0.113.7"},
        {"forwarded_v6", "::1", "Forwarded", "for=\"[2001:db8::7]:4711\";proto=https", "2001:db8::7"},
        {"forwarded_chain", "10.0.0.5", "Forwarded", "for=6.6.6.6, for=203.0.113.7:80, for=10.2.2.2",
         "203.0.113.7"},
        {"garbage_hop", "10.0.0.5", "X-Forwarded-For", "203.0.113.7, nonsense, 10.3.3.3", "10.3.3.3"},
        {"unknown", "10.0.0.5", "Forwarded", "for=unknown", "10.0.0.5"},
        {"all_trusted", "10.0.0.5", "X-Forwarded-For", "10.9.9.9", "10.9.9.9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // 11 is Beast's way of writing HTTP/1.1.
        Request req{http::verb::get, "/v1/health", 11};
        if (*c.header) req.set(c.header, c.value);
        EXPECT_EQ(clientAddress(req, c.peer, trusted), c.client);
        EXPECT_EQ(clientAddress(req, c.peer, {}), c.peer);  // nothing trusted: the headers mean nothing
    }
    // The real server: per-address limits see the players a trusted proxy forwards.
    Folder        folder;
    ServerProcess s({"--db", "sqlite:" + folder.path + "/world.db", "--workers", "0", "--requests-per-second",
                     "1", "--trust-proxy", "127.0.0.1/32"});
    ASSERT_TRUE(s.started()) << s.errors();
    const int  port = portOf(s.url());
    const auto from = [&](const std::string& client) {
        return request(port, "GET /v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Forwarded-For: " +
                                 client + "\r\n\r\n");
    };
    int limited = 0;
    for (int i = 0; i < 8; ++i) limited += from("198.51.100.1").rfind("HTTP/1.1 429 ", 0) == 0;
    // With one request a second, most of eight quick ones should be refused. Asking for only 3
    // leaves room for an initial allowance and for a slow machine on which more seconds pass.
    EXPECT_GE(limited, 3);
    // The same peer address as the refused requests, but another forwarded client with an
    // allowance of its own.
    EXPECT_EQ(from("198.51.100.2").rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_EQ(s.stop(), 0);
    EXPECT_NE(s.errors().find("access 198.51.100.2 GET /v1/health 200"), std::string::npos) << s.errors();
}

TEST(WorldService, ReadsAreCacheable) {
    Folder        folder;
    ServerProcess s({"--db", "sqlite:" + folder.path + "/world.db", "--workers", "0"});
    ASSERT_TRUE(s.started()) << s.errors();
    const int         port = portOf(s.url());
    const std::string first =
        request(port, "GET /v1/levels/1/top HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string tag = headerOf(first, "ETag");
    // The 26 characters include the quotes that belong to an ETag, so 24 lie between them. The tag
    // is sent back below just as it was received.
    ASSERT_EQ(tag.size(), 26u) << first;
    EXPECT_EQ(headerOf(first, "Cache-Control"), "public, max-age=5");
    // If-None-Match compares weakly, so the W/ prefix makes no difference; one match in a list is
    // enough, and * matches whatever the current answer is.
    const struct {
        const char* name;
        std::string ifNoneMatch;
        const char* status;
    } kCases[] = {
        {"same", tag, "304"}, {"weak", "W/" + tag, "304"},    {"among_others", "\"other\", " + tag, "304"},
        {"any", "*", "304"},  {"another", "\"0123\"", "200"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string a = request(port,
                                      "GET /v1/levels/1/top HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                      "If-None-Match: " +
                                          c.ifNoneMatch + "\r\n\r\n");
        EXPECT_EQ(a.rfind(std::string("HTTP/1.1 ") + c.status + " ", 0), 0u) << a;
        EXPECT_EQ(headerOf(a, "ETag"), tag);
        if (std::string(c.status) == "304") {
            // A 304 has no body: from the blank line that ends the headers to the end, nothing but
            // that blank line may be left.
            EXPECT_EQ(a.substr(a.find("\r\n\r\n")), "\r\n\r\n") << a;
        }
    }
    // Another level's board is another answer; health is never cached.
    const std::string other =
        request(port, "GET /v1/levels/2/top HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // Both boards are empty in this new database, so the tag must depend on the level as well as
    // on the entries.
    EXPECT_NE(headerOf(other, "ETag"), tag);
    const std::string health =
        request(port, "GET /v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // headerOf gives an empty string for a header that isn't there, so this checks that no ETag is
    // sent.
    EXPECT_EQ(headerOf(health, "ETag"), "");
    EXPECT_EQ(headerOf(health, "Cache-Control"), "no-cache");
}

}  // namespace
}  // namespace server_test
