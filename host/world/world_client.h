// The program's side of the world leaderboard: talking to a skerrow-server over HTTP or HTTPS
// (libcurl), bounded in time and size like any untrusted input.
//
// A server is named by a URL "https://host[:port]" or "http://host[:port]" (a path after it is a
// prefix for the API). HTTPS verifies the server's chain and name against the system's certificate
// store, or SSL_CERT_FILE / SSL_CERT_DIR when set; the usual proxy variables (HTTPS_PROXY,
// http_proxy, ALL_PROXY, NO_PROXY) are honoured. Every exchange has a connect deadline and a total
// one, a most size for the answer's headers and body (the transfer stops there, however the bytes
// arrive), and follows a redirect only to the same scheme, host and port. Plain http to anything but
// this machine is said once on stderr. A server that is slow, silent, untrusted or sends too much is
// one line of error, never a hang.
#pragma once

#include <string>

namespace world {

struct ServerUrl {
    std::string scheme = "http", host, port, prefix;  // prefix: "" or "/path" without a trailing '/'
    // The URL of path on this server ("https://[::1]:8443/prefix/path").
    std::string at(const std::string& path) const;
};
// Empty when the URL is usable, else what is wrong.
std::string parseServerUrl(const std::string& url, ServerUrl& out);
// This machine: 127.0.0.0/8, ::1, localhost.
bool isLoopback(const std::string& host);

struct HttpAnswer {
    int         status = 0;           // 0: no answer (error says why)
    bool        unreachable = false;  // nothing answered there (refused, no such name, no answer in time)
    std::string body, contentType, location, error;
};

// One request; `body` with `contentType` for a POST. At most timeoutSeconds in all, and at most
// mostBytes of body. Thread-safe.
HttpAnswer httpExchange(const ServerUrl& server, const std::string& method, const std::string& path,
                        const std::string& body, const std::string& contentType, int timeoutSeconds,
                        size_t mostBytes);

}  // namespace world
