// The server's settings: its configuration file, then its command line over it.
//
//   skerrow-server --config /etc/skerrow-server/skerrow-server.conf [options]
// The file has one `key = value` a line, with `#` comment lines and blank lines; its keys are the
// long options without their dashes (listen, db, workers, web, origin, threads, connections,
// cpu-limit, memory-limit, lease, drain, per-key, per-address, requests-per-second, trust-proxy,
// metrics-listen, access-log). The command line overrides any of them. An unknown key, a bad value
// or a file that cannot be read stops the server before it starts, in one line naming file:line.
// What only an operator's hand should do (--verify-only, --migrate, --accept-scripted) is not
// taken from the file.
#pragma once

#include <string>
#include <vector>

#include "server/api.h"
#include "server/client_address.h"
#include "server/http_server.h"
#include "server/workers.h"

namespace world {

struct ServerOptions {
    std::string       listen = "127.0.0.1:8765", db = "sqlite:skerrow-world.db", metricsListen;
    bool              verifyOnly = false, migrateOnly = false, verifyOneChild = false, accessLog = true;
    bool              replayParent = false;  // --replay-parent: the prepared parent of a verifier's replays
    int               workers = -1;          // -1: half the processors
    int               drainSeconds = -1;     // -1: 10, or less to stay within the lease
    std::vector<Cidr> trustProxy;
    ApiConfig         api;
    HttpLimits        http;
    WorkerConfig      work;
};

// The usage text (--help).
const char* serverUsage();

// The settings from the command line and the file it names. Exits 2 with one line (and the usage,
// for a bad option) on anything wrong; exits 0 after --help or --version.
ServerOptions parseServerOptions(int argc, char** argv);

// The same for a file's text alone (what --config reads), over `o`; an empty string, or
// "name:line: what is wrong".
std::string applyConfigText(const std::string& text, const std::string& name, ServerOptions& o);

}  // namespace world
