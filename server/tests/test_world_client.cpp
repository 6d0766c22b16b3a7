// The program's world client against servers that do not play fair, on 127.0.0.1: a body far past
// the limit in one write, JSON nested 150,000 deep, escape sequences in the server's words,
// redirects to another host or scheme, a server that never answers, garbage. Each is refused in one
// line with bounded memory and no crash, and nothing the server wrote reaches the terminal raw.
// Then the words a newcomer meets (no server, a server down, nothing kept, a key others can read),
// and the answer reading fuzzed in the test process.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "host/world/world_answer.h"
#include "host/world/world_identity.h"
#include "proto/world_proto.h"
#include "server/tests/harness.h"
#include "server/tests/peers.h"
#include "tests/test_util.h"

namespace server_test {
namespace {

using json = nlohmann::json;

size_t lineCount(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

// Well-formed UTF-8 with nothing a terminal acts on: no C0 but the line ends, no DEL, no C1, no
// direction overrides.
bool safeForTerminal(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\n') || c == 0x7f) return false;
            ++i;
            continue;
        }
        const size_t n = c >= 0xf0 && c <= 0xf4  ? 4
                         : c >= 0xe0 && c < 0xf0 ? 3
                         : c >= 0xc2 && c < 0xe0 ? 2
                                                 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        const std::string seq = s.substr(i, n);
        if (c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0) return false;  // C1
        for (const char* bad :
             {"\xe2\x80\xae", "\xe2\x80\xad", "\xe2\x80\xab", "\xe2\x80\xaa", "\xe2\x81\xa6", "\xe2\x81\xa7",
              "\xe2\x81\xa8", "\xe2\x81\xa9", "\xe2\x80\xa8", "\xe2\x80\xa9"})
            if (seq == bad) return false;
        i += n;
    }
    return true;
}

std::string http(const std::string& status, const std::string& body, const std::string& more = "") {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           more + "Connection: close\r\n\r\n" + body;
}

// A header and 200 MB of body in one write, its length said or not (then it ends when the sender
// closes).
std::string hugeAnswer(bool saysLength) {
    const size_t size = size_t{200} << 20;
    return zeros(size, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" +
                           (saysLength ? "Content-Length: " + std::to_string(size) + "\r\n" : std::string()) +
                           "Connection: close\r\n\r\n");
}

// As deep as fits in an answer's most size (256 KB): deep enough to overflow the stack of a parser.
const std::string& deepAnswer() {
    static const std::string bytes = http("200 OK", std::string(131000, '[') + std::string(131000, ']'));
    return bytes;
}

const char kEscapes[] = R"(\u001b]0;owned\u0007\u001b[2Jgone\u009b31m\u202eevil\u0000)";

// A hostile server's way of answering; `port` is its own.
struct Hostile {
    const char*                                                   name;
    std::function<std::string(const std::string& head, int port)> answer;
    std::vector<std::string> commands;   // "world", "json", "watch", "submit"
    int                      status;     // what each command must end with
    const char*              says;       // in what the commands print
    size_t                   lines = 1;  // on stderr
};

std::vector<std::string> commandArgs(const std::string& command) {
    if (command == "world") return {"--world", "1"};
    if (command == "json") return {"--world", "1", "--json"};
    if (command == "watch") return {"--headless", "--no-java", "--watch", "world", "1", "1"};
    return {"--submit", "best", "1", "--name", "Jo"};
}

const Hostile kHostiles[] = {
    {"huge_body_in_one_write",
     [](const std::string&, int) { return hugeAnswer(true); },
     {"world", "watch", "submit"},
     1,
     "is larger than"},
    {"huge_body_of_no_said_length",
     [](const std::string&, int) { return hugeAnswer(false); },
     {"world", "watch", "submit"},
     1,
     "is larger than"},
    {"nested_131000_deep",
     [](const std::string&, int) { return deepAnswer(); },
     {"json", "watch", "submit"},
     1,
     "is not one a world board gives"},
    {"escapes_in_detail",
     [](const std::string&, int) {
         return http("404 Not Found",
                     std::string(R"({"type":"x","title":"x","status":404,"detail":")") + kEscapes + "\"}");
     },
     {"world", "watch", "submit"},
     1,
     "gone"},
    {"escapes_in_refusal",
     [](const std::string& head, int) {
         if (head.rfind("POST", 0) == 0) return http("202 Accepted", R"({"id":7})");
         return http("200 OK", std::string(R"({"id":7,"state":"refused","reason":")") + kEscapes + "\"}");
     },
     {"submit"},
     1,
     "was refused",
     2},  // sent, then refused
    {"escapes_on_the_board",
     [](const std::string&, int) {
         return http("200 OK", std::string(R"({"games":[{"rank":1,"name":")") + kEscapes +
                                   R"(","score":400,"date":"2027\u001b[5m","id":7}]})");
     },
     {"world", "json"},
     0,
     "gone"},
    {"redirect_to_another_host",
     [](const std::string&, int) {
         return http("302 Found", "", "Location: http://other.example/v1/levels/1/top\r\n");
     },
     {"world", "watch", "submit"},
     1,
     "not followed"},
    {"redirect_to_another_scheme",
     [](const std::string&, int port) {
         return http("307 Temporary Redirect", "",
                     "Location: https://127.0.0.1:" + std::to_string(port) + "/v1/levels/1/top\r\n");
     },
     {"world", "watch", "submit"},
     1,
     "not followed"},
    {"redirect_to_the_same_place_is_followed",
     [](const std::string& head, int) {
         if (head.rfind("GET /moved/", 0) == 0)
             return http("200 OK",
                         R"({"games":[{"rank":1,"name":"Kim","score":400,"date":"2027-01-02","id":7}]})");
         return http("307 Temporary Redirect", "", "Location: /moved/v1/levels/1/top\r\n");
     },
     {"world"},
     0,
     "Kim"},
    {"never_answers",
     [](const std::string&, int) { return std::string(kSilent); },
     {"world"},
     1,
     "no answer"},
    {"garbage",
     [](const std::string&, int) { return std::string("no HTTP here\r\n\r\n"); },
     {"world", "submit"},
     1,
     "no usable answer"},
};

struct Outcome {
    std::string command;
    MeasuredRun run;
};

TEST(WorldClient, HostileServersAreRefusedInOneLine) {
    Folder            f;
    const std::string data = f.path + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(playScoringGame(data, error)) << error;
    const std::vector<std::string> env = {"HOME=" + f.path, "TMPDIR=" + f.path};
    // The cases run side by side: the silent one waits out the client's whole deadline.
    std::vector<std::future<std::vector<Outcome>>> running;
    for (const Hostile& h : kHostiles)
        running.push_back(std::async(std::launch::async, [&h, &data, &env] {
            std::unique_ptr<ScriptedServer> server;
            server = std::make_unique<ScriptedServer>(
                [&h, &server](const std::string& head) { return h.answer(head, server->port()); });
            std::vector<Outcome> outcomes;
            for (const std::string& c : h.commands) {
                std::vector<std::string> args = commandArgs(c);
                args.insert(args.end(), {"--server", server->url(), "--data-dir", data});
                outcomes.push_back({c, runClient(args, env, 90)});
            }
            return outcomes;
        }));
    for (size_t i = 0; i < running.size(); ++i) {
        const Hostile& h = kHostiles[i];
        for (const Outcome& o : running[i].get()) {
            SCOPED_TRACE(std::string(h.name) + ", " + o.command);
            EXPECT_EQ(o.run.status, h.status) << o.run.err;
            if (h.status != 0) {
                EXPECT_EQ(lineCount(o.run.err), h.lines) << o.run.err;
            }
            EXPECT_NE((o.run.err + o.run.out).find(h.says), std::string::npos) << o.run.err << o.run.out;
            EXPECT_TRUE(safeForTerminal(o.run.err)) << o.run.err;
            EXPECT_TRUE(safeForTerminal(o.run.out)) << o.run.out;
            EXPECT_LT(o.run.peakKb, 120 * 1024) << "the answer was taken into memory";
        }
    }
}

// The words a newcomer meets, each one line with what to do.
struct Newcomer {
    const char*              name;
    std::vector<std::string> args;
    const char*              says;
    const char*              andSays;
};

TEST(WorldClient, NewcomersAreToldWhatToDo) {
    Folder            f;
    const std::string empty = f.path + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    const Newcomer kCases[] = {
        {"no_server", {"--world", "1"}, "no world board server is known", "--server https://"},
        {"no_server_to_watch",
         {"--headless", "--watch", "world", "1"},
         "no world board server is known",
         "--server"},
        {"server_down",
         {"--server", "http://127.0.0.1:1", "--world", "1"},
         "cannot reach 127.0.0.1:1",
         "is the server up"},
        {"nothing_kept",
         {"--server", "http://127.0.0.1:1", "--submit", "best", "2", "--name", "Jo"},
         "no game of level 2 is kept",
         "play one in the window (skerrow --level 2)"},
        {"no_such_game",
         {"--server", "http://127.0.0.1:1", "--submit", "5", "--name", "Jo"},
         "no game 5 is kept",
         "--scores --json"},
    };
    for (const Newcomer& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--data-dir", empty});
        const MeasuredRun r = runClient(args, {"HOME=" + f.path, "TMPDIR=" + f.path});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.andSays), std::string::npos) << r.err;
    }
    // Sending only reads the history: nothing was made in the empty folder.
    EXPECT_NE(access((empty + "/settings.db").c_str(), F_OK), 0);
}

// A store from before the history (settings only) is read, never given the history's tables.
TEST(WorldClient, SubmittingFromAnOlderStoreCreatesNothing) {
    Folder            f;
    const std::string data = f.path + "/old", db = data + "/settings.db";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TABLE settings(key TEXT PRIMARY KEY, value); INSERT INTO settings "
                           "VALUES('highscore1', 700)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    const MeasuredRun r = runClient(
        {"--server", "http://127.0.0.1:1", "--submit", "best", "1", "--name", "Jo", "--data-dir", data},
        {"HOME=" + f.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no game of level 1 is kept"), std::string::npos) << r.err;
    EXPECT_EQ(sqliteOne(db, "SELECT group_concat(name) FROM sqlite_master WHERE type='table'"), "settings");
}

// A key others can read is refused, as ssh refuses such a private key; made private, it is used.
TEST(WorldClient, KeyReadableByOthersIsRefused) {
    Folder            f;
    const std::string data = f.path + "/data", key = data + "/world-key";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    std::string error, publicKey, secret;
    ASSERT_TRUE(playScoringGame(data, error)) << error;
    world::cryptoReady();
    world::makeKeyPair(publicKey, secret);
    std::ofstream(key) << world::toBase64(secret) << "\n";
    const std::vector<std::string> args = {
        "--server", "http://127.0.0.1:1", "--submit", "best", "1", "--name", "Jo", "--data-dir", data};
    for (const mode_t mode : {0644, 0640, 0604}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(key.c_str(), mode), 0);
        const MeasuredRun r = runClient(args, {"HOME=" + f.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("can be read by others"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("chmod 600 " + key), std::string::npos) << r.err;
    }
    ASSERT_EQ(chmod(key.c_str(), 0600), 0);
    const MeasuredRun r = runClient(args, {"HOME=" + f.path});
    EXPECT_NE(r.err.find("cannot reach"), std::string::npos) << r.err;  // signed, then sent
    std::ifstream in(key);
    std::string   kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, world::toBase64(secret));  // the key itself is never touched
}

// Copies of the program that need a key at the same moment (a game sent as it ends while the
// player submits another) all sign with the one key made: none reads it half made and calls it
// damaged, none replaces it, and no temporary stays behind.
TEST(WorldClient, KeyMadeByCopiesAtOnceIsOneWholeKey) {
    ASSERT_TRUE(world::cryptoReady());
    constexpr int kFolders = 40, kCopies = 8;
    for (int n = 0; n < kFolders; ++n) {
        SCOPED_TRACE("folder " + std::to_string(n));
        Folder                   f;
        std::atomic<bool>        go{false};
        std::vector<std::string> keys(kCopies), errors(kCopies);
        std::vector<std::thread> copies;
        for (int i = 0; i < kCopies; ++i)
            copies.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                if (!world::playerKey(f.path, keys[i], errors[i]) && errors[i].empty()) errors[i] = "false";
            });
        go = true;
        for (std::thread& t : copies) t.join();
        for (int i = 0; i < kCopies; ++i) {
            EXPECT_EQ(errors[i], "");
            EXPECT_EQ(world::toBase64(keys[i]), world::toBase64(keys[0]));
        }
        ASSERT_EQ(keys[0].size(), world::kSecretKeyBytes);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(f.path))
            names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"world-key"});
        struct stat st {};
        ASSERT_EQ(stat((f.path + "/world-key").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        if (HasFailure()) break;
    }
}

// What the server's words become before they are printed.
TEST(WorldClientAnswers, ServerWordsAreEscaped) {
    const struct {
        std::string words, shown;
    } kCases[] = {
        {"plain words", "plain words"},
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {"line\nbreak\rreturn\ttab", "line\\x0abreak\\x0dreturn\\x09tab"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\u009b31m"},
        {"turned \xe2\x80\xae"
         "around",
         "turned \\u202earound"},
        {"broken \xff\xfe and \xc0\x80 and \xed\xa0\x80",
         "broken \\xff\\xfe and \\xc0\\x80 and \\xed\\xa0\\x80"},
        {"no lead \xf6\x9b\x9b", "no lead \\xf6\\x9b\\x9b"},
        {"Åsa Øberg 日本 🚤", "Åsa Øberg 日本 🚤"},
        {std::string(400, 'a'), std::string(world::kMostShownBytes, 'a') + "..."},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(world::shown(c.words), c.shown);
        EXPECT_TRUE(safeForTerminal(world::shown(c.words)));
    }
}

std::string nested(int depth, bool objects) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += objects ? "{\"a[{\":" : "[\"]}\",";
    s += "1";
    for (int i = 0; i < depth; ++i) s += objects ? "}" : "]";
    return s;
}

TEST(WorldClientAnswers, NestingIsBoundedBeforeParsing) {
    for (const bool objects : {false, true})
        for (const int depth : {1, world::kMostAnswerDepth, world::kMostAnswerDepth + 1, 150000}) {
            SCOPED_TRACE(std::to_string(depth) + (objects ? " objects" : " arrays"));
            world::HttpAnswer a;
            a.status = 200;
            a.body = nested(depth, objects);
            ASSERT_TRUE(json::accept(a.body));
            EXPECT_EQ(world::shallowJson(a.body, world::kMostAnswerDepth), depth <= world::kMostAnswerDepth);
            EXPECT_EQ(world::answerJson(a).is_null(), depth > world::kMostAnswerDepth);
        }
}

// Bounded: a fixed number of mutated answers, each read every way the client reads one.
TEST(WorldClientAnswers, FuzzedAnswersAreReadSafely) {
    testing_util::Prng             r(20270102);
    const std::vector<std::string> seeds = {
        R"({"games":[{"rank":1,"name":"Ann","score":400,"date":"2027-01-02T10:00:00Z","id":3}]})",
        R"({"id":3,"state":"proven","level":1,"score":400,"claimedScore":400,"listed":true,"rank":1,"seconds":6.5})",
        R"({"id":3,"state":"refused","reason":"the record is damaged"})",
        R"({"type":"urn:skerrow:problem:bad-record","title":"x","status":422,"detail":"damaged"})",
        std::string("{\"detail\":\"") + kEscapes + "\"}",
        std::string(2000, '[') + std::string(2000, ']'),
        R"({"games":[{"rank":"1","name":7,"score":1e999,"id":-1},null,[],{"name":{"x":1}}]})"};
    for (int i = 0; i < 20000; ++i) {
        world::HttpAnswer a;
        a.status = static_cast<int>(r.below(3)) == 0 ? 0 : 100 + static_cast<int>(r.below(500));
        a.body = seeds[r.below(seeds.size())];
        for (size_t k = 0, edits = r.below(6); k < edits && !a.body.empty(); ++k) {
            const size_t at = r.below(a.body.size());
            if (r.below(2))
                a.body[at] = static_cast<char>(r.next());
            else
                a.body.insert(at, std::string(1 + r.below(40), "[{\"\\\x1b\xc2\x9b"[r.below(7)]));
        }
        a.error = a.body.substr(0, 200);
        const json                   j = world::answerJson(a);
        std::vector<world::BoardRow> rows;
        world::WorldGame             g;
        const std::string            reason = world::reasonOf(a);
        ASSERT_TRUE(safeForTerminal(reason)) << a.body;
        ASSERT_LT(reason.size(), 2000u);
        if (world::readBoard(j, rows)) {
            for (const auto& row : rows) ASSERT_TRUE(safeForTerminal(row.name + row.date)) << a.body;
        }
        if (world::readGame(j, g)) {
            ASSERT_TRUE(safeForTerminal(g.state + g.reason)) << a.body;
        }
    }
}

}  // namespace
}  // namespace server_test
