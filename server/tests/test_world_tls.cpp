// The world client over HTTPS with real parts on 127.0.0.1: Debian's nginx terminating TLS in front
// of a real skerrow-server, with a CA made for the test. The client trusts that CA through
// SSL_CERT_FILE or SSL_CERT_DIR and submits, lists and watches; a certificate for another name, one
// from an unknown CA, or the system's store alone (which has never heard of the test CA) are refused
// in one line naming the host. HTTPS_PROXY reaches the server through a CONNECT proxy (by a name
// only the proxy knows), NO_PROXY keeps 127.0.0.1 direct, and plain http to another machine is said
// once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "server/tests/harness.h"
#include "server/tests/peers.h"

namespace server_test {
namespace {

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

bool saw(ScriptedServer& s, const std::string& line) {
    const auto seen = s.requests();
    return std::find(seen.begin(), seen.end(), line) != seen.end();
}

std::string portOf(const std::string& url) { return url.substr(url.rfind(':') + 1); }

class WorldTls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(tls.c_str(), 0700), 0);
        ASSERT_TRUE(server.started()) << server.errors();
        front = std::make_unique<TlsFront>(tls, std::stoi(portOf(server.url())));
        if (!front->up()) GTEST_SKIP() << front->why();
    }
    std::string https(const std::string& certificate, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(front->port(certificate));
    }
    MeasuredRun client(std::vector<std::string> args, std::vector<std::string> env) const {
        args.insert(args.end(), {"--data-dir", data});
        env.insert(env.end(), {"HOME=" + f.path, "TMPDIR=" + f.path});
        return runClient(args, env);
    }

    Folder        f;
    std::string   data = f.path + "/data", tls = f.path + "/tls";
    ServerProcess server{{"--db", "sqlite:" + f.path + "/world.db", "--accept-scripted", "--workers", "1"}};
    std::unique_ptr<TlsFront> front;
};

TEST_F(WorldTls, SubmitsListsAndWatchesOverHttpsTrustingTheTestCa) {
    std::string error;
    ASSERT_TRUE(playScoringGame(data, error)) << error;
    const std::string trust = "SSL_CERT_FILE=" + front->caFile();
    const MeasuredRun sent =
        client({"--server", https("good"), "--submit", "best", "1", "--name", "Jo"}, {trust});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_NE(sent.out.find("is proven: level 1, 400 points, rank 1"), std::string::npos) << sent.out;
    const MeasuredRun board = client({"--world", "1"}, {trust});  // the https server is remembered
    EXPECT_EQ(board.status, 0) << board.err;
    EXPECT_NE(board.out.find("Jo"), std::string::npos) << board.out;
    const MeasuredRun watched = client({"--headless", "--no-java", "--watch", "world", "1", "1"}, {trust});
    EXPECT_EQ(watched.status, 0) << watched.err;
}

// Who is trusted, by what, and what is refused. Each case lists level 1's board.
TEST_F(WorldTls, CertificatesAreVerifiedAndProxiesHonoured) {
    ScriptedServer proxy([](const std::string&) { return std::string("HTTP/1.1 502 Bad Gateway\r\n\r\n"); },
                         front->port("good"));
    ScriptedServer deadProxy(
        [](const std::string&) { return std::string("HTTP/1.1 502 Bad Gateway\r\n\r\n"); });
    const std::string file = "SSL_CERT_FILE=" + front->caFile(), dir = "SSL_CERT_DIR=" + front->caDir();
    const std::string good = std::to_string(front->port("good"));
    const struct {
        const char*              name;
        std::string              server;
        std::vector<std::string> env;
        int                      status;
        std::string              says;
        std::string              proxySees;  // the CONNECT line the proxy must have seen, if any
    } kCases[] = {
        {"trusted_by_file", https("good"), {file}, 0, "world board of https://", ""},
        {"trusted_by_folder", https("good"), {dir}, 0, "world board of https://", ""},
        {"system_store_alone",
         https("good"),
         {},
         1,
         "the certificate of 127.0.0.1:" + good + " does not verify",
         ""},
        {"another_name",
         https("other"),
         {file},
         1,
         "the certificate of 127.0.0.1:" + std::to_string(front->port("other")) + " does not verify",
         ""},
        {"trusted_file_missing",
         https("good"),
         {"SSL_CERT_FILE=" + f.path + "/none.pem"},
         1,
         "cannot read the trusted certificates",
         ""},
        {"unknown_ca",
         https("stranger"),
         {file},
         1,
         "the certificate of 127.0.0.1:" + std::to_string(front->port("stranger")) + " does not verify",
         ""},
        {"through_the_proxy_by_name",
         https("good", "world.example"),
         {file, "HTTPS_PROXY=" + proxy.url()},
         0,
         "world board of https://world.example",
         "CONNECT world.example:" + good + " HTTP/1.1"},
        {"through_the_proxy_lowercase",
         https("good"),
         {file, "https_proxy=" + proxy.url()},
         0,
         "world board",
         "CONNECT 127.0.0.1:" + good + " HTTP/1.1"},
        {"no_proxy_for_this_machine",
         https("good"),
         {file, "HTTPS_PROXY=" + deadProxy.url(), "NO_PROXY=127.0.0.1"},
         0,
         "world board",
         ""},
        {"dead_proxy_without_no_proxy",
         https("good"),
         {file, "HTTPS_PROXY=" + deadProxy.url()},
         1,
         "the proxy does not reach 127.0.0.1:" + good,
         ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const MeasuredRun r = client({"--server", c.server, "--world", "1"}, c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((c.status ? r.err : r.out).find(c.says), std::string::npos) << r.err << r.out;
        if (c.status) {
            EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
        }
        if (!c.proxySees.empty()) {
            EXPECT_TRUE(saw(proxy, c.proxySees)) << c.proxySees;
        }
    }
    EXPECT_EQ(deadProxy.requests().size(), 1u);  // only the case without NO_PROXY went there
}

// Plain http to another machine (here a name only the proxy answers for) is said once, however many
// requests a command makes; to this machine nothing is said.
TEST_F(WorldTls, PlainHttpElsewhereIsSaidOnce) {
    std::string error;
    ASSERT_TRUE(playScoringGame(data, error)) << error;
    ScriptedServer    proxy([](const std::string& head) {
        const std::string body =
            head.rfind("POST", 0) == 0 ? R"({"id":3})"
               : head.find("/v1/games/3") != std::string::npos
                   ? R"({"id":3,"state":"proven","level":1,"score":400,"listed":true,"rank":2})"
                   : R"({"games":[]})";
        return "HTTP/1.1 " + std::string(head.rfind("POST", 0) == 0 ? "202 Accepted" : "200 OK") +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    });
    const std::string via = "http_proxy=" + proxy.url();
    const MeasuredRun board = client({"--server", "http://world.example:8765", "--world", "1"}, {via});
    EXPECT_EQ(board.status, 0) << board.err;
    EXPECT_EQ(count(board.err, "plain http"), 1u) << board.err;
    EXPECT_TRUE(saw(proxy, "GET http://world.example:8765/v1/levels/1/top?limit=20 HTTP/1.1"));
    const MeasuredRun sent =
        client({"--server", "http://world.example:8765", "--submit", "best", "1", "--name", "Jo"}, {via});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_NE(sent.out.find("rank 2"), std::string::npos) << sent.out;
    EXPECT_EQ(count(sent.err, "plain http"), 1u) << sent.err;  // a POST and a GET, one warning
    const MeasuredRun here = client({"--server", server.url(), "--world", "1"}, {});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.err, "");
}

}  // namespace
}  // namespace server_test
