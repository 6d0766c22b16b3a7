// The access log: one line on stderr per answer, for the journal:
//   skerrow-server: access 203.0.113.7 GET /v1/levels/1/top 200 0.8ms 312B
// client address, method, path, status, time from the request read to the answer sent, and the
// answer's body bytes. The path is cut at its query (which a client may fill with anything) and
// escaped; no body is ever logged, so no record, key or signature reaches the log.
#pragma once

#include <string>

#include "server/http_server.h"

namespace world {

std::string accessLine(const Served& s);
// Writes the line (one write, so lines from several threads never mix).
void logAccess(const Served& s);

}  // namespace world
