// The leaderboard's HTTP API: the route table and one small function per route.
//
//   POST /v1/games                   a kept game to prove: {"name","publicKey","signature","record"}
//                                    (base64), optional "claimedScore"; 202 with its id, queued
//   GET  /v1/games/{id}              where a game stands: queued, running, proven (score, rank) or
//                                    refused (reason)
//   GET  /v1/games/{id}/record       a proven game's record, as the program keeps it
//   GET  /v1/levels/{n}/top?limit=L  the level's board: each player's best proven game
//   GET  /v1/players/{name}          a player's bests per level and latest games
//   GET  /v1/health                  the schema's version and the games waiting
// The boards, games and players are cacheable for a few seconds (a proven record for a day): each
// answer has an ETag, and a request whose If-None-Match has it gets a 304 without the body, so a
// proxy or a CDN carries the reads. Anything else is the page (--web DIR) or a 404. Errors are problem
// details (server/problem.h). Requests are limited per address in this process; submissions per key and per
// address in the database. Cross-origin calls are allowed for one origin only (--origin); POST wants
// application/json, so another site's page cannot send one without asking first.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/client_address.h"
#include "server/db.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/rate_limit.h"
#include "server/store.h"

namespace world {

struct ApiConfig {
    IntakeLimits      intake;
    std::string       webRoot;  // --web DIR; empty: no page
    std::string       origin;   // the one origin allowed cross-origin calls; empty: none
    double            requestsPerSecond = 50, burst = 200;  // per address, in this process
    size_t            mostRecordBytes = size_t{512} * 1024;
    bool              acceptScripted = false;  // games a script played too (tests and load tests only)
    std::vector<Cidr> trustProxy;              // proxies that may name the client (server/client_address.h)
    Metrics*          metrics = nullptr;       // where database errors are counted, if anywhere
};

class Api {
public:
    // onQueued: a game was queued (wakes this process's workers).
    Api(Pool& pool, ApiConfig config, std::function<void()> onQueued);
    // Answers a request; names its route in exchange.route and its client in exchange.client.
    Reply handle(const Request& req, Exchange& exchange);

    struct Call;  // one request on its way through a route

private:
    Reply route(Call& call, std::string& name);

    Pool&                 pool_;
    ApiConfig             config_;
    std::function<void()> onQueued_;
    RateLimit             perAddress_;
};

}  // namespace world
