// Reading the server's settings.
#include "server/config.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "proto/script.h"

#ifndef SKERROW_VERSION
#define SKERROW_VERSION "dev"
#endif

namespace world {
namespace {

const char* kUsage =
    "usage: skerrow-server [options]\n"
    "  --config FILE         read settings from FILE first (key = value; the options below win)\n"
    "  --listen HOST:PORT    where the API listens (default 127.0.0.1:8765; port 0: any free port)\n"
    "  --db URL              sqlite:PATH (default sqlite:skerrow-world.db) or postgresql://user@host/db\n"
    "  --workers N           verifier threads in this process (default: half the processors; 0: none)\n"
    "  --verify-only         no HTTP: only verify queued games (other machines, one database)\n"
    "  --migrate             bring the database's schema up to date, then stop\n"
    "  --web DIR             also serve the browser build from DIR (page and API on one origin)\n"
    "  --origin ORIGIN       the one other origin allowed to call the API (https://example.org)\n"
    "  --threads N           HTTP threads (default 8)\n"
    "  --connections N       connections open at once; one more is answered 503 (default 1024)\n"
    "  --trust-proxy CIDR... proxies whose Forwarded / X-Forwarded-For name the client (comma-separated)\n"
    "  --metrics-listen HOST:PORT   Prometheus metrics at GET /metrics there (default: none)\n"
    "  --access-log on|off   one line per request on stderr (default on)\n"
    "  --drain S             seconds SIGTERM waits for answers in flight (default 10, below --lease)\n"
    "  --cpu-limit S         processor seconds a game's replay may take (default 20)\n"
    "  --memory-limit MB     address space of a replay (default 1536)\n"
    "  --lease S             seconds a verifier holds a game before another may take it (default 120)\n"
    "  --per-key N           games a key may submit per hour (default 60)\n"
    "  --per-address N       games an address may submit per hour (default 240)\n"
    "  --requests-per-second N   requests an address may make per second, burst 4x (default 50)\n"
    "  --accept-scripted     list games a script played too (tests and load tests; never in service)\n"
    "  --help, --version\n";

constexpr size_t kMostConfigBytes = size_t{64} * 1024;

// A whole number from min to max, or why not.
std::string number(const std::string& v, long long min, long long max, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long n = strtoll(v.c_str(), &end, 10);
    if (v.empty() || *end || errno || n < min || n > max)
        return "wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", got '" +
               quoteForMessage(v) + "'";
    out = n;
    return {};
}

template <typename T>
std::string setNumber(T& field, const std::string& v, long long min, long long max, long long scale = 1) {
    long long   n = 0;
    std::string why = number(v, min, max, n);
    if (why.empty()) field = static_cast<T>(n * scale);
    return why;
}

std::string hostPort(const std::string& v) {
    const size_t colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == v.size())
        return "wants HOST:PORT, got '" + quoteForMessage(v) + "'";
    return {};
}

std::string proxies(ServerOptions& o, const std::string& v) {
    o.trustProxy.clear();
    std::string spaced = v;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::istringstream words(spaced);
    for (std::string w; words >> w;) {
        Cidr        c;
        std::string why;
        if (!parseCidr(w, c, why)) return why;
        o.trustProxy.push_back(c);
    }
    if (o.trustProxy.empty()) return "wants one or more addresses or networks (10.0.0.0/8)";
    return {};
}

struct Setting {
    const char* name;
    bool        inFile;  // may come from the configuration file
    std::string (*apply)(ServerOptions&, const std::string&);
};

const Setting kSettings[] = {
    {"listen", true, [](ServerOptions& o, const std::string& v) { return o.listen = v, hostPort(v); }},
    {"db", true,
     [](ServerOptions& o, const std::string& v) {
         o.db = v;
         return v.empty() ? std::string("wants sqlite:PATH or postgresql://...") : std::string();
     }},
    {"metrics-listen", true,
     [](ServerOptions& o, const std::string& v) { return o.metricsListen = v, hostPort(v); }},
    {"workers", true, [](ServerOptions& o, const std::string& v) { return setNumber(o.workers, v, 0, 256); }},
    {"web", true, [](ServerOptions& o, const std::string& v) { return o.api.webRoot = v, std::string(); }},
    {"origin", true, [](ServerOptions& o, const std::string& v) { return o.api.origin = v, std::string(); }},
    {"threads", true,
     [](ServerOptions& o, const std::string& v) { return setNumber(o.http.threads, v, 1, 256); }},
    {"connections", true,
     [](ServerOptions& o, const std::string& v) { return setNumber(o.http.connections, v, 1, 1000000); }},
    {"trust-proxy", true, proxies},
    {"access-log", true,
     [](ServerOptions& o, const std::string& v) {
         if (v != "on" && v != "off") return "wants on or off, got '" + quoteForMessage(v) + "'";
         o.accessLog = v == "on";
         return std::string();
     }},
    {"drain", true,
     [](ServerOptions& o, const std::string& v) { return setNumber(o.drainSeconds, v, 1, 3600); }},
    {"cpu-limit", true,
     [](ServerOptions& o, const std::string& v) { return setNumber(o.work.limits.cpuSeconds, v, 1, 3600); }},
    {"memory-limit", true,
     [](ServerOptions& o, const std::string& v) {
         return setNumber(o.work.limits.memoryBytes, v, 64, 1 << 20, 1LL << 20);
     }},
    {"memory-limit-bytes", false,
     [](ServerOptions& o, const std::string& v) {
         return setNumber(o.work.limits.memoryBytes, v, 1, LLONG_MAX);
     }},
    {"lease", true,
     [](ServerOptions& o, const std::string& v) { return setNumber(o.work.leaseSeconds, v, 1, 86400); }},
    {"per-key", true,
     [](ServerOptions& o, const std::string& v) {
         return setNumber(o.api.intake.perKeyPerHour, v, 0, 1000000);
     }},
    {"per-address", true,
     [](ServerOptions& o, const std::string& v) {
         return setNumber(o.api.intake.perAddressPerHour, v, 0, 1000000);
     }},
    {"requests-per-second", true,
     [](ServerOptions& o, const std::string& v) {
         std::string why = setNumber(o.api.requestsPerSecond, v, 0, 1000000);
         o.api.burst = 4 * o.api.requestsPerSecond;
         return why;
     }},
};

const Setting* settingNamed(const std::string& name) {
    for (const Setting& s : kSettings)
        if (name == s.name) return &s;
    return nullptr;
}

[[noreturn]] void usage(const std::string& what) {
    fprintf(stderr, "skerrow-server: %s\n%s", what.c_str(), kUsage);
    exit(2);
}

[[noreturn]] void refuse(const std::string& what) {
    fprintf(stderr, "skerrow-server: %s\n", what.c_str());
    exit(2);
}

std::string readConfig(const std::string& path, std::string& text) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return path + ": cannot read the configuration file: " + strerror(errno);
    if (!S_ISREG(st.st_mode)) return path + ": the configuration file is not a regular file";
    if (st.st_size > static_cast<off_t>(kMostConfigBytes))
        return path + ": the configuration file is larger than " + std::to_string(kMostConfigBytes) +
               " bytes";
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot read the configuration file";
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str().substr(0, kMostConfigBytes);
    return {};
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

void finish(ServerOptions& o) {
    o.work.limits.wallSeconds = o.work.limits.cpuSeconds * 3 + 10;
    if (o.workers < 0) o.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
    if (o.verifyOnly && o.workers == 0) usage("--verify-only with --workers 0 would do nothing");
    if (o.drainSeconds < 0)
        o.drainSeconds = std::max(1, std::min(10, o.work.leaseSeconds - 1));
    else if (o.drainSeconds >= o.work.leaseSeconds)
        usage("--drain " + std::to_string(o.drainSeconds) + " must be shorter than --lease " +
              std::to_string(o.work.leaseSeconds) + " (the games in hand go back within the lease)");
    o.work.threads = o.workers;
}

}  // namespace

const char* serverUsage() { return kUsage; }

std::string applyConfigText(const std::string& text, const std::string& name, ServerOptions& o) {
    std::istringstream lines(text);
    int                n = 0;
    for (std::string line; std::getline(lines, line);) {
        ++n;
        const std::string where = name + ":" + std::to_string(n) + ": ";
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#') continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos) return where + "wants key = value, got '" + quoteForMessage(t) + "'";
        const std::string key = trimmed(t.substr(0, eq)), value = trimmed(t.substr(eq + 1));
        const Setting*    s = settingNamed(key);
        if (!s || !s->inFile) return where + "unknown key '" + quoteForMessage(key) + "'";
        if (std::string why = s->apply(o, value); !why.empty()) return where + key + " " += why;
    }
    return {};
}

ServerOptions parseServerOptions(int argc, char** argv) {
    ServerOptions o;
    o.http.threads = 8;
    for (int i = 1; i + 1 < argc; ++i) {  // the file first, whichever place --config has
        if (std::string(argv[i]) != "--config") continue;
        std::string text;
        if (std::string why = readConfig(argv[i + 1], text); !why.empty()) refuse(why);
        if (std::string why = applyConfigText(text, argv[i + 1], o); !why.empty()) refuse(why);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto              value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            printf("%s", kUsage);
            exit(0);
        } else if (a == "--version") {
            printf("skerrow-server %s\n", SKERROW_VERSION);
            exit(0);
        } else if (a == "--config") {
            value();  // read above
        } else if (a == "--verify-only") {
            o.verifyOnly = true;
        } else if (a == "--migrate") {
            o.migrateOnly = true;
        } else if (a == "--accept-scripted") {
            o.api.acceptScripted = o.work.limits.acceptScripted = true;
        } else if (a == "--verify-one") {
            o.verifyOneChild = true;
        } else if (a == "--replay-parent") {
            o.replayParent = true;
        } else if (a == "--trace-digest") {
            o.work.limits.traceDigest = true;
        } else if (const Setting* s =
                       a.size() > 2 && a.rfind("--", 0) == 0 ? settingNamed(a.substr(2)) : nullptr) {
            if (std::string why = s->apply(o, value()); !why.empty()) usage(a + " " += why);
        } else {
            usage("unknown option '" + quoteForMessage(a) + "'");
        }
    }
    finish(o);
    return o;
}

}  // namespace world
