// The API against what an attacker sends, bounded: thousands of requests of mutated paths, headers
// and bodies (valid submissions with flipped bytes, signed so that the record decoder sees them,
// wrong types, deep nesting, bad base64) through the real route table on a real SQLite database,
// and broken HTTP byte streams through the real listener on 127.0.0.1. Nothing may crash (the
// sanitizer build runs it too), no answer may be a 500, every refusal is one line of problem JSON.
// And the limits at the door, case by case.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "proto/world_proto.h"
#include "server/api.h"
#include "server/problem.h"
#include "server/store.h"
#include "server/tests/harness.h"
#include "tests/test_util.h"

namespace world {
// The intake's answer by name in a failed comparison.
void PrintTo(Intake i, std::ostream* os) {
    // Indexed by the enumerator's number, so the order here must follow the declaration of Intake.
    // PrintTo sits in namespace world because gtest finds it by argument-dependent lookup.
    static const char* const names[] = {"Queued",     "Duplicate",      "NameTaken",
                                        "KeyLimited", "AddressLimited", "QueueFull"};
    // As unsigned, a negative value turns into a large one, so the single test n < 6 keeps both
    // ends of the range out of the array and prints "?" instead.
    const auto               n = static_cast<unsigned>(i);
    *os << "Intake::" << (n < 6 ? names[n] : "?");
}
}  // namespace world

namespace server_test {
namespace {

using json = nlohmann::json;
using namespace world;
using testing_util::Prng;

// The list must not be empty, as there would be no element to return.
std::string pick(Prng& r, const std::vector<std::string>& from) { return from[r.below(from.size())]; }

// Makes one to four random edits on its own copy, so the caller's seed text stays whole. The
// result can be empty, and an edit can by chance put back the byte that was there.
std::string mutate(Prng& r, std::string s) {
    const size_t edits = 1 + r.below(4);
    for (size_t i = 0; i < edits && !s.empty(); ++i) {
        const size_t at = r.below(s.size());
        switch (r.below(4)) {
            case 0:
                s[at] = static_cast<char>(r.next());
                break;
            case 1:
                // erase stops at the end of the string by itself: asked for 8 bytes at position 5
                // of a 6-byte string, it removes one.
                s.erase(at, 1 + r.below(8));
                break;
            case 2:
                s.insert(at, std::string(1 + r.below(3), static_cast<char>(r.next())));
                break;
            default:
                // Cutting at position 0 leaves nothing. The loop's check for an empty string then
                // ends the edits, since r.below(0) would have no position to give.
                s.resize(at);
                break;
        }
    }
    return s;
}

// A fixture record: a real game's, played once for the whole file.
const std::string& fixtureRecord() {
    // The lambda runs on the first call only, and later calls return the same string. If the game
    // can't be played or read back the record stays empty, which the caller has to check before
    // using it.
    static const std::string record = [] {
        Folder      f;
        std::string error, out;
        if (playScoringGame(f.path, error)) keptRecord(f.path, 1, out);
        return out;
    }();
    return record;
}

// Picks one of eight kinds of body. Where the damage is done decides how far it gets: case 0
// alters the finished JSON, after signing, while case 1 alters the record first and signs the
// damaged bytes.
std::string body(Prng& r, const std::string& record) {
    std::string key;
    switch (r.below(8)) {
        case 0:
            return mutate(r, submission(record, "Fuzz", key));
        case 1: {  // a damaged record, signed: it reaches the decoder
            const std::string bad = mutate(r, record);
            return submission(bad, "Fuzz", key);
        }
        case 2: {
            // Starts from a valid submission and replaces one field, so the other four can't be
            // the cause of a refusal. The 5000 letters A are well-formed base64 for 3750 bytes,
            // which tests the length, while "not base64!" tests the alphabet.
            json        j = json::parse(submission(record, "Fuzz", key));
            const char* fields[] = {"name", "publicKey", "signature", "record", "claimedScore"};
            const json  values[] = {
                 json(),        1e300, -1, json::array(), json::object(), "", std::string(5000, 'A'),
                 "not base64!", true};
            j[fields[r.below(5)]] = values[r.below(9)];
            return j.dump();
        }
        case 3:
            // Up to 3000 arrays opened and none closed: the nesting is as deep as the body is
            // long, which a parser that recurses without a bound would pay for in stack.
            return std::string(1 + r.below(3000), '[');
        case 4:
            // Well-formed JSON with the other fields absent; the name has 0 to 99 letters, so the
            // empty name comes up too.
            return "{\"name\":\"" + std::string(r.below(100), 'x') + "\"}";
        case 5: {
            std::string junk(r.below(2000), '\0');
            for (char& c : junk) c = static_cast<char>(r.next());
            return junk;
        }
        case 6:
            // Only the name is altered, before the submission is built, so the record inside is
            // still good. The name may come out empty or hold bytes that are not UTF-8.
            return submission(record, mutate(r, "Fuzz Name"), key);
        default:
            return "";
    }
}

// The fixed paths mix real routes with ones at the edges: an id of twenty nines does not fit in 64
// bits, %zz is no valid escape, and some climb out of the web folder in plain and in escaped form.
std::string target(Prng& r) {
    const std::vector<std::string> paths = {"/v1/games",
                                            "/v1/games/1",
                                            "/v1/games/1/record",
                                            "/v1/levels/1/top",
                                            "/v1/levels/9/top?limit=1000",
                                            "/v1/players/Fuzz",
                                            "/v1/players/%00",
                                            "/v1/health",
                                            "/",
                                            "/index.html",
                                            "/../etc/passwd",
                                            "/%2e%2e/%2e%2e/etc/passwd",
                                            "/.hidden",
                                            "/v1/games/99999999999999999999",
                                            "/v1/levels/1/top?limit=-1&x=%zz",
                                            "/v1/players/" + std::string(300, 'a'),
                                            "/v1/",
                                            "/v1",
                                            "/v1/games/1/record/extra"};
    std::string                    t = pick(r, paths);
    // About one path in three is altered; the rest go out as listed, so that the routes themselves
    // are reached often.
    if (r.below(3) == 0) t = mutate(r, t);
    // An edit can empty the path or take its first slash, and this puts one back: "v1/games"
    // becomes "/v1/games".
    if (t.empty() || t[0] != '/') t = "/" + t;
    return t;
}

// Calls Api::handle directly, with no socket between, so these requests can hold combinations that
// an HTTP parser would have turned away earlier.
TEST(WorldFuzz, RoutesNeverFailOnAnyRequest) {
    const std::string& record = fixtureRecord();
    ASSERT_FALSE(record.empty());
    ASSERT_TRUE(cryptoReady());
    Folder f;
    ASSERT_EQ(mkdir((f.path + "/web").c_str(), 0700), 0);
    std::ofstream(f.path + "/web/index.html") << "<!doctype html><title>Skerrow</title>\n";
    // Lies beside the web folder, not in it. Its text is the marker looked for in the answers at
    // the end of each round.
    std::ofstream(f.path + "/secret.txt") << "not served\n";
    Pool pool("sqlite:" + f.path + "/world.db");
    {
        // The block ends the life of c before the Api starts to work from the same pool, so the
        // test itself holds no connection during the requests.
        auto c = pool.get();
        migrate(*c);
    }
    ApiConfig config;
    config.webRoot = f.path + "/web";
    config.origin = "https://skerrow.example";
    config.requestsPerSecond = 0;  // no limit: every request reaches its route
    Api              api(pool, config, nullptr);
    // A constant seed, so the generator gives the same sequence of numbers in each run.
    Prng             r(0x5eed2026);
    const http::verb verbs[] = {http::verb::get,     http::verb::post, http::verb::head,
                                http::verb::options, http::verb::put,  http::verb::delete_};
    // Counts answers by their first digit: 404 / 100 is 4. The assertions in the loop let only 200
    // to 599 through before counting, so the index stays within 2 to 5.
    int              answered[6] = {};
    for (int i = 0; i < 10000; ++i) {
        Request req{verbs[r.below(6)], target(r), 11};
        // Half the requests carry no content type, three eighths say JSON and one eighth plain
        // text, whatever the body really is.
        if (r.below(2)) req.set(http::field::content_type, r.below(4) ? "application/json" : "text/plain");
        if (r.below(4) == 0)
            req.set(http::field::origin, r.below(2) ? "https://skerrow.example" : "https://evil.example");
        if (r.below(4) == 0) req.set(http::field::accept_encoding, "gzip, br");
        if (r.below(8) == 0)
            req.set(http::field::if_modified_since, mutate(r, "Thu, 24 Dec 2026 12:00:00 GMT"));
        req.body() = body(r, record);
        Exchange    ex{r.below(2) ? "127.0.0.1" : "::1", {}, {}};
        const Reply reply = api.handle(req, ex);
        // Null when the reply is a file. The checks of the body below apply to text replies, so
        // each of them tests this pointer first.
        const auto* text = std::get_if<TextReply>(&reply);
        const int   status = text ? static_cast<int>(text->result_int())
                                  : static_cast<int>(std::get<FileReply>(reply).result_int());
        ASSERT_GE(status, 200) << req.target();
        ASSERT_LT(status, 600);
        ASSERT_NE(status, 500) << req.method_string() << " " << req.target() << "\n"
                               << req.body().substr(0, 200);
        ++answered[status / 100];
        // An answer to HEAD carries no body, so there is no problem JSON to parse.
        if (text && status >= 400 && req.method() != http::verb::head) {
            const json problem = json::parse(text->body(), nullptr, false);
            ASSERT_TRUE(problem.is_object())
                << req.method_string() << " " << req.target() << ": " << text->body();
            EXPECT_TRUE(problem.contains("type") && problem.contains("title") && problem.contains("detail"));
            // The default of 0 can't equal a status of 400 or more, so a missing member fails here
            // as well.
            EXPECT_EQ(problem.value("status", 0), status);
            // The first newline must be the last byte, which means exactly one line. An empty body
            // would also compare equal, as npos equals 0 - 1, but the parse above has already
            // ruled that out.
            EXPECT_EQ(text->body().find('\n'), text->body().size() - 1);
        }
        if (text && text->body().find("not served") != std::string::npos) FAIL() << "served " << req.target();
    }
    // Without these two floors the loop would also pass if every request were turned away at the
    // same early check.
    EXPECT_GT(answered[2], 100);  // some of it was good
    EXPECT_GT(answered[4], 1000);
}

// ---- the listener, over real sockets ------------------------------------------------------------

class Listener {
public:
    // Builds from the inside out: tables, Api, server, then the listening socket, and the thread
    // last, so nothing runs before what it uses exists. A failed listen is reported with EXPECT
    // because ASSERT returns from the function, which a constructor does not allow.
    explicit Listener(HttpLimits limits) : pool_("sqlite:" + f_.path + "/world.db") {
        auto c = pool_.get();
        migrate(*c);
        ApiConfig config;
        config.requestsPerSecond = 0;
        api_ = std::make_unique<Api>(pool_, config, nullptr);
        // The handler keeps this, so the object must stay where it was made. It can be neither
        // copied nor moved, owing to its unique_ptr members and its declared destructor.
        server_ = std::make_unique<HttpServer>(
            limits, [this](const Request& q, Exchange& e) { return api_->handle(q, e); }, listenerProblem);
        std::string error;
        // Port "0" lets the system choose a free one, so tests running side by side don't collide.
        EXPECT_TRUE(server_->listen("127.0.0.1", "0", error)) << error;
        port_ = std::stoi(server_->address().substr(server_->address().rfind(':') + 1));
        thread_ = std::thread([this] { server_->run(); });
    }
    ~Listener() {
        // stop must come before join, which waits for run() to return. Without the join,
        // destroying a thread that is still joinable would end the whole program.
        server_->stop();
        thread_.join();
    }
    // Sends bytes on a fresh connection (then half-closes when `close`), returns what came back.
    std::string exchange(const std::string& bytes, bool close = true, int waitMs = 5000) const {
        const int   s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. The limit
        // holds for each recv, not for the exchange as a whole.
        timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string got;
        // If the connection fails, the result is an empty string, which callers see as an answer
        // without the status they look for.
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            for (size_t sent = 0; sent < bytes.size();) {
                // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
                // connection the server has already closed into an error, where SIGPIPE would kill
                // the test program. After an error the reading still goes ahead, as a refusal may
                // have been sent before the whole request was taken.
                const ssize_t n = send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            // Ends only the sending side: the server sees the end of input, yet its answer can
            // still be read. With close false the server is left waiting for more.
            if (close) shutdown(s, SHUT_WR);
            char buffer[4096];
            // Ends when the server closes, on an error or when the wait runs out; what came before
            // that is returned in each case.
            for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
                got.append(buffer, static_cast<size_t>(n));
        }
        ::close(s);
        return got;
    }
    // Uses a new connection, so it shows that the listener still accepts as well as answers. The
    // spaces around 200 fit the status line "HTTP/1.1 200 OK".
    bool healthy() const {
        return exchange("GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n").find(" 200 ") != std::string::npos;
    }

private:
    // The order of these members matters. pool_ is opened on a path inside f_, and destruction
    // runs in reverse, so the server goes before the Api it calls, the Api before its pool, and
    // the folder last.
    Folder                      f_;
    Pool                        pool_;
    std::unique_ptr<Api>        api_;
    std::unique_ptr<HttpServer> server_;
    std::thread                 thread_;
    int                         port_ = 0;
};

TEST(WorldDoorLimits, AnsweredAtTheDoor) {
    HttpLimits limits;
    limits.readSeconds = 1;  // a slow client is cut off after a second
    limits.threads = 2;
    Listener          l(limits);
    // One byte over the limit, and only declared: the request sends a single "{", so the 413 has
    // to come from the Content-Length header and not from counting a body.
    const std::string big = std::to_string(limits.bodyBytes + 1);
    const struct {
        const char* name;
        std::string request;
        const char* status;
    } kCases[] = {
        {"body_too_large",
         "POST /v1/games HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " + big +
             "\r\n\r\n{",
         " 413 "},
        {"headers_too_large",
         "GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n", " 431 "},
        {"not_http", "HELLO THERE\r\n\r\n", " 400 "},
        {"bad_chunks", "POST /v1/games HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         " 400 "},
        {"not_json",
         "POST /v1/games HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi",
         " 415 "},
        {"no_route", "GET /v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n", " 404 "},
        {"wrong_method", "DELETE /v1/games/1 HTTP/1.1\r\nHost: x\r\n\r\n", " 405 "},
        {"foreign_preflight", "OPTIONS /v1/games HTTP/1.1\r\nHost: x\r\nOrigin: https://evil.example\r\n\r\n",
         " 403 "},
        {"expect_continue",
         "POST /v1/games HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nExpect: "
         "100-continue\r\nContent-Length: 2\r\n\r\n{}",
         " 100 "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string answer = l.exchange(c.request);
        // Searches the whole answer, not just its first line. For expect_continue that is the
        // interim 100, whatever final answer follows it.
        EXPECT_NE(answer.find(c.status), std::string::npos) << answer.substr(0, 300);
    }
    // A client that sends half a request and waits is closed after the read deadline.
    const auto        start = std::chrono::steady_clock::now();
    // The blank line that ends the headers is missing and the sending side stays open, so only the
    // server's deadline can end this early. The client would wait 10 seconds, longer than the 8
    // allowed below, so a server that never closes fails the time check.
    const std::string slow = l.exchange("GET /v1/health HTTP/1.1\r\nHost: x\r\n", false, 10000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(slow.find(" 200 "), std::string::npos);
    EXPECT_TRUE(l.healthy());
}

TEST(WorldFuzz, ListenerSurvivesBrokenHttp) {
    HttpLimits limits;
    limits.readSeconds = 1;
    limits.threads = 2;
    Listener                       l(limits);
    Prng                           r(0xb0d1e5);
    // Each seed uses its framing correctly before it is altered: {"a":1234} is 10 bytes and {"a"
    // is 4. One lost byte then puts the parser out of step: Content-Length 1 in place of 10 leaves
    // nine bytes to be read as the next request. The last seed sends two requests on one
    // connection.
    const std::vector<std::string> seeds = {
        "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n",
        "POST /v1/games HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
        "10\r\n\r\n{\"a\":1234}",
        "POST /v1/games HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n0\r\n\r\n",
        "GET /v1/levels/1/top?limit=5 HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\nGET /v1/health "
        "HTTP/1.1\r\n\r\n",
    };
    for (int i = 0; i < 300; ++i) {
        const std::string bytes = mutate(r, pick(r, seeds));
        // The answer is ignored, since an altered request may still be valid. What counts is that
        // the listener is healthy after all of them.
        l.exchange(bytes, true, 3000);
    }
    EXPECT_TRUE(l.healthy());
}

}  // namespace
}  // namespace server_test

namespace server_test {
namespace {

using namespace world;

// Reply is a variant of a text and a file message; the generic lambda works for either, as both
// have result_int().
int statusOf(const Reply& r) {
    return std::visit([](const auto& m) { return static_cast<int>(m.result_int()); }, r);
}
// A header that is not there gives an empty string, which is how the tests below check for
// absence. The value is copied because the reply is often a temporary.
std::string headerOf(const Reply& r, http::field f) {
    return std::visit([f](const auto& m) { return std::string(m[f]); }, r);
}

TEST(WorldDoor, ThePageCrossOriginCallsAndRates) {
    Folder f;
    ASSERT_EQ(mkdir((f.path + "/web").c_str(), 0700), 0);
    std::ofstream(f.path + "/web/index.html") << "<!doctype html>\n";
    std::ofstream(f.path + "/web/app.js") << "1;\n";
    // Not real gzip data: the test reads only the Content-Encoding header and never unpacks the
    // body.
    std::ofstream(f.path + "/web/app.js.gz") << "packed";
    std::ofstream(f.path + "/secret.txt") << "no\n";
    // Asserted, because without the link the 404 expected for /link.txt would prove nothing.
    ASSERT_EQ(symlink((f.path + "/secret.txt").c_str(), (f.path + "/web/link.txt").c_str()), 0);
    Pool pool("sqlite:" + f.path + "/world.db");
    {
        auto c = pool.get();
        migrate(*c);
    }
    ApiConfig config;
    config.webRoot = f.path + "/web";
    config.origin = "https://skerrow.example";
    config.requestsPerSecond = 1;
    config.burst = 30;
    Api  api(pool, config, nullptr);
    // The checks before the rate test make twelve calls from the default peer, well inside its
    // burst of 30, so none of them meets a 429. New checks added there use up the same allowance.
    auto call = [&](http::verb v, const std::string& target, const std::string& origin = "",
                    const std::string& encoding = "", const std::string& peer = "10.0.0.1") {
        Request req{v, target, 11};
        if (!origin.empty()) req.set(http::field::origin, origin);
        if (!encoding.empty()) req.set(http::field::accept_encoding, encoding);
        // This header is what a browser sends to ask leave for a cross-origin POST.
        if (v == http::verb::options) req.set(http::field::access_control_request_method, "POST");
        Exchange ex{peer, {}, {}};
        return api.handle(req, ex);
    };
    // The page: its files, the packed copy when taken, nothing outside the folder.
    const Reply page = call(http::verb::get, "/");
    EXPECT_EQ(statusOf(page), 200);
    EXPECT_EQ(headerOf(page, http::field::content_type), "text/html; charset=utf-8");
    EXPECT_EQ(headerOf(call(http::verb::get, "/app.js", "", "gzip, br"), http::field::content_encoding),
              "gzip");
    EXPECT_EQ(headerOf(call(http::verb::get, "/app.js"), http::field::content_encoding), "");
    for (const char* outside : {"/../secret.txt", "/%2e%2e/secret.txt", "/link.txt", "/web/../../secret.txt"})
        EXPECT_EQ(statusOf(call(http::verb::get, outside)), 404) << outside;
    EXPECT_EQ(statusOf(call(http::verb::post, "/index.html")), 405);
    // Cross-origin calls: the page's own origin only.
    const Reply own = call(http::verb::get, "/v1/health", "https://skerrow.example");
    EXPECT_EQ(headerOf(own, http::field::access_control_allow_origin), "https://skerrow.example");
    // The header is absent for a foreign origin, and it is then the browser that keeps the answer
    // from the calling page.
    EXPECT_EQ(headerOf(call(http::verb::get, "/v1/health", "https://evil.example"),
                       http::field::access_control_allow_origin),
              "");
    EXPECT_EQ(statusOf(call(http::verb::options, "/v1/games", "https://skerrow.example")), 204);
    EXPECT_EQ(statusOf(call(http::verb::options, "/v1/games", "https://evil.example")), 403);
    // Requests per address: a burst, then 429 with Retry-After, while another address goes on.
    int limited = 0;
    for (int i = 0; i < 40; ++i)
        limited += statusOf(call(http::verb::get, "/v1/health", "", "", "10.0.0.2")) == 429;
    // Of 40 calls the burst admits 30, which leaves 10 refused. At one request a second, a slow
    // run may earn one back, hence 9.
    EXPECT_GE(limited, 9);
    EXPECT_EQ(statusOf(call(http::verb::get, "/v1/health", "", "", "10.0.0.3")), 200);
}

// The intake's limits and repeats, on both databases (PostgreSQL takes it in one statement).
TEST(WorldDoor, SubmissionsPerKeyAndAddressPerHour) {
    for (const Backend b : {Backend::Sqlite, Backend::Postgres}) {
        SCOPED_TRACE(backendName(b));
        // Goes on instead of skipping the test, so the SQLite results still count where PostgreSQL
        // can't be started.
        if (b == Backend::Postgres && !PgCluster::shared().up()) continue;
        Folder f;
        Pool   pool(freshDb(b, f.path));
        auto   c = pool.get();
        migrate(*c);
        IntakeLimits limits;
        limits.perKeyPerHour = 2;
        limits.perAddressPerHour = 3;
        // The public key is the first letter of key repeated 32 times, so different keys need
        // different first letters. The name follows from the key as well: key "a" plays as "ka".
        auto game = [](const std::string& record, const std::string& key, const std::string& address) {
            NewGame g;
            g.name = g.nameKey = "k" + key;
            g.publicKey = std::string(32, key[0]);
            g.record = record;
            g.digest = digestOf(record);
            g.gameDigest = digestOf("game of " + record);
            g.address = address;
            g.playedBy = "player";
            return g;
        };
        EXPECT_EQ(submit(*c, game("r1", "a", "1.1.1.1"), limits).what, Intake::Queued);
        EXPECT_EQ(submit(*c, game("r2", "a", "1.1.1.1"), limits).what, Intake::Queued);
        // The third game of key a, while its address has only two: the key's limit answers.
        EXPECT_EQ(submit(*c, game("r3", "a", "1.1.1.1"), limits).what, Intake::KeyLimited);
        EXPECT_EQ(submit(*c, game("r3", "b", "1.1.1.1"), limits).what, Intake::Queued);
        EXPECT_EQ(submit(*c, game("r4", "c", "1.1.1.1"), limits).what, Intake::AddressLimited);
        EXPECT_EQ(submit(*c, game("r4", "c", "2.2.2.2"), limits).what, Intake::Queued);
        // Another key and address, yet the record is already queued: a repeat is recognised
        // whoever sends it.
        EXPECT_EQ(submit(*c, game("r4", "d", "3.3.3.3"), limits).what, Intake::Duplicate);
        NewGame sameGame = game("r9", "d", "3.3.3.3");  // other bytes, the same game as r4
        sameGame.gameDigest = game("r4", "c", "").gameDigest;
        const IntakeResult again = submit(*c, sameGame, limits);
        EXPECT_EQ(again.what, Intake::Duplicate);
        // A repeat comes back with an id, so the sender can be told which game it repeats.
        EXPECT_GT(again.id, 0);
        NewGame taken = game("r6", "e", "5.5.5.5");  // key e under a's name
        taken.name = taken.nameKey = "ka";
        EXPECT_EQ(submit(*c, taken, limits).what, Intake::NameTaken);
        limits.mostWaiting = 4;
        EXPECT_EQ(submit(*c, game("r5", "e", "4.4.4.4"), limits).what, Intake::QueueFull);
    }
}

// The schema only moves forward: a database of a newer server is refused, not changed.
TEST(WorldDoor, NewerSchemaIsRefused) {
    Folder f;
    Pool   pool("sqlite:" + f.path + "/world.db");
    auto   c = pool.get();
    migrate(*c);
    migrate(*c);  // again: nothing to do
    // One version for each migration; running migrate twice has not counted any of them again.
    EXPECT_EQ(schemaVersion(*c), static_cast<int>(migrations(Dialect::Sqlite).size()));
    // Adds a row beside those already there, so the refusal below shows that migrate goes by the
    // 99 and not by the older rows.
    c->script("INSERT INTO schema_version(version) VALUES(99)");
    try {
        migrate(*c);
        // Reached only if migrate did not throw. An exception of another type is not caught here
        // and fails the test through gtest.
        ADD_FAILURE() << "a newer schema was taken";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("version 99, newer than this server's"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace server_test
