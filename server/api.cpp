// The routes.
#include "server/api.h"

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "proto/world_proto.h"
#include "server/cache.h"
#include "server/problem.h"
#include "server/record_check.h"
#include "server/static_files.h"

namespace world {

using json = nlohmann::json;

// Answers the HTTP API, from a parsed request to a finished reply. Api::handle settles the
// client's address, the rate limit and cross-origin matters, then gives the rest to Api::route,
// which finds a row in kRoutes and runs its handler with a Call. Handlers check their input, take
// a database connection from the pool and return a TextReply. A DbError thrown on the way becomes
// a 503 in route. A Call mostly holds references into handle's frame and arguments, so it must not
// outlive that request.
struct Api::Call {
    const Request&                     req;
    // handle passes exchange.client here, the address clientAddress settled on, which need not be
    // the socket's own peer.
    const std::string&                 peer;
    Pool&                              pool;
    const ApiConfig&                   config;
    // May be empty, so it is tested before it is called.
    const std::function<void()>&       onQueued;
    std::vector<std::string>           params;  // the path's {…} segments, decoded
    std::map<std::string, std::string> query;
};

namespace {

using Call = Api::Call;
using Route = TextReply (*)(Call&);

TextReply jsonReply(http::status status, const json& body) {
    TextReply r{status, 11};
    r.set(http::field::content_type, "application/json");
    r.set(http::field::cache_control, "no-cache");
    // The replace handler turns invalid UTF-8 into U+FFFD; with the default one dump would throw
    // on such text. The -1 keeps the JSON on one line.
    r.body() = body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return r;
}

std::string isoDate(long long t) {
    // Zero or less counts as no time and gives an empty string; 86400 gives 1970-01-02T00:00:00Z.
    if (t <= 0) return {};
    const time_t when = static_cast<time_t>(t);
    tm           utc{};
    gmtime_r(&when, &utc);
    char b[32];
    strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return b;
}

// A whole number from min to max, all of the text; false otherwise.
bool wholeNumber(const std::string& s, long long min, long long max, long long& out) {
    // Eighteen digits fit in a long long, so the sum below cannot overflow. Signs and spaces are
    // refused, leading zeros are not.
    if (s.empty() || s.size() > 18) return false;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < min || v > max) return false;
    // Written only on success, so a caller's default survives a refusal.
    out = v;
    return true;
}

// ---- POST /v1/games -----------------------------------------------------------------------------

std::string textField(const json& body, const char* name) {
    const auto it = body.find(name);
    // A missing field and one of another type both read as empty text, so the caller's own check
    // of the value reports them.
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Checks run from the cheap to the costly: form, name, sizes, signature, then the record itself.
// The database is touched only by submit, once all of them have passed, so a refused body leaves
// no row behind.
TextReply postGame(Call& c) {
    const std::string type = std::string(c.req[http::field::content_type]);
    // Only the start is compared, so "application/json; charset=utf-8" passes.
    if (type.rfind("application/json", 0) != 0)
        return problem(http::status::unsupported_media_type, "not-json",
                       "a game is sent as application/json");
    if (!world::shallowJson(c.req.body(), 2))  // a submission nests two deep
        return problem(http::status::bad_request, "bad-json", "the body is nested too deeply");
    // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
    const json body = json::parse(c.req.body(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return problem(http::status::bad_request, "bad-json", "the body is not a JSON object");
    NewGame     g;
    std::string signature;
    g.name = textField(body, "name");
    if (const std::string why = nameProblem(g.name); !why.empty())
        return problem(http::status::unprocessable_entity, "bad-name", why);
    // fromBase64 only sets an upper bound, so the exact size is tested as well; a missing key
    // decodes to no bytes and fails here.
    if (!fromBase64(textField(body, "publicKey"), g.publicKey, kPublicKeyBytes) ||
        g.publicKey.size() != kPublicKeyBytes)
        return problem(http::status::bad_request, "bad-key", "publicKey is not 32 bytes in base64");
    if (!fromBase64(textField(body, "signature"), signature, kSignatureBytes) ||
        signature.size() != kSignatureBytes)
        return problem(http::status::bad_request, "bad-signature", "signature is not 64 bytes in base64");
    if (!fromBase64(textField(body, "record"), g.record, c.config.mostRecordBytes) || g.record.empty())
        return problem(
            http::status::bad_request, "bad-record",
            "record is not base64 of at most " + std::to_string(c.config.mostRecordBytes) + " bytes");
    // Optional, and not covered by the signature, which binds only the name and the record. A
    // value such as 12.5 or "12" is ignored rather than refused.
    if (const auto s = body.find("claimedScore"); s != body.end() && s->is_number_integer())
        g.claimedScore = s->get<long long>();
    // Made from the bytes received, never taken from the client, so a signature that verifies
    // belongs to this very record.
    g.digest = digestOf(g.record);
    if (!verify(signedMessage(g.name, g.digest), signature, g.publicKey))
        return problem(http::status::forbidden, "bad-signature",
                       "the signature does not match this name and record for this key");
    RecordFacts facts;
    // A good signature only shows that the key's holder sent these bytes; whether they form a
    // usable record is judged here.
    if (const std::string why = recordProblem(g.record, facts); !why.empty())
        return problem(http::status::unprocessable_entity, "bad-record", why);
    // "player" passes under every configuration, "script" only with acceptScripted, and anything
    // else is refused.
    if (facts.playedBy != "player" && !(c.config.acceptScripted && facts.playedBy == "script"))
        return problem(http::status::unprocessable_entity, "not-a-person",
                       "the game was played by " + quoteForMessage(facts.playedBy) + ", not by a person");
    // The level, who played and the game digest come from the record, not from fields of the body,
    // so a client cannot state them differently.
    g.level = facts.level;
    g.nameKey = nameKey(g.name);
    g.playedBy = facts.playedBy;
    g.gameDigest = facts.gameDigest;
    g.address = c.peer;
    IntakeResult r;
    {
        // The connection is held for this block only, so onQueued and the building of the reply
        // run without it.
        auto db = c.pool.get();
        r = submit(*db, g, c.config.intake);
    }
    switch (r.what) {
        case Intake::Queued: {
            // Called after submit has returned, and only for a game that was really queued;
            // duplicates and refusals do not trigger it.
            if (c.onQueued) c.onQueued();
            TextReply reply =
                jsonReply(http::status::accepted,
                          {{"id", r.id}, {"state", "queued"}, {"game", "/v1/games/" + std::to_string(r.id)}});
            reply.set(http::field::location, "/v1/games/" + std::to_string(r.id));
            return reply;
        }
        // Here r.id is the earlier game, so a client that repeats a submission after a lost answer
        // still learns where its game is.
        case Intake::Duplicate: {
            TextReply reply = problem(http::status::conflict, "duplicate",
                                      "this game was already submitted, as game " + std::to_string(r.id));
            reply.set(http::field::location, "/v1/games/" + std::to_string(r.id));
            return reply;
        }
        case Intake::NameTaken:
            return problem(http::status::forbidden, "name-taken",
                           "the name '" + g.name + "' belongs to another player's key");
        // Both limits share one answer and differ only in the word that names which was reached.
        case Intake::KeyLimited:
        case Intake::AddressLimited: {
            TextReply reply =
                problem(http::status::too_many_requests, "too-many",
                        std::string("too many games from this ") +
                            (r.what == Intake::KeyLimited ? "key" : "address") + " in the last hour");
            reply.set(http::field::retry_after, "600");
            return reply;
        }
        case Intake::QueueFull: {
            TextReply reply = problem(http::status::service_unavailable, "busy",
                                      "too many games wait to be proven; try again in a minute");
            reply.set(http::field::retry_after, "60");
            return reply;
        }
    }
    // Reached only when submit returns a value with no case above.
    return problem(http::status::internal_server_error, "server-error", "unknown intake result");
}

// ---- GET routes ---------------------------------------------------------------------------------

bool gameId(const Call& c, long long& id) { return wholeNumber(c.params[0], 1, 1LL << 53, id); }

json gameJson(const GameView& g) {
    json j = {{"id", g.id}, {"name", g.name}, {"state", g.state}, {"submitted", isoDate(g.received)}};
    // The claimed level stands in until the game is proven.
    j["level"] = g.state == "proven" ? g.level : g.claimedLevel;
    // A negative score means none was claimed; a claim of 0 is still shown.
    if (g.claimedScore >= 0) j["claimedScore"] = g.claimedScore;
    if (g.state == "proven") {
        j["score"] = g.score;
        // Rounds to milliseconds: 12.34567 becomes 12346 / 1000, or 12.346.
        j["seconds"] = std::round(g.seconds * 1000) / 1000;
        j["taps"] = g.taps;
        j["proven"] = isoDate(g.finished);
        // A rank above 0 means the game is on the list. Otherwise listedGame is named, unless it
        // is 0.
        j["listed"] = g.rank > 0;
        if (g.rank > 0)
            j["rank"] = g.rank;
        else if (g.listedGame)
            j["listedGame"] = g.listedGame;
        // Given for proven games only, as getRecord answers 404 for the others.
        j["record"] = "/v1/games/" + std::to_string(g.id) + "/record";
    } else if (g.state == "refused") {
        j["reason"] = g.reason;
        j["refused"] = isoDate(g.finished);
    }
    return j;
}

TextReply getGame(Call& c) {
    long long id = 0;
    GameView  g;
    // A malformed id gets 404, like an unknown one: such a path names no game.
    if (!gameId(c, id)) return problem(http::status::not_found, "no-game", "a game's id is a whole number");
    auto db = c.pool.get();
    if (!game(*db, id, g))
        return problem(http::status::not_found, "no-game", "there is no game " + std::to_string(id));
    return jsonReply(http::status::ok, gameJson(g));
}

TextReply getRecord(Call& c) {
    long long   id = 0;
    std::string bytes;
    if (!gameId(c, id)) return problem(http::status::not_found, "no-game", "a game's id is a whole number");
    auto db = c.pool.get();
    if (!record(*db, id, bytes))
        return problem(http::status::not_found, "no-record",
                       "game " + std::to_string(id) + " is not a proven game");
    TextReply r{http::status::ok, 11};
    r.set(http::field::content_type, "application/octet-stream");
    // The id is a number by now, so the file name needs no quoting or escaping.
    r.set(http::field::content_disposition,
          "attachment; filename=\"skerrow-game-" + std::to_string(id) + ".rec\"");
    r.body() = std::move(bytes);
    return r;
}

TextReply getTop(Call& c) {
    long long level = 0, limit = 10;
    if (!wholeNumber(c.params[0], 1, 5, level))
        return problem(http::status::not_found, "no-level", "the levels are 1 to 5");
    // Without a limit the 10 stays. An empty "limit=" is present but not a number, so it gets 400
    // and not the default.
    if (const auto it = c.query.find("limit"); it != c.query.end() && !wholeNumber(it->second, 1, 100, limit))
        return problem(http::status::bad_request, "bad-limit", "limit is a whole number from 1 to 100");
    std::vector<TopEntry> entries;
    {
        auto db = c.pool.get();
        entries = top(*db, static_cast<int>(level), static_cast<int>(limit));
    }
    json games = json::array();
    for (const TopEntry& e : entries)
        games.push_back({{"rank", e.rank},
                         {"name", e.name},
                         {"score", e.score},
                         {"date", isoDate(e.date)},
                         {"id", e.game}});
    return jsonReply(http::status::ok, {{"level", level}, {"games", games}});
}

TextReply getPlayer(Call& c) {
    const std::string& name = c.params[0];
    // No player can have a name that breaks the rules, so the database is not asked, and the text
    // is not echoed back.
    if (!nameProblem(name).empty())
        return problem(http::status::not_found, "no-player", "no player has that name");
    PlayerView p;
    {
        auto db = c.pool.get();
        // Looked up by nameKey, so "ANN" and "ann" reach the same player; the reply shows the
        // stored p.name.
        if (!player(*db, nameKey(name), p))
            return problem(http::status::not_found, "no-player", "no player is called '" + name + "'");
    }
    json levels = json::array(), recent = json::array();
    // In these entries name holds the level as text, "3" becoming 3 through stoi, so it must start
    // with a digit.
    for (const TopEntry& e : p.bests)
        levels.push_back({{"level", std::stoi(e.name)},
                          {"score", e.score},
                          {"rank", e.rank},
                          {"id", e.game},
                          {"date", isoDate(e.date)}});
    for (const GameView& g : p.recent) {
        json j = {{"id", g.id}, {"state", g.state}, {"submitted", isoDate(g.received)}};
        j["level"] = g.state == "proven" ? g.level : g.claimedLevel;
        if (g.state == "proven") j["score"] = g.score;
        if (g.state == "refused") j["reason"] = g.reason;
        recent.push_back(j);
    }
    return jsonReply(http::status::ok,
                     {{"name", p.name}, {"since", isoDate(p.since)}, {"levels", levels}, {"recent", recent}});
}

TextReply getHealth(Call& c) {
    // Both numbers are read from the database, so a failure there ends in route's 503 and never in
    // an "ok".
    auto db = c.pool.get();
    return jsonReply(http::status::ok,
                     {{"ok", true}, {"schema", schemaVersion(*db)}, {"waiting", waiting(*db)}});
}

// ---- the route table ----------------------------------------------------------------------------

struct RouteEntry {
    http::verb  method;
    const char* path;  // {…} matches one segment
    Route       run;
    int         cacheSeconds;  // how long a cache may keep a 200 (0: never; no ETag)
};

// HEAD has no rows of its own: match lets the GET rows serve it. A new pattern must not overlap
// another for the same method, as the later row would win.
const RouteEntry kRoutes[] = {
    {http::verb::post, "/v1/games", postGame, 0},
    {http::verb::get, "/v1/games/{id}", getGame, 5},
    {http::verb::get, "/v1/games/{id}/record", getRecord, 86400},  // a proven game never changes
    {http::verb::get, "/v1/levels/{n}/top", getTop, 5},
    {http::verb::get, "/v1/players/{name}", getPlayer, 5},
    {http::verb::get, "/v1/health", getHealth, 0},
};

std::vector<std::string> segments(std::string_view path) {
    std::vector<std::string> out;
    // Starts past the leading slash: "/v1/games/7" gives v1, games and 7.
    size_t                   start = 1;
    // The <= lets a trailing slash yield a last, empty segment, so "/v1/games/" has three and does
    // not match "/v1/games".
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// %XX decoded; false for a bad escape or a NUL.
bool percentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            // A plus becomes a space in paths as well as queries: "ann+lee" reads as "ann lee". A
            // real plus must come as %2B.
            out += in[i] == '+' ? ' ' : in[i];
            continue;
        }
        // Both digits are checked here, so stoi below cannot throw; "%4" at the end of the text is
        // refused.
        if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
            return false;
        // "%41" gives 65, the letter A.
        const char c = static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
        if (c == '\0') return false;
        out += c;
        i += 2;
    }
    return true;
}

// The route for a path, with its segments; null when none has the path. `methods` gets the ones
// that do (for a 405).
const RouteEntry* match(std::string_view path, http::verb method, std::vector<std::string>& params,
                        std::string& methods) {
    const std::vector<std::string> got = segments(path);
    const RouteEntry*              found = nullptr;
    for (const RouteEntry& r : kRoutes) {
        const std::vector<std::string> want = segments(r.path);
        if (want.size() != got.size()) continue;
        std::vector<std::string> p;
        bool                     same = true;
        // Splitting came before decoding, so a %2F inside a name stays part of that segment and
        // adds none.
        for (size_t i = 0; same && i < want.size(); ++i) {
            if (want[i].front() == '{') {
                std::string decoded;
                // An empty segment or a bad escape makes the row not match, which ends as a 404.
                same = !got[i].empty() && percentDecode(got[i], decoded);
                p.push_back(decoded);
            } else {
                same = want[i] == got[i];
            }
        }
        if (!same) continue;
        // Gathered for every row with this path, even after a hit, which is why the loop has no
        // early exit. An empty list tells route that the path itself is unknown.
        methods += std::string(methods.empty() ? "" : ", ") + std::string(http::to_string(r.method));
        // HEAD runs the GET handler; handle drops the body afterwards.
        if (r.method == method || (method == http::verb::head && r.method == http::verb::get)) {
            found = &r;
            params = std::move(p);
        }
    }
    return found;
}

std::map<std::string, std::string> parseQuery(std::string_view q) {
    std::map<std::string, std::string> out;
    size_t                             start = 0;
    // Stops at 16 different keys, which bounds the map however long the query is.
    while (start < q.size() && out.size() < 16) {
        const size_t      end = std::min(q.find('&', start), q.size());
        const std::string pair(q.substr(start, end - start));
        const size_t      eq = pair.find('=');
        std::string       key, value;
        // A pair with a bad escape is dropped without an error. A key without '=' gets an empty
        // value, and the first of two equal keys wins: "limit=5&limit=50" keeps 5.
        if (percentDecode(pair.substr(0, eq), key) &&
            percentDecode(eq == std::string::npos ? "" : pair.substr(eq + 1), value))
            out.emplace(key, value);
        start = end + 1;
    }
    return out;
}

void allowOrigin(Reply& reply, const std::string& origin) {
    std::visit(
        [&](auto& r) {
            r.set(http::field::access_control_allow_origin, origin);
            // Tells caches that the reply depends on the request's Origin, so one page's copy is
            // not served to another.
            r.set(http::field::vary, "Origin");
        },
        reply);
}

}  // namespace

// perAddress_ reads config_, not the moved-from parameter. Members are initialised in the order
// they are declared, so config_ must be declared before perAddress_.
Api::Api(Pool& pool, ApiConfig config, std::function<void()> onQueued)
    : pool_(pool),
      config_(std::move(config)),
      onQueued_(std::move(onQueued)),
      perAddress_(config_.requestsPerSecond, config_.burst) {}

Reply Api::handle(const Request& req, Exchange& exchange) {
    // Stored in the exchange so that the access log names the same client as the limits here do.
    exchange.client = clientAddress(req, exchange.peer, config_.trustProxy);
    const std::string& peer = exchange.client;
    const std::string  origin(req[http::field::origin]);
    // With no origin configured nothing is allowed. Without the empty() test, a request lacking an
    // Origin header would equal the empty setting and pass.
    const bool         allowed = !config_.origin.empty() && origin == config_.origin;
    Reply              reply;
    // Comes before everything else, so preflights, pages and bad targets count against the address
    // too.
    if (!perAddress_.allow(peer)) {
        TextReply r =
            problem(http::status::too_many_requests, "too-many", "too many requests from this address");
        r.set(http::field::retry_after, "1");
        reply = std::move(r);
    } else if (req.method() == http::verb::options) {
        // A browser asks this before it posts JSON across origins. The 204 carries no allow-origin
        // header yet; allowOrigin adds it below.
        if (!allowed) {
            reply = problem(http::status::forbidden, "cross-origin",
                            "this server takes calls from its own page only");
        } else {
            TextReply r{http::status::no_content, 11};
            r.set(http::field::access_control_allow_methods, "GET, POST");
            r.set(http::field::access_control_allow_headers, "Content-Type");
            r.set(http::field::access_control_max_age, "600");
            reply = std::move(r);
        }
    } else {
        std::string target(req.target());
        // From here on the target is known to start with a slash, which segments relies on when it
        // skips the first character.
        if (target.empty() || target.front() != '/') {
            reply = problem(http::status::bad_request, "bad-target", "the request's target is not a path");
        } else {
            // params and query start empty; route fills them once it knows the row.
            Call call{req, peer, pool_, config_, onQueued_, {}, {}};
            reply = route(call, exchange.route);
        }
    }
    // Done after all branches, so the page can also read refusals such as the 429.
    if (allowed) allowOrigin(reply, origin);
    std::visit([](auto& r) { r.set("X-Content-Type-Options", "nosniff"); }, reply);
    if (req.method() == http::verb::head)
        if (auto* text = std::get_if<TextReply>(&reply)) {
            // The length must be set before the body is cleared, so that HEAD reports the size GET
            // would send. Replies that are not a TextReply are left as they are.
            text->content_length(text->body().size());
            text->body().clear();
        }
    return reply;
}

Reply Api::route(Call& call, std::string& name) {
    const std::string_view target = call.req.target();
    const size_t           mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    // Only "/v1" and what lies under "/v1/" is the API; "/v1x" is treated as a page.
    if (path.rfind("/v1/", 0) != 0 && path != "/v1") {
        name = config_.webRoot.empty() ? "other" : "page";
        if (!config_.webRoot.empty()) return staticFile(config_.webRoot, call.req);
        return problem(http::status::not_found, "not-found", "nothing is here; the API is under /v1/");
    }
    std::string       methods;
    const RouteEntry* r = match(path, call.req.method(), call.params, methods);
    // The name is the row's pattern, such as "/v1/games/{id}", or a fixed word, so the set of
    // names stays small whatever paths clients send.
    name = r ? r->path : "other";
    if (!r && methods.empty()) return problem(http::status::not_found, "not-found", "no such API route");
    // The path exists but not for this method: 405, with the methods match gathered in Allow.
    if (!r) {
        TextReply reply = problem(http::status::method_not_allowed, "method", "this route takes " + methods);
        reply.set(http::field::allow, methods);
        return reply;
    }
    if (mark != std::string_view::npos) call.query = parseQuery(target.substr(mark + 1));
    // Only DbError is answered here; any other exception leaves route and handle for their caller.
    try {
        TextReply reply = r->run(call);
        if (r->cacheSeconds > 0) return cacheable(call.req, std::move(reply), r->cacheSeconds);
        return reply;
    } catch (const DbError& e) {
        // metrics may be null, and the failure is still logged and answered then.
        if (config_.metrics) config_.metrics->databaseError();
        fprintf(stderr, "skerrow-server: %s %s: the database failed: %s\n",
                std::string(http::to_string(call.req.method())).c_str(), std::string(path).c_str(), e.what());
        // The client gets this fixed text; the database's own message goes to stderr only.
        TextReply reply = problem(http::status::service_unavailable, "database",
                                  "the database is not answering; try again soon");
        reply.set(http::field::retry_after, "5");
        return reply;
    }
}

}  // namespace world
