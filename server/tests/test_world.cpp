// The world leaderboard end to end, on SQLite and on PostgreSQL: a real game played headless,
// submitted with the program's own client, proven by replay, listed, watched; edited scores,
// damaged records, other keys and repeats refused; kill -9 of the server and of a verifier.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "proto/record_decoder.h"
#include "proto/run_record.h"
#include "proto/world_proto.h"
#include "server/tests/harness.h"
#include "tests/enum_names.h"

namespace server_test {
namespace {

using json = nlohmann::json;

// Runs one statement on a database URL; empty, or the database's complaint.
std::string dbExec(const std::string& url, const std::string& sql) {
    // The prefix picks the database: "sqlite:" is 7 characters, so substr(7) leaves the file path.
    // Any other URL goes to libpq whole, as a connection string.
    if (url.rfind("sqlite:", 0) == 0) {
        sqlite3* h = nullptr;
        sqlite3_open(url.substr(7).c_str(), &h);
        char*             msg = nullptr;
        const int         rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg);
        // The complaint is copied into a string here because the next line frees SQLite's buffer.
        // SQLite may fail without setting a message, hence the fallback: a failure must not come
        // back as the empty string that means success.
        const std::string out = rc == SQLITE_OK ? "" : (msg ? msg : "failed");
        sqlite3_free(msg);
        sqlite3_close(h);
        return out;
    }
    PGconn*           c = PQconnectdb(url.c_str());
    PGresult*         r = PQexec(c, sql.c_str());
    // PGRES_COMMAND_OK is the status of a statement that returns no rows. The message belongs to
    // the result, so it is copied before PQclear.
    const std::string out = PQresultStatus(r) == PGRES_COMMAND_OK ? "" : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    return out;
}

json jsonOf(const world::HttpAnswer& a) {
    // The false turns exceptions off, so a body that is not JSON comes back as a null value. Tests
    // can then check it with is_object() and print it.
    const json j = json::parse(a.body, nullptr, false);
    return j.is_discarded() ? json() : j;
}

// Polls a game until it is proven or refused (or 60 s pass).
json settled(const ServerProcess& s, long long id) {
    // 600 rounds with a pause of 100 ms make the 60 s; the time the requests take comes on top. An
    // answer that is not an object is polled again, so one failed request does not end the wait.
    for (int i = 0; i < 600; ++i) {
        const json g = jsonOf(get(s, "/v1/games/" + std::to_string(id)));
        if (g.is_object() && (g.value("state", "") == "proven" || g.value("state", "") == "refused"))
            return g;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A null value stands for the timeout, so a caller that expects a state fails its test.
    return {};
}

// Each test of this fixture runs once for each backend, on a database of its own. Servers are
// locals of the test body, so they are gone before the folder and the database URL they use are
// destroyed.
class World : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and keeps the test body from running, so a machine where
        // PostgreSQL cannot be started still runs the SQLite half.
        if (GetParam() == Backend::Postgres && !PgCluster::shared().up())
            GTEST_SKIP() << PgCluster::shared().why();
        db = freshDb(GetParam(), folder.path);
        ASSERT_FALSE(db.empty());
    }
    // A server on this test's database, verifying games, accepting games a script played.
    std::unique_ptr<ServerProcess> server(std::vector<std::string> extra = {},
                                          std::vector<std::string> env = {}) {
        // The games here are played by a script, and the server refuses those unless it is told
        // otherwise; WorldDoor below tests that refusal. Extra arguments follow the defaults.
        std::vector<std::string> args = {"--db", db, "--accept-scripted"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto s = std::make_unique<ServerProcess>(args, env);
        // ASSERT_TRUE returns without a value and so does not compile in a function that returns
        // one. A server that did not start is reported here and the test goes on.
        EXPECT_TRUE(s->started()) << s->errors();
        return s;
    }
    std::string data(const std::string& name) { return folder.path + "/" + name; }

    Folder      folder;
    std::string db;
};

// The program's own client does the sending and the watching; the HTTP answers and the database
// are then read directly, so the same game is checked from three sides. One worker is needed, as
// the client's output must already tell the verdict.
TEST_P(World, PlayedGameIsProvenListedAndWatched) {
    ASSERT_EQ(mkdir(data("ann").c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data("ann"), error)) << error;
    auto             s = server({"--workers", "1"});
    const ProgramRun sent =
        skerrow({"--server", s->url(), "--submit", "best", "1", "--name", "Ann", "--data-dir", data("ann")});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_NE(sent.out.find("is proven: level 1, 400 points, rank 1"), std::string::npos) << sent.out;

    const json top = jsonOf(get(*s, "/v1/levels/1/top?limit=5"));
    ASSERT_TRUE(top.is_object()) << top;
    ASSERT_EQ(top["games"].size(), 1u);
    EXPECT_EQ(top["games"][0]["rank"], 1);
    EXPECT_EQ(top["games"][0]["name"], "Ann");
    EXPECT_EQ(top["games"][0]["score"], 400);
    // This run must come after the submission and use the same data folder: it names no server, so
    // the address has to come from what the earlier run left there.
    const ProgramRun board =
        skerrow({"--world", "1", "--data-dir", data("ann")});  // the server is remembered
    EXPECT_EQ(board.status, 0) << board.err;
    EXPECT_NE(board.out.find("Ann"), std::string::npos) << board.out;

    // The world's best, downloaded and watched as --watch plays a kept game.
    const std::string trace = data("watch.jsonl");
    const ProgramRun  watched = skerrow({"--headless", "--no-java", "--server", s->url(), "--watch", "world",
                                         "1", "1", "--data-dir", data("ann"), "--trace", trace});
    ASSERT_EQ(watched.status, 0) << watched.err;
    std::ifstream lines(trace);
    int           touches = 0;
    // Each trace line adds 0 or 1. The search is for the exact text, so a space written after the
    // colon would make the count 0.
    for (std::string line; std::getline(lines, line);)
        touches += line.find("\"ev\":\"touch\"") != std::string::npos;
    EXPECT_EQ(touches, 8);  // the four taps of the game, each a touch begun and ended
    EXPECT_EQ(dbOne(db, "SELECT count(*) FROM submissions"), "1");
    EXPECT_EQ(dbOne(db, "SELECT count(*) FROM bests"), "1");
}

// Only the score column of the local history is changed, not the kept record. The server replays
// the record, so it arrives at 400 whatever the column claims.
TEST_P(World, EditedScoreIsListedWithItsProvenScore) {
    ASSERT_EQ(mkdir(data("bo").c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data("bo"), error)) << error;
    const std::string history = data("bo") + "/settings.db";
    // This also proves that row 1 exists. The UPDATE below would report SQLITE_OK even if it
    // matched no row, and the test would then prove nothing.
    ASSERT_EQ(sqliteOne(history, "SELECT score FROM games WHERE id=1"), "400");
    sqlite3* h = nullptr;
    sqlite3_open(history.c_str(), &h);
    ASSERT_EQ(sqlite3_exec(h, "UPDATE games SET score=999999 WHERE id=1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);

    auto             s = server({"--workers", "1"});
    const ProgramRun sent =
        skerrow({"--server", s->url(), "--submit", "1", "--name", "Bo", "--data-dir", data("bo")});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_NE(sent.out.find("400 points (the local history said 999999"), std::string::npos) << sent.out;
    const json top = jsonOf(get(*s, "/v1/levels/1/top"));
    ASSERT_EQ(top["games"].size(), 1u) << top;
    EXPECT_EQ(top["games"][0]["score"], 400);
    // The same game again is a repeat: refused, and the board is unchanged.
    std::string             secret;
    const std::string       record = sqliteOne(history, "SELECT record FROM games WHERE id=1");
    // It is sent as Cy, not Bo, so the 409 must come from the game itself and not from who sends
    // it.
    const world::HttpAnswer again = post(*s, "/v1/games", submission(record, "Cy", secret));
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(jsonOf(get(*s, "/v1/levels/1/top"))["games"].size(), 1u);
}

// Damage done to the kept record, and what the refusal says.
struct Damage {
    // apply is a plain function pointer, so the lambdas in the table cannot capture anything. The
    // reason is a part of the refusal's detail, not the whole of it.
    const char* name;
    void (*apply)(std::string& record);
    const char* reason;
};

// A record opens with 13 bytes: 4 of magic, 1 of format, 4 of CRC-32 and 4 of length, then the
// compressed text. So r[0] spoils the magic and r[4] is the format number, which the refusal
// repeats. XOR with 0x40 flips one bit, so the byte is sure to change.
const Damage kDamages[] = {
    {"flipped_byte", [](std::string& r) { r[r.size() / 2] = static_cast<char>(r[r.size() / 2] ^ 0x40); },
     "damaged"},
    {"cut_short", [](std::string& r) { r.resize(r.size() - 9); }, "damaged"},
    {"not_a_record", [](std::string& r) { r[0] = 'X'; }, "not a skerrow record"},
    {"unknown_format", [](std::string& r) { r[4] = 9; }, "format 9"},
};

TEST_P(World, DamagedRecordIsRefusedWithItsReason) {
    ASSERT_EQ(mkdir(data("cy").c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data("cy"), error)) << error;
    const std::string history = data("cy") + "/settings.db";
    const std::string whole = sqliteOne(history, "SELECT record FROM games WHERE id=1");
    auto              s = server({"--workers", "1"});
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // Each case starts from the whole record again, so the damages do not add up.
        std::string record = whole;
        d.apply(record);
        std::string             secret;
        // The submission is signed over the record as already damaged. The signature therefore
        // holds, and the refusal is 422 for the record instead of the 403 a bad signature gets.
        const world::HttpAnswer a = post(*s, "/v1/games", submission(record, "Cy", secret));
        EXPECT_EQ(a.status, 422) << a.body;
        const json problem = jsonOf(a);
        EXPECT_EQ(problem.value("type", ""), "urn:skerrow:problem:bad-record");
        EXPECT_NE(problem.value("detail", "").find(d.reason), std::string::npos) << a.body;
        EXPECT_EQ(a.contentType, "application/problem+json");
        // The first line end must be the last byte, which leaves room for no other.
        EXPECT_EQ(a.body.find('\n'), a.body.size() - 1);  // one line
    }
    // A refused record leaves no row behind, not even one marked as refused.
    EXPECT_EQ(dbOne(db, "SELECT count(*) FROM submissions"), "0");
}

// With no workers nothing is replayed, so each status here is decided while the request is
// answered: 403 for a signature or a name, 409 for a repeat, 202 for a game taken.
TEST_P(World, SignaturesNamesAndRepeats) {
    ASSERT_EQ(mkdir(data("dee").c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data("dee"), error)) << error;
    const std::string record = sqliteOne(data("dee") + "/settings.db", "SELECT record FROM games WHERE id=1");
    auto              s = server({"--workers", "0"});
    std::string       dee, eve;
    json              body = json::parse(submission(record, "Dee", dee));
    body["name"] = "Eve";  // signed for Dee
    EXPECT_EQ(post(*s, "/v1/games", body.dump()).status, 403);
    std::string altered = record;
    // XOR with 1 makes sure the last byte differs. The body is built afresh, which puts the name
    // back to Dee, and the record is swapped after signing. The expected 403, not 422, means the
    // signature is judged before the damage.
    altered.back() = static_cast<char>(altered.back() ^ 1);
    body = json::parse(submission(record, "Dee", dee));
    body["record"] = world::toBase64(altered);
    EXPECT_EQ(post(*s, "/v1/games", body.dump()).status, 403);
    const std::string first = submission(record, "Dee", dee);
    EXPECT_EQ(post(*s, "/v1/games", first).status, 202);
    EXPECT_EQ(post(*s, "/v1/games", first).status, 409);  // the same body again
    // Another key may not use Dee's name (nor "dee"), whatever game it sends.
    ASSERT_TRUE(playGame(data("dee"), kIdleGame, error)) << error;
    // The idle game is the second one played in this folder, so it is row 2 of the history.
    const std::string other = sqliteOne(data("dee") + "/settings.db", "SELECT record FROM games WHERE id=2");
    // Were both records the same, the next post could be refused as a repeat and would say nothing
    // about names.
    ASSERT_NE(other, record);
    const world::HttpAnswer taken = post(*s, "/v1/games", submission(other, "dee", eve));
    EXPECT_EQ(taken.status, 403) << taken.body;
    EXPECT_EQ(jsonOf(taken).value("type", ""), "urn:skerrow:problem:name-taken");
    // The same game and key pass under a free name, so the refusal just above kept neither of
    // them.
    EXPECT_EQ(post(*s, "/v1/games", submission(other, "Eve", eve)).status, 202);
    // Dee and Eve; the refused submissions added no player.
    EXPECT_EQ(dbOne(db, "SELECT count(*) FROM players"), "2");
}

// The same kept record packed another way: its text compressed at another zlib level.
std::string recompressed(const std::string& record, int level) {
    KeptRecord  kept;
    std::string error;
    // An empty string marks a record that could not be decoded. The test decodes each copy before
    // it sends it, so such a failure shows up there.
    if (!decodeRecord(record, kept, error)) return {};
    const std::string text = recordScript(kept.header, kept.inputs, kept.endFrame);
    // compressBound gives the largest size the output can need. compress2 takes size as the room
    // available and sets it to the bytes written, to which z is then cut.
    uLongf            size = compressBound(static_cast<uLong>(text.size()));
    std::string       z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), level);
    z.resize(size);
    return record.substr(0, 13) + z;  // magic, format, CRC-32 and length stay: the text is the same
}

// The same game in other clothes: what may differ between two records of one game.
std::string withOpening(const std::string& record, void (*change)(ScriptHeader&)) {
    KeptRecord  kept;
    std::string error;
    if (!decodeRecord(record, kept, error)) return {};
    change(kept.header);
    // The text has changed, so the old 13 bytes no longer fit it; packRecord writes new ones with
    // the right CRC-32 and length.
    return packRecord(recordScript(kept.header, kept.inputs, kept.endFrame));
}

// A repeat is recognised by the game, not by its bytes. Neither the compression, nor an extra
// setting, nor the mark of who played may turn one game into two.
TEST_P(World, OneGameIsTakenOnceWhateverItsBytes) {
    ASSERT_EQ(mkdir(data("kit").c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data("kit"), error)) << error;
    const std::string record = sqliteOne(data("kit") + "/settings.db", "SELECT record FROM games WHERE id=1");
    const struct {
        const char* name;
        std::string record;
    } kCopies[] = {
        {"zlib_level_1", recompressed(record, 1)},
        {"zlib_stored", recompressed(record, 0)},
        {"another_setting", withOpening(record, [](ScriptHeader& h) { h.settings.emplace_back("zz", 7); })},
        {"marked_a_players", withOpening(record, [](ScriptHeader& h) { h.playedBy = PlayedBy::Player; })},
    };
    auto            s = server({"--workers", "0"});
    std::string     key;
    const long long first = jsonOf(post(*s, "/v1/games", submission(record, "Kit", key))).value("id", 0LL);
    ASSERT_GT(first, 0);
    // The lambda returns nothing, so ASSERT can be used in it, but a failed one leaves the lambda
    // and not the test. It runs on both the new and the migrated database.
    const auto refusedAsRepeats = [&](const char* when) {
        for (const auto& copy : kCopies) {
            SCOPED_TRACE(std::string(when) + ": " + copy.name);
            // These two checks give the 409 its meaning: a copy with equal bytes would be a plain
            // repeat, and one that does not decode would be refused as damaged.
            ASSERT_NE(copy.record, record);
            KeptRecord kept;
            ASSERT_TRUE(decodeRecord(copy.record, kept, error)) << error;
            std::string             other;
            const world::HttpAnswer a = post(*s, "/v1/games", submission(copy.record, "Lee", other));
            EXPECT_EQ(a.status, 409) << a.body;
            EXPECT_NE(a.body.find("as game " + std::to_string(first)), std::string::npos) << a.body;
        }
        EXPECT_EQ(dbOne(db, "SELECT count(*) FROM submissions"), "1");
    };
    refusedAsRepeats("new database");

    // A board kept before games had a digest: the migration gives its rows theirs.
    s.reset();
    // The order matters: SQLite will not drop a column that an index still uses, while PostgreSQL
    // drops such an index along with the column, so a later DROP INDEX would fail. Removing the
    // version row makes the next start run the migration again.
    for (const char* step : {"DROP INDEX submissions_game", "ALTER TABLE submissions DROP COLUMN game_digest",
                             "DELETE FROM schema_version WHERE version = 2"})
        ASSERT_EQ(dbExec(db, step), "") << step;
    s = server({"--workers", "0"});
    EXPECT_EQ(dbOne(db, "SELECT max(version) FROM schema_version"), "2");
    // The row taken earlier has its digest back, worked out from what the database still held.
    EXPECT_EQ(dbOne(db, "SELECT count(*) FROM submissions WHERE game_digest IS NOT NULL"), "1");
    refusedAsRepeats("migrated database");
}

// A 202 is a promise, so the game must be stored before the answer goes out. With no workers in
// the first server, the proof can only come from the second one, reading what the first left in
// the database.
TEST_P(World, KilledServerLosesNoAcknowledgedGame) {
    ASSERT_EQ(mkdir(data("fay").c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data("fay"), error)) << error;
    const std::string record = sqliteOne(data("fay") + "/settings.db", "SELECT record FROM games WHERE id=1");
    std::string       key;
    long long         id = 0;
    {
        auto                    s = server({"--workers", "0"});
        const world::HttpAnswer a = post(*s, "/v1/games", submission(record, "Fay", key));
        ASSERT_EQ(a.status, 202) << a.body;
        id = jsonOf(a).value("id", 0LL);
        s->kill9();  // right after the acknowledgement
    }
    auto       s = server({"--workers", "1"});
    const json g = settled(*s, id);
    EXPECT_EQ(g.value("state", ""), "proven") << g;
    EXPECT_EQ(g.value("score", 0), 400);
    EXPECT_EQ(dbOne(db, "SELECT count(*) FROM submissions"), "1");
}

// The server has no workers and just takes the game and answers questions, so the job can be
// claimed by the two separate verifiers alone. The first dies holding it; the second may take it
// once the lease has run out.
TEST_P(World, KilledVerifierLeavesItsJobToTheNext) {
    ASSERT_EQ(mkdir(data("gil").c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data("gil"), error)) << error;
    const std::string record = sqliteOne(data("gil") + "/settings.db", "SELECT record FROM games WHERE id=1");
    auto              s = server({"--workers", "0"});
    std::string       key;
    const long long   id = jsonOf(post(*s, "/v1/games", submission(record, "Gil", key))).value("id", 0LL);
    ASSERT_GT(id, 0);
    {
        // The pause of 600,000 ms is ten minutes, far longer than the test, so the kill is sure to
        // find the job claimed and unfinished. The short lease of 2 s keeps the wait for the next
        // verifier small.
        ServerProcess stuck(
            {"--verify-only", "--db", db, "--accept-scripted", "--workers", "1", "--lease", "2"},
            {"SKERROW_SERVER_TEST_CLAIM_PAUSE_MS=600000"});
        // Killing before the claim would leave an ordinary waiting job, and the test would pass
        // without trying the lease.
        ASSERT_TRUE(stuck.waitForError("claimed game " + std::to_string(id), 30)) << stuck.errors();
        EXPECT_EQ(jsonOf(get(*s, "/v1/games/" + std::to_string(id))).value("state", ""), "running");
        stuck.kill9();  // mid-job, its lease still held
    }
    // This one runs without the pause. settled() waits about 60 s, which leaves ample time for the
    // 2 s lease to end and the replay to follow.
    ServerProcess next({"--verify-only", "--db", db, "--accept-scripted", "--workers", "1", "--lease", "30"});
    const json    g = settled(*s, id);
    EXPECT_EQ(g.value("state", ""), "proven") << g << next.errors();
    // Both claims count: one by the killed verifier, one by the verifier that finished.
    EXPECT_EQ(dbOne(db, "SELECT attempts FROM submissions WHERE id=" + std::to_string(id)), "2");
    EXPECT_EQ(dbOne(db, "SELECT count(*) FROM submissions"), "1");
    EXPECT_EQ(dbOne(db, "SELECT count(*) FROM bests"), "1");
}

// The last argument names each instance after its backend, so a failure shows which database it
// was. GoogleTest takes only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, World, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& tested) { return backendName(tested.param); });

}  // namespace
}  // namespace server_test

namespace server_test {
namespace {

// Without --accept-scripted (as in service) only a person's games are taken: the record says who
// played, and the bot's and a script's are refused at the door with the reason.
TEST(WorldDoor, RefusesGamesABotOrAScriptPlayed) {
    Folder        f;
    ServerProcess s({"--db", "sqlite:" + f.path + "/world.db", "--workers", "0"});
    ASSERT_TRUE(s.started()) << s.errors();
    const std::string data = f.path + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playGame(data, kIdleGame, error)) << error;
    std::string scripted;
    ASSERT_TRUE(keptRecord(data, 1, scripted));
    KeptRecord kept;
    ASSERT_TRUE(decodeRecord(scripted, kept, error)) << error;
    // The mark must be Script to begin with, or the first case below would not test what it says.
    ASSERT_EQ(kept.header.playedBy, PlayedBy::Script);
    kept.header.playedBy = PlayedBy::Bot;  // as a run with --autoplay records it
    // Packing the text again keeps the checksum right, so the bot's game is refused for its player
    // and not as damaged.
    const std::string botted = packRecord(recordScript(kept.header, kept.inputs, kept.endFrame));
    const struct {
        // The table refers to the two strings without copying them; both live until the end of the
        // test.
        const std::string& record;
        const char*        reason;
    } kGames[] = {{scripted, "played by script, not by a person"},
                  {botted, "played by bot, not by a person"}};
    for (const auto& g : kGames) {
        SCOPED_TRACE(g.reason);
        std::string             key;
        const world::HttpAnswer a = post(s, "/v1/games", submission(g.record, "Hal", key));
        EXPECT_EQ(a.status, 422) << a.body;
        // A damaged record also gets 422, so it is the reason that tells the two refusals apart.
        EXPECT_NE(a.body.find(g.reason), std::string::npos) << a.body;
    }
    EXPECT_EQ(sqliteOne(f.path + "/world.db", "SELECT count(*) FROM submissions"), "0");
}

}  // namespace
}  // namespace server_test

namespace server_test {
namespace {

// A server that answers with what a test says: garbage, or far too much.
class HostileServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back for the
    // URL. The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns; it waits in the queue until accepted.
    explicit HostileServer(std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        thread_ = std::thread([this] {
            // Connections are served one after another until accept fails, which the destructor
            // brings about.
            for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) {
                char buffer[4096];
                // One read of the request is enough, since the answer does not depend on it.
                recv(c, buffer, sizeof buffer, 0);
                for (size_t sent = 0; sent < answer_.size();) {
                    // send may take just a part, hence the loop. MSG_NOSIGNAL turns a client that
                    // hangs up early into an error return; otherwise SIGPIPE would end the whole
                    // test process.
                    const ssize_t n = send(c, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
                close(c);
            }
        });
    }
    ~HostileServer() {
        // shutdown wakes the thread blocked in accept; closing the descriptor alone need not. The
        // join must follow, because destroying a std::thread that is still joinable ends the
        // program.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    const std::string& url() const { return url_; }

private:
    // Both strings are set before the thread starts and not changed afterwards, so the thread
    // reads them without a lock.
    std::string answer_, url_;
    int         fd_ = -1;
    std::thread thread_;
};

// The client takes a server's answers as untrusted: whatever comes back is one line and status 1.
TEST(WorldDoor, ClientSurvivesAHostileServer) {
    Folder            f;
    const std::string data = f.path + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data, error)) << error;
    // The header promises 50,000,000 bytes but 1,048,576 are sent before the connection closes, so
    // this answer is both large and cut short.
    const std::string huge =
        "HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n" + std::string(1 << 20, '{');
    // The lengths of the two JSON answers are true (24 and 31 bytes), so they pass as HTTP and it
    // is the types inside that are wrong.
    const struct {
        const char* name;
        std::string answer;
    } kAnswers[] = {
        {"garbage", "no HTTP here\r\n\r\n"},
        {"wrong_types", "HTTP/1.1 202 Accepted\r\nContent-Length: 24\r\n\r\n{\"id\":\"x\",\"games\":[1,2]}"},
        {"huge", huge},
        {"board_of_nonsense",
         "HTTP/1.1 200 OK\r\nContent-Length: 31\r\n\r\n{\"games\":[{\"rank\":\"a\"},7,null]}"},
    };
    for (const auto& a : kAnswers) {
        SCOPED_TRACE(a.name);
        HostileServer    hostile(a.answer);
        const ProgramRun sent =
            skerrow({"--server", hostile.url(), "--submit", "1", "--name", "Jo", "--data-dir", data}, 60);
        // Status 1 is the program's own report of an error; a crash would end it with another.
        EXPECT_EQ(sent.status, 1) << sent.err;
        EXPECT_EQ(std::count(sent.err.begin(), sent.err.end(), '\n'), 1) << sent.err;
        const ProgramRun watched = skerrow({"--headless", "--no-java", "--server", hostile.url(), "--watch",
                                            "world", "1", "--data-dir", data},
                                           60);
        EXPECT_EQ(watched.status, 1) << watched.err;
        const ProgramRun board = skerrow({"--server", hostile.url(), "--world", "1", "--data-dir", data}, 60);
        // Either outcome will do for a board, shown or refused; any other status, such as that of
        // a crash, fails.
        EXPECT_TRUE(board.status == 0 || board.status == 1) << board.err;
    }
    // Port 1 is expected to have no listener, so the connection itself fails and the message must
    // say so.
    const ProgramRun nobody = skerrow({"--server", "http://127.0.0.1:1", "--world", "1", "--data-dir", data});
    EXPECT_EQ(nobody.status, 1);
    EXPECT_NE(nobody.err.find("cannot reach"), std::string::npos) << nobody.err;
}

}  // namespace
}  // namespace server_test
