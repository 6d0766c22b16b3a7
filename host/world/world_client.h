// The program's side of the world leaderboard: talking to a skerrow-server over HTTP (Boost.Beast),
// bounded in time and size like any untrusted input.
//
// A server is named by a URL "http://host[:port]" (a path after it is a prefix for the API). Every
// exchange has a deadline (connect, send and answer) and a most size for the answer; a server that
// is slow, silent or sends too much is one line of error, never a hang.
#pragma once

#include <string>

namespace world {

struct ServerUrl {
    std::string host, port, prefix;  // prefix: "" or "/path" without a trailing '/'
};
// Empty when the URL is usable, else what is wrong.
std::string parseServerUrl(const std::string& url, ServerUrl& out);

struct HttpAnswer {
    int         status = 0;  // 0: no answer (error says why)
    std::string body, contentType, location, error;
};

// One request; `body` with `contentType` for a POST. The answer is at most mostBytes.
HttpAnswer httpExchange(const ServerUrl& server, const std::string& method, const std::string& path,
                        const std::string& body, const std::string& contentType, int timeoutSeconds,
                        size_t mostBytes);

}  // namespace world
