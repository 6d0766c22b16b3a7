// The access log's line.
#include "server/access_log.h"

#include <unistd.h>

#include <cstdio>

#include "proto/script.h"

namespace world {

std::string accessLine(const Served& s) {
    const std::string path = s.target.substr(0, s.target.find('?'));
    const std::string client = s.exchange.client.empty() ? s.exchange.peer : s.exchange.client;
    char              timing[64];
    snprintf(timing, sizeof timing, "%.1fms %lluB", s.seconds * 1000,
             static_cast<unsigned long long>(s.bytes));
    return "skerrow-server: access " + quoteForMessage(client, 64) + " " +
           (s.method.empty() ? std::string("-") : quoteForMessage(s.method, 16)) + " " +
           (path.empty() ? std::string("-") : quoteForMessage(path, 200)) + " " + std::to_string(s.status) +
           " " + timing + "\n";
}

void logAccess(const Served& s) {
    const std::string line = accessLine(s);
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // A log that cannot be written is no reason to fail a request.
    }
}

}  // namespace world
