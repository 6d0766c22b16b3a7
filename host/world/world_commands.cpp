// Submitting, listing and fetching world games.
#include "host/world/world_commands.h"

#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/cli/outputs.h"
#include "host/history/game_history.h"
#include "host/world/world_answer.h"
#include "host/world/world_client.h"
#include "host/world/world_identity.h"
#include "proto/world_proto.h"

namespace world {
namespace {

using json = nlohmann::json;

constexpr int    kTimeoutSeconds = 20;
constexpr size_t kMostAnswer = size_t{256} * 1024;
constexpr size_t kMostRecord = 4u << 20;
constexpr int    kWaitForProofSeconds = 120;

int failed(const std::string& why) {
    // The text may hold words from the command line or the server. What shown() has already
    // escaped passes through a second time unchanged, since it leaves backslashes alone; only the
    // limit of 1200 bytes can still shorten it.
    fprintf(stderr, "skerrow: %s\n", shown(why, 4 * kMostShownBytes).c_str());
    return 1;
}

// The server to use: --server, else the remembered one.
bool serverOf(const Options& o, const WorldConfig& config, ServerUrl& url, std::string& text,
              std::string& error) {
    // text keeps the address as it was given, for messages and for the remembered settings, while
    // url receives its parsed form.
    text = o.server.empty() ? config.server : o.server;
    if (text.empty()) {
        error =
            "no world board server is known here yet: give it with --server https://HOST[:PORT] "
            "(--submit and --submit-every-game remember it)";
        return false;
    }
    error = parseServerUrl(text, url);
    return error.empty();
}

// What went wrong with a request, and what to do when nothing answered there.
std::string trouble(const HttpAnswer& a, const std::string& base) {
    // Callers come here with a 2xx status when the body was not the JSON they expected, or the
    // code not the one they wanted; reasonOf() would only repeat a status that sounds like
    // success.
    if (a.status >= 200 && a.status < 300)  // it answered, but not as a world board's server does
        return "the answer of " + base + " (HTTP " + std::to_string(a.status) +
               ") is not one a world board gives";
    std::string line = reasonOf(a);
    if (a.unreachable) line += "; is the server up, and is --server " + base + " its address?";
    return line;
}

bool keptGame(const Options& o, GameRow& row, std::string& error) {
    HistoryDb         db;
    const std::string dir = playerDataDir(o), path = dir + "/settings.db";
    const std::string level = std::to_string(o.submitBest);
    // Sending reads the history and writes nothing there.
    if (!db.openReadOnly(path, error)) {
        error = "cannot read the kept games in " + path + ": " + error;
        return false;
    }
    // submitBest holds a level, and 0 means that submitId chooses the game. A false result with an
    // empty error means there is no such game, while a filled one means the reading failed, and
    // the messages below depend on that difference.
    if (o.submitBest ? db.best(o.submitBest, row, error) : db.game(o.submitId, row, error)) return true;
    if (!error.empty())
        error = "cannot read the kept games in " + path + ": " + error;
    else if (o.submitBest)
        error = "no game of level " + level + " is kept in " + dir +
                " yet: play one in the window (skerrow --level " + level +
                ") until its board shows, then send it with --submit best " + level;
    else
        error = "no game " + std::to_string(o.submitId) + " is kept in " + dir +
                " (skerrow --scores --json lists the kept games and their ids)";
    return false;
}

std::string provenLine(long long id, const WorldGame& g) {
    std::string line = "game " + std::to_string(id) + " is proven: level " + std::to_string(g.level) + ", " +
                       std::to_string(g.score) + " points";
    // A claim of -1 was not given and is left out. A claim of 400 against a replayed 380 prints
    // both, with 380 as the score.
    if (g.claimedScore >= 0 && g.claimedScore != g.score)
        line += " (the local history said " + std::to_string(g.claimedScore) + "; the replay decides)";
    if (g.listed)
        line += ", rank " + std::to_string(g.rank);
    else
        line += ", not listed (your game " + std::to_string(g.listedGame) + " scores higher)";
    return line;
}

// Polls the game until its replay has settled it; prints the outcome.
int waitForProof(const ServerUrl& url, const std::string& base, long long id) {
    const std::string page = base + "/v1/games/" + std::to_string(id);
    // The time is tested only between requests, so one begun just before the 120 s are up can
    // still run for its own 20 s.
    const auto        until = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitForProofSeconds);
    while (std::chrono::steady_clock::now() < until) {
        const HttpAnswer a =
            httpExchange(url, "GET", "/v1/games/" + std::to_string(id), "", "", kTimeoutSeconds, kMostAnswer);
        WorldGame g;
        // One failed poll ends the wait with exit code 1, though the game itself stays submitted.
        if (a.status != 200 || !readGame(answerJson(a), g))
            return failed("cannot see game " + std::to_string(id) + ": " + trouble(a, base));
        if (g.state == "proven") {
            printf("%s\n  %s\n", provenLine(id, g).c_str(), shown(page).c_str());
            return 0;
        }
        if (g.state == "refused") return failed("game " + std::to_string(id) + " was refused: " + g.reason);
        // Any state other than proven or refused, even an empty one, counts as still waiting and
        // is asked for again after this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return failed("game " + std::to_string(id) + " is still waiting for its replay; see " + page);
}

// The world game id of a submission's answer (a new one, or the same game sent before), or 0.
long long submittedId(const HttpAnswer& a) {
    // The prefix is 10 characters long, so "/v1/games/57" yields 57. atoll gives 0 when no digits
    // follow, which submit() reports as a missing id. A 409 with another kind of location falls
    // through to the id in the body.
    if (a.status == 409 && a.location.rfind("/v1/games/", 0) == 0) {
        const long long id = std::atoll(a.location.c_str() + 10);
        if (id > 0) fprintf(stderr, "skerrow: that game was sent before, as world game %lld\n", id);
        return id;
    }
    const json j = answerJson(a);
    return j.is_object() && j.contains("id") && j["id"].is_number_integer() ? j["id"].get<long long>() : 0;
}

// The server, name, game and key are all settled before anything is sent, so a mistake in one of
// them costs no request. config is a copy, changed and stored only once the server has taken the
// game.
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
    // The crypto library has to be ready before playerKey is called; the short circuit keeps that
    // order.
    if (!cryptoReady() || !playerKey(dataDir, secret, error)) return failed("no key to sign with: " + error);
    // The signature is made over the name and the record's digest. The score travels beside it as
    // a claim, which provenLine() later sets against the replay's result.
    const std::string signature = sign(signedMessage(name, digestOf(row.record)), secret);
    // JSON strings carry text, so the key, the signature and the record go as base64.
    const json        body = {{"name", name},
                              {"publicKey", toBase64(publicKeyOf(secret))},
                              {"signature", toBase64(signature)},
                              {"record", toBase64(row.record)},
                              {"claimedScore", row.score}};
    const HttpAnswer  a =
        httpExchange(url, "POST", "/v1/games", body.dump(), "application/json", kTimeoutSeconds, kMostAnswer);
    if (!a.status) return failed("cannot send the game: " + trouble(a, base));
    // 409 is let through because a game sent before still has a world id whose proof can be
    // followed.
    if (a.status != 202 && a.status != 409)
        return failed("the server did not take the game: " + trouble(a, base));
    const long long id = submittedId(a);
    if (id <= 0) return failed("the server gave no game id (HTTP " + std::to_string(a.status) + ")");
    if (a.status == 202)
        fprintf(
            stderr,
            "skerrow: sent level %d's game (%d points) as world game %lld; its replay decides the score\n",
            row.level, row.score, id);
    // Remembered only after the server accepted the game, so a mistyped address or name does not
    // replace a working one. If the writing fails the game is sent all the same, so that is just a
    // warning and the wait goes on.
    config.server = base;
    config.name = name;
    if (!writeWorldConfig(dataDir, config, error))
        fprintf(stderr, "skerrow: %s (not remembered)\n", shown(error).c_str());
    return waitForProof(url, base, id);
}

int board(const Options& o, const WorldConfig& config) {
    ServerUrl   url;
    std::string base, error;
    if (!serverOf(o, config, url, base, error)) return failed(error);
    const HttpAnswer a = httpExchange(url, "GET", "/v1/levels/" + std::to_string(o.world) + "/top?limit=20",
                                      "", "", kTimeoutSeconds, kMostAnswer);
    // The parsed answer is kept because --json prints it as a whole, with fields that BoardRow
    // does not have.
    const json       j = answerJson(a);
    std::vector<BoardRow> rows;
    // Checked before the --json branch too, so a script gets either a real top list or an error,
    // never some other JSON with exit code 0.
    if (a.status != 200 || !readBoard(j, rows))
        return failed("cannot read level " + std::to_string(o.world) + "'s world board: " + trouble(a, base));
    if (o.json) {  // every character outside ASCII escaped, control characters too
        printf("%s\n", j.dump(-1, ' ', true, json::error_handler_t::replace).c_str());
        return 0;
    }
    printf("level %d, world board of %s\n%4s  %-24s  %9s  %-10s  %s\n", o.world, shown(base).c_str(), "rank",
           "name", "score", "date", "game");
    for (const BoardRow& r : rows)
        printf("%4lld  %-24s  %9lld  %-10s  %lld\n", r.rank, r.name.c_str(), r.score, r.date.c_str(), r.id);
    if (rows.empty()) printf("(no proven games yet)\n");
    return 0;
}

// Lays the given options over the remembered ones and writes once at the end, so a bad server or
// name leaves the stored settings as they were. An option that is not given keeps its old value,
// and turning the sending off forgets neither server nor name.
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
    config.submitEveryGame = o.submitEveryGame == 1;
    // Tested after the merge, so a plain "--submit-every-game on" is enough when the server and
    // name were remembered earlier.
    if (config.submitEveryGame && (config.server.empty() || config.name.empty()))
        return failed(
            "--submit-every-game on wants --server URL and --name NAME (once; they are remembered)");
    if (!writeWorldConfig(playerDataDir(o), config, error)) return failed(error);
    if (config.submitEveryGame)
        printf("every finished game you play in the window is sent to %s as %s\n",
               shown(config.server).c_str(), config.name.c_str());
    else
        printf("finished games are no longer sent\n");
    return 0;
}

bool fetchError(std::string& error, const std::string& why) {
    // error and why may be the same string, as in the first call below; shown() builds its result
    // before the assignment, so that works. The constant false lets callers report and return in
    // one statement.
    error = shown(why, 4 * kMostShownBytes);
    return false;
}

}  // namespace

int runWorldCommand(const Options& o) {
    WorldConfig config;
    std::string error;
    if (!readWorldConfig(playerDataDir(o), config, error)) return failed(error);
    // A negative value means the switch was not given, since 0 (off) is a choice too and has to
    // reach remember(). It is tested first, so it wins over a world board request, and submitting
    // is what remains.
    if (o.submitEveryGame >= 0) return remember(o, config);
    if (o.world) return board(o, config);
    return submit(o, config);
}

// Takes three requests, each needing the one before: the top list turns the rank into a game id,
// the game's page gives the seconds, and the last one downloads the record. record is written only
// when all have succeeded, whereas what and seconds may already be set when false is returned.
bool fetchWorldGame(const Options& o, int level, int rank, std::string& record, double& seconds,
                    std::string& what, std::string& error) {
    WorldConfig config;
    ServerUrl   url;
    std::string base;
    if (!readWorldConfig(playerDataDir(o), config, error) || !serverOf(o, config, url, base, error))
        return fetchError(error, error);
    what = "level " + std::to_string(level) + "'s world game at rank " + std::to_string(rank);
    // The limit is the rank itself, so the list reaches just far enough: for rank 3 it asks for 3
    // rows.
    const HttpAnswer top =
        httpExchange(url, "GET", "/v1/levels/" + std::to_string(level) + "/top?limit=" + std::to_string(rank),
                     "", "", kTimeoutSeconds, kMostAnswer);
    std::vector<BoardRow> rows;
    if (top.status != 200 || !readBoard(answerJson(top), rows))
        return fetchError(
            error, "cannot read level " + std::to_string(level) + "'s world board: " + trouble(top, base));
    long long id = 0;
    // Matches the rank each row states, not its position, because readBoard() skips entries that
    // are not objects and positions could shift.
    for (const BoardRow& r : rows)
        if (r.rank == rank) id = r.id;
    // Covers a list that is too short as well as a row without an id, which intOf() reads as 0.
    if (id <= 0)
        return fetchError(error, "level " + std::to_string(level) + "'s world board has no game at rank " +
                                     std::to_string(rank));
    const std::string game = "/v1/games/" + std::to_string(id);
    // From here on the id is known, so the description names the game itself and not just its
    // place on the board.
    what = "world game " + std::to_string(id) + " (level " + std::to_string(level) + ", rank " +
           std::to_string(rank) + ")";
    const HttpAnswer g = httpExchange(url, "GET", game, "", "", kTimeoutSeconds, kMostAnswer);
    WorldGame        state;
    if (g.status != 200 || !readGame(answerJson(g), state))
        return fetchError(error, "cannot read world game " + std::to_string(id) + ": " + trouble(g, base));
    seconds = state.seconds;
    // A record gets its own limit of 4 MB in place of the 256 KB for JSON answers, and its body is
    // taken as raw bytes without parsing.
    const HttpAnswer r = httpExchange(url, "GET", game + "/record", "", "", kTimeoutSeconds, kMostRecord);
    if (r.status != 200)
        return fetchError(error,
                          "cannot download world game " + std::to_string(id) + ": " + trouble(r, base));
    record = r.body;
    return true;
}

}  // namespace world
