// The world board deployed as it is run (server/tests/deployment.h): nginx with the README's site
// file terminating TLS and balancing two HTTP processes, two verifiers, PostgreSQL. The desktop
// program submits and watches over https trusting the test CA; the per-address limit sees a
// player's address through the proxy, not the proxy's; an HTTP process killed with -9 under load
// loses no game it acknowledged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "proto/record_decoder.h"
#include "proto/run_record.h"
#include "server/tests/deployment.h"
#include "tests/build_paths.h"

namespace server_test {
namespace {

using json = nlohmann::json;

std::string readAll(const std::string& path) {
    std::ifstream     in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A game of its own made from a kept one: its quit `later` steps later.
std::string laterCopy(const std::string& record, long later) {
    KeptRecord  kept;
    std::string error;
    if (!decodeRecord(record, kept, error)) return {};
    return packRecord(recordScript(kept.header, kept.inputs, kept.endFrame + later));
}

// The id a submission was given: 202 says it, and a repeat (409) names the game it repeats.
long long acknowledgedId(const TlsAnswer& a) {
    const json j = json::parse(a.body, nullptr, false);
    if (a.status == 202 && j.is_object()) return j.value("id", 0LL);
    const size_t at = a.body.find("as game ");
    if (a.status == 409 && at != std::string::npos) return std::stoll(a.body.substr(at + 8));
    return 0;
}

bool worthAnotherTry(long status) { return status == 0 || status == 502 || status == 503 || status == 504; }

// Waits until no game in the database is queued or running (or the seconds pass).
bool allSettled(const std::string& db, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (dbOne(db, "SELECT count(*) FROM submissions WHERE state IN ('queued', 'running')") == "0")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(WorldDeploySite, IsTheReadmesAndEveryNameIsFilled) {
    const std::string site = readAll(std::string(testing_paths::source()) + "/server/deploy/nginx.conf");
    ASSERT_FALSE(site.empty());
    EXPECT_NE(
        readAll(std::string(testing_paths::source()) + "/README.md").find("```nginx\n" + site + "```\n"),
        std::string::npos)
        << "README.md shows server/deploy/nginx.conf as it is";
    const struct {
        const char*                        name;
        std::string                        text;
        std::map<std::string, std::string> values;
        const char*                        out;  // empty: refused
    } kCases[] = {
        {"filled", "a @X@ b @Y@ @X@", {{"@X@", "1"}, {"@Y@", "2"}}, "a 1 b 2 1"},
        {"unknown_name", "a @X@ @Z@", {{"@X@", "1"}}, ""},
        {"unused_value", "a @X@", {{"@X@", "1"}, {"@Y@", "2"}}, ""},
        {"lone_at_sign", "a @X@ mail@", {{"@X@", "1"}}, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(fillSite(c.text, c.values, error), c.out);
        EXPECT_EQ(error.empty(), *c.out != 0) << error;
    }
}

class WorldDeploy : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Nginx::installed()) GTEST_SKIP() << "nginx is not installed (apt-get install nginx-light)";
        if (!PgCluster::shared().up()) GTEST_SKIP() << PgCluster::shared().why();
        ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(front.c_str(), 0700), 0);
        std::string error;
        ASSERT_TRUE(playScoringGame(data, error)) << error;
        ASSERT_TRUE(keptRecord(data, 1, record));
    }
    void deploy(const std::vector<std::string>& httpArgs = {}) {
        deployment = std::make_unique<Deployment>(front, httpArgs);
        ASSERT_TRUE(deployment->up()) << deployment->why();
    }
    MeasuredRun client(std::vector<std::string> args) const {
        args.insert(args.end(), {"--data-dir", data});
        return runClient(args,
                         {"HOME=" + f.path, "TMPDIR=" + f.path, "SSL_CERT_FILE=" + deployment->caFile()});
    }

    Folder                      f;
    std::string                 data = f.path + "/data", front = f.path + "/front", record;
    std::unique_ptr<Deployment> deployment;
};

TEST_F(WorldDeploy, DesktopProgramSubmitsAndWatchesOverHttps) {
    deploy();
    const MeasuredRun sent = client({"--server", deployment->url(), "--submit", "best", "1", "--name", "Jo"});
    ASSERT_EQ(sent.status, 0) << sent.err << deployment->nginxLog();
    EXPECT_NE(sent.out.find("is proven: level 1, 400 points, rank 1"), std::string::npos) << sent.out;
    const MeasuredRun board = client({"--world", "1"});  // the https server is remembered
    EXPECT_EQ(board.status, 0) << board.err;
    EXPECT_NE(board.out.find("Jo"), std::string::npos) << board.out;
    const std::string trace = f.path + "/watch.jsonl";
    const MeasuredRun watched =
        client({"--headless", "--no-java", "--watch", "world", "1", "1", "--trace", trace});
    ASSERT_EQ(watched.status, 0) << watched.err;
    EXPECT_EQ(count(readAll(trace), "\"ev\":\"touch\""), 8u);  // the game's four taps, begun and ended
    // The same over ::1, where the certificate names that address too.
    EXPECT_EQ(client({"--server", deployment->url(true), "--world", "1"}).status, 0);
    EXPECT_EQ(dbOne(deployment->db(), "SELECT state || ' ' || score FROM submissions WHERE name = 'Jo'"),
              "proven 400");
}

// A player on ::1 and one on 127.0.0.1 (nginx's own address) behind the proxy: the limit of two
// games an hour counts each player's own, in both processes, whatever a player claims to be.
TEST_F(WorldDeploy, PerAddressLimitSeesThePlayerThroughTheProxy) {
    deploy({"--per-address", "2"});
    TlsClient         far(deployment->caFile()), near(deployment->caFile());
    std::string       key;
    const std::string lie = "X-Forwarded-For: 203.0.113.50";  // a player's own claim: not believed
    const long        kStatus[] = {202, 202, 429};
    for (long later = 1; later <= 3; ++later) {
        const TlsAnswer a = far.post(deployment->url(true) + "/v1/games",
                                     submission(laterCopy(record, later), "Far", key), {lie});
        EXPECT_EQ(a.status, kStatus[later - 1]) << later << " " << a.body << a.error;
        if (a.status == 429) {
            EXPECT_NE(a.body.find("too many games from this address"), std::string::npos) << a.body;
        }
    }
    std::string     other;
    const TlsAnswer a =
        near.post(deployment->url() + "/v1/games", submission(laterCopy(record, 4), "Near", other));
    EXPECT_EQ(a.status, 202) << a.body << a.error;  // the proxy's address has sent nothing of its own
    for (int i = 0; i < 2; ++i) {
        ServerProcess& api = deployment->api(i);
        EXPECT_EQ(api.stop(), 0);  // its log complete
        EXPECT_NE(api.errors().find("access ::1 POST /v1/games "), std::string::npos) << i << api.errors();
        EXPECT_EQ(api.errors().find("203.0.113.50"), std::string::npos) << api.errors();
    }
    EXPECT_EQ(dbOne(deployment->db(), "SELECT string_agg(address, ',' ORDER BY id) FROM submissions"),
              "::1,::1,127.0.0.1");
}

// Games sent as fast as they are answered by eight players through nginx; one HTTP process is killed
// with -9 once it has taken ten; each player sends a game again until it is acknowledged (202, or
// 409 naming the game it repeats), and goes on until twenty more have been acknowledged after the
// kill. Every acknowledged game is then proven or refused by the verifiers, each game is in the
// database exactly once, and the board still answers through the process left.
TEST_F(WorldDeploy, KilledProcessLosesNoAcknowledgedGame) {
    // The players all come from 127.0.0.1: no limit of theirs may refuse a game here.
    deploy({"--requests-per-second", "0", "--per-key", "1000000", "--per-address", "1000000"});
    constexpr int             kPlayers = 8, kMostGames = 600;
    std::atomic<bool>         killed{false};
    std::atomic<int>          next{1}, afterKill{0}, resent{0}, repeats{0};
    std::mutex                mutex;
    std::map<long, long long> acknowledged;  // game (its steps later) -> id
    std::vector<std::string>  trouble;
    std::vector<std::thread>  players;
    for (int p = 0; p < kPlayers; ++p)
        players.emplace_back([&, p] {
            TlsClient   c(deployment->caFile());
            std::string key;
            const auto  enough = [&] { return killed && afterKill >= 20; };
            for (long game; !enough() && (game = next++) <= kMostGames;) {
                const std::string body =
                    submission(laterCopy(record, game), "Load " + std::to_string(p), key);
                TlsAnswer a;
                for (int attempt = 0; attempt < 20; ++attempt) {
                    const bool wasKilled = killed;
                    a = c.post(deployment->url() + "/v1/games", body);
                    if (worthAnotherTry(a.status)) {
                        ++resent;
                        continue;
                    }
                    if (wasKilled) ++afterKill;
                    break;
                }
                repeats += a.status == 409;
                std::lock_guard<std::mutex> lock(mutex);
                if (const long long id = acknowledgedId(a))
                    acknowledged[game] = id;
                else
                    trouble.push_back(std::to_string(game) + ": " + std::to_string(a.status) + " " + a.body +
                                      a.error);
            }
        });
    ServerProcess& victim = deployment->api(0);
    const bool     loaded = victim.waitForError("POST /v1/games 202 ", 120, 10);
    victim.kill9();
    killed = true;
    for (auto& t : players) t.join();
    ASSERT_TRUE(loaded) << victim.errors();
    EXPECT_TRUE(trouble.empty()) << trouble.front();
    EXPECT_GE(afterKill.load(), 20);
    EXPECT_NE(deployment->api(1).errors().find("POST /v1/games 202 "), std::string::npos);  // both took games

    ASSERT_TRUE(allSettled(deployment->db(), 240))
        << dbOne(deployment->db(), "SELECT count(*) FROM submissions");
    std::map<long long, std::string> states;
    {
        const std::string all =
            dbOne(deployment->db(), "SELECT string_agg(id || ':' || state, ',') FROM submissions");
        std::istringstream in(all);
        for (std::string row; std::getline(in, row, ',');)
            states[std::stoll(row)] = row.substr(row.find(':') + 1);
    }
    std::set<long long> ids;
    for (const auto& [game, id] : acknowledged) {
        SCOPED_TRACE("game " + std::to_string(game) + ", id " + std::to_string(id));
        ids.insert(id);
        ASSERT_TRUE(states.count(id));
        EXPECT_TRUE(states[id] == "proven" || states[id] == "refused") << states[id];
    }
    EXPECT_EQ(ids.size(), acknowledged.size());     // no two games share an id
    EXPECT_EQ(states.size(), acknowledged.size());  // and nothing is there twice
    const MeasuredRun board = client({"--server", deployment->url(), "--world", "1"});
    EXPECT_EQ(board.status, 0) << board.err;
    printf(
        "deployment: %zu games acknowledged (%d as repeats), %d sent again, %d acknowledged after the kill, "
        "%s proven\n",
        acknowledged.size(), repeats.load(), resent.load(), afterKill.load(),
        dbOne(deployment->db(), "SELECT count(*) FROM submissions WHERE state = 'proven'").c_str());
}

}  // namespace
}  // namespace server_test
