// Submitting, listing and fetching world games.
#include "host/world/world_commands.h"

#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/cli/outputs.h"
#include "host/history/game_history.h"
#include "host/world/world_client.h"
#include "host/world/world_identity.h"
#include "host/world/world_proto.h"

namespace world {
namespace {

using json = nlohmann::json;

// Carries out the world board commands: submitting a kept game, listing a level's board, storing
// the player's choices, and fetching a game's record. runWorldCommand picks one of the first
// three, and its result serves as an exit status; fetchWorldGame reports through its output
// arguments instead. All of them start from the stored configuration, and command line options
// take precedence over it. Server answers are read through small helpers that give a default for a
// missing or mistyped field.
constexpr int    kTimeoutSeconds = 20;
constexpr size_t kMostAnswer = size_t{256} * 1024;
// 4 MiB, for a downloaded record; the JSON answers are held to the 256 KiB above.
constexpr size_t kMostRecord = 4u << 20;
// The limit for the whole wait, while kTimeoutSeconds bounds a single request.
constexpr int    kWaitForProofSeconds = 120;

// Returns 1 so that a caller can print and leave in one statement. The text may come from a
// server, so it goes through printable first.
int failed(const std::string& why) {
    fprintf(stderr, "skerrow: %s\n", printable(why).c_str());
    return 1;
}

// The server to use: --server, else the remembered one.
bool serverOf(const Options& o, const WorldConfig& config, ServerUrl& url, std::string& text,
              std::string& error) {
    text = o.server.empty() ? config.server : o.server;
    if (text.empty()) {
        error = "no server: give --server http://HOST:PORT (it is remembered after the first submission)";
        return false;
    }
    // An empty message means success, so error is also cleared here when the URL is good.
    error = parseServerUrl(text, url);
    return error.empty();
}

// The problem's detail (RFC 9457) or the status, for a line.
std::string reasonOf(const HttpAnswer& a) {
    if (!a.status) return a.error;
    // The false turns exceptions off: a body that is not JSON gives a discarded value, which is
    // not an object and falls through to the plain status line.
    const json j = json::parse(a.body, nullptr, false);
    if (j.is_object() && j.contains("detail") && j["detail"].is_string())
        return j["detail"].get<std::string>() + " (HTTP " + std::to_string(a.status) + ")";
    return "the server answered HTTP " + std::to_string(a.status);
}

// Fields of a server's answer, read without trusting their types.
long long intOf(const json& j, const char* key, long long otherwise = 0) {
    // find returns end() on a value that is not an object, so these readers also accept the null
    // that jsonOf gives for a bad body.
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<long long>() : otherwise;
}
double realOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0;
}
std::string textOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
bool flagOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Turns unparsable text into null, so callers need only one is_object test.
json jsonOf(const HttpAnswer& a) {
    const json j = json::parse(a.body, nullptr, false);
    return j.is_discarded() ? json() : j;
}

// A nonzero submitBest is a level number and asks for that level's best game; otherwise submitId
// names the game.
bool keptGame(const Options& o, GameRow& row, std::string& error) {
    HistoryDb         db;
    const std::string path = playerDataDir(o) + "/settings.db";
    const std::string which = o.submitBest ? "level " + std::to_string(o.submitBest) + "'s best game"
                                           : "game " + std::to_string(o.submitId);
    if (!db.open(path, error)) {
        error = "cannot read " + path + ": " + error;
        return false;
    }
    const bool found = o.submitBest ? db.best(o.submitBest, row, error) : db.game(o.submitId, row, error);
    // An empty error after a failed lookup means that the row does not exist, not that the
    // database failed.
    if (!found) error = "cannot send " + which + ": " + (error.empty() ? "no such game is kept" : error);
    return found;
}

// Polls the game until its replay has settled it; prints the outcome.
int waitForProof(const ServerUrl& url, const std::string& base, long long id) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitForProofSeconds);
    // The time is checked only between requests, so the last one can run past the limit by its own
    // timeout. One failed request ends the wait; it is not tried again.
    while (std::chrono::steady_clock::now() < until) {
        const HttpAnswer a =
            httpExchange(url, "GET", "/v1/games/" + std::to_string(id), "", "", kTimeoutSeconds, kMostAnswer);
        const json g = jsonOf(a);
        if (a.status != 200 || !g.is_object())
            return failed("cannot see game " + std::to_string(id) + ": " + reasonOf(a));
        const std::string state = textOf(g, "state");
        if (state == "proven") {
            // -1 stands for a claimed score that the answer lacks, so the comparison below is
            // skipped. With a claim of 120 and a proven score of 100, the line says that the
            // replay decides.
            const long long score = intOf(g, "score"), claimed = intOf(g, "claimedScore", -1);
            std::string     line = "game " + std::to_string(id) + " is proven: level " +
                               std::to_string(intOf(g, "level")) + ", " + std::to_string(score) + " points";
            if (claimed >= 0 && claimed != score)
                line += " (the local history said " + std::to_string(claimed) + "; the replay decides)";
            if (flagOf(g, "listed"))
                line += ", rank " + std::to_string(intOf(g, "rank"));
            else
                line +=
                    ", not listed (your game " + std::to_string(intOf(g, "listedGame")) + " scores higher)";
            printf("%s\n  %s/v1/games/%lld\n", printable(line).c_str(), base.c_str(), id);
            return 0;
        }
        if (state == "refused")
            return failed("game " + std::to_string(id) + " was refused: " + textOf(g, "reason"));
        // A state other than proven or refused keeps the loop going, with at most about 600
        // requests in the 120 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return failed("game " + std::to_string(id) + " is still waiting for its replay; see " + base +
                  "/v1/games/" + std::to_string(id));
}

// Checks the server, name, game and key in that order before anything is sent, so a local problem
// costs no request. The configuration is a copy, changed and written only once the server has
// given a game id.
int submit(const Options& o, WorldConfig config) {
    ServerUrl   url;
    std::string base, error, secret;
    if (!serverOf(o, config, url, base, error)) return failed(error);
    const std::string name = o.name.empty() ? config.name : o.name;
    if (name.empty()) return failed("give your name for the world board once: --name NAME");
    if (const std::string why = nameProblem(name); !why.empty())
        return failed("--name '" + name + "': " + why);
    GameRow row;
    if (!keptGame(o, row, error)) return failed(error);
    const std::string dataDir = playerDataDir(o);
    if (!cryptoReady() || !playerKey(dataDir, secret, error)) return failed("no key to sign with: " + error);
    // The signature covers the name and the record's digest, so the body must carry exactly this
    // name and record.
    const std::string signature = sign(signedMessage(name, digestOf(row.record)), secret);
    const json        body = {{"name", name},
                              {"publicKey", toBase64(publicKeyOf(secret))},
                              {"signature", toBase64(signature)},
                              {"record", toBase64(row.record)},
                              {"claimedScore", row.score}};
    const HttpAnswer  a =
        httpExchange(url, "POST", "/v1/games", body.dump(), "application/json", kTimeoutSeconds, kMostAnswer);
    long long id = 0;
    if (a.status == 202) {
        // A missing or mistyped id reads as 0 and is refused by the next line.
        id = intOf(jsonOf(a), "id");
        if (id <= 0) return failed("the server gave no game id");
        fprintf(
            stderr,
            "skerrow: sent level %d's game (%d points) as world game %lld; its replay decides the score\n",
            row.level, row.score, id);
    } else if (a.status == 409 && a.location.rfind("/v1/games/", 0) == 0) {
        // Skips the ten characters of "/v1/games/", so "/v1/games/57" gives 57. Without digits
        // atoll gives 0, which the id test below catches.
        id = std::atoll(a.location.c_str() + 10);
        fprintf(stderr, "skerrow: that game was sent before, as world game %lld\n", id);
    } else {
        // A 409 whose location does not point to a game also ends here.
        return failed("the server refused the game: " + reasonOf(a));
    }
    if (id <= 0) return failed("the server gave no game id");
    // Stores the server text as it was given, not its parsed parts, so the next run parses it
    // again in the same way.
    config.server = base;
    config.name = name;
    // Failing to remember the choices is only reported, since the game has already been sent.
    if (!writeWorldConfig(dataDir, config, error))
        fprintf(stderr, "skerrow: %s (not remembered)\n", error.c_str());
    return waitForProof(url, base, id);
}

// The answer must hold a games array before anything is printed, so an error leaves standard
// output empty.
int board(const Options& o, const WorldConfig& config) {
    ServerUrl   url;
    std::string base, error;
    if (!serverOf(o, config, url, base, error)) return failed(error);
    const HttpAnswer a = httpExchange(url, "GET", "/v1/levels/" + std::to_string(o.world) + "/top?limit=20",
                                      "", "", kTimeoutSeconds, kMostAnswer);
    const json       j = jsonOf(a);
    if (a.status != 200 || !j.is_object() || !j.contains("games") || !j["games"].is_array())
        return failed("cannot read level " + std::to_string(o.world) + "'s world board: " + reasonOf(a));
    if (o.json) {
        // Prints one line of plain ASCII. The replace handler stops dump from throwing on invalid
        // UTF-8 in the server's text.
        printf("%s\n", j.dump(-1, ' ', true, json::error_handler_t::replace).c_str());
        return 0;
    }
    printf("level %d, world board of %s\n%4s  %-24s  %9s  %-10s  %s\n", o.world, base.c_str(), "rank", "name",
           "score", "date", "game");
    for (const json& g : j["games"]) {
        if (!g.is_object()) continue;
        // Keeps the day and drops any time after it. A missing date is an empty string, for which
        // substr(0, 10) is still valid.
        const std::string date = textOf(g, "date").substr(0, 10);
        printf("%4lld  %-24s  %9lld  %-10s  %lld\n", intOf(g, "rank"), printable(textOf(g, "name")).c_str(),
               intOf(g, "score"), printable(date).c_str(), intOf(g, "id"));
    }
    if (j["games"].empty()) printf("(no proven games yet)\n");
    return 0;
}

// Nothing is written until every check has passed, so a bad name does not leave a new server
// stored.
int remember(const Options& o, WorldConfig config) {
    std::string error;
    if (!o.server.empty()) {
        ServerUrl url;
        if (const std::string why = parseServerUrl(o.server, url); !why.empty()) return failed(why);
        config.server = o.server;
    }
    if (!o.name.empty()) {
        if (const std::string why = nameProblem(o.name); !why.empty())
            return failed("--name '" + o.name + "': " + why);
        config.name = o.name;
    }
    // runWorldCommand comes here only for 0 or more, so any value but 1 turns sending off. The
    // stored server and name are kept in that case.
    config.submitEveryGame = o.submitEveryGame == 1;
    // Tested after the options are merged in, so values remembered from an earlier run are enough.
    if (config.submitEveryGame && (config.server.empty() || config.name.empty()))
        return failed(
            "--submit-every-game on wants --server URL and --name NAME (once; they are remembered)");
    if (!writeWorldConfig(playerDataDir(o), config, error)) return failed(error);
    if (config.submitEveryGame)
        printf("every finished game you play in the window is sent to %s as %s\n", config.server.c_str(),
               config.name.c_str());
    else
        printf("finished games are no longer sent\n");
    return 0;
}

}  // namespace

int runWorldCommand(const Options& o) {
    WorldConfig config;
    std::string error;
    if (!readWorldConfig(playerDataDir(o), config, error)) return failed(error);
    // A negative value means the option was not given. This test comes first, so it wins over a
    // board listing, and submitting is what remains when neither was asked for.
    if (o.submitEveryGame >= 0) return remember(o, config);
    if (o.world) return board(o, config);
    return submit(o, config);
}

// Needs three requests: the level's board to turn the rank into a game id, the game itself for its
// length, and then its record. On failure error says why, and the other outputs may be partly
// filled.
bool fetchWorldGame(const Options& o, int level, int rank, std::string& record, double& seconds,
                    std::string& what, std::string& error) {
    WorldConfig config;
    ServerUrl   url;
    std::string base;
    if (!readWorldConfig(playerDataDir(o), config, error) || !serverOf(o, config, url, base, error))
        return false;
    what = "level " + std::to_string(level) + "'s world game at rank " + std::to_string(rank);
    // Asks for just enough entries to reach the rank: rank 3 needs a limit of 3.
    const HttpAnswer top =
        httpExchange(url, "GET", "/v1/levels/" + std::to_string(level) + "/top?limit=" + std::to_string(rank),
                     "", "", kTimeoutSeconds, kMostAnswer);
    const json j = jsonOf(top);
    if (top.status != 200 || !j.is_object() || !j.contains("games") || !j["games"].is_array()) {
        error = "cannot read level " + std::to_string(level) + "'s world board: " + reasonOf(top);
        return false;
    }
    long long id = 0;
    // Matches the rank field instead of the position in the list; if several entries carry that
    // rank, the last one is taken.
    for (const json& g : j["games"])
        if (g.is_object() && intOf(g, "rank") == rank) id = intOf(g, "id");
    if (id <= 0) {
        error =
            "level " + std::to_string(level) + "'s world board has no game at rank " + std::to_string(rank);
        return false;
    }
    // From here on messages can name the game by its id, so the description is replaced.
    what = "world game " + std::to_string(id) + " (level " + std::to_string(level) + ", rank " +
           std::to_string(rank) + ")";
    const HttpAnswer g =
        httpExchange(url, "GET", "/v1/games/" + std::to_string(id), "", "", kTimeoutSeconds, kMostAnswer);
    const json game = jsonOf(g);
    if (g.status != 200 || !game.is_object()) {
        error = "cannot read world game " + std::to_string(id) + ": " + reasonOf(g);
        return false;
    }
    // Becomes 0 when the server gives no number.
    seconds = realOf(game, "seconds");
    const HttpAnswer r = httpExchange(url, "GET", "/v1/games/" + std::to_string(id) + "/record", "", "",
                                      kTimeoutSeconds, kMostRecord);
    if (r.status != 200) {
        error = "cannot download world game " + std::to_string(id) + ": " + reasonOf(r);
        return false;
    }
    // The body is passed on as raw bytes; nothing here looks inside the record.
    record = r.body;
    return true;
}

}  // namespace world
