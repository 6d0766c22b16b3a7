// The server's HTTP listener (Boost.Beast over Asio): every limit is set here, where connections are
// accepted and requests read, before any route sees a byte.
//
//   connections   at most `connections` open at once; one more is answered 503 with Retry-After (up
//                 to a tenth as many such answers at once; past that it is closed) and closed
//   headers       at most headerBytes for the request line and headers (431 past it)
//   body          at most bodyBytes (413 past it, before the body is read)
//   time          a whole request must arrive within readSeconds of its first byte being awaited,
//                 an answer must leave within writeSeconds; an idle keep-alive connection is closed
//                 after readSeconds; a connection serves at most requestsPerConnection requests
// A request that does not parse gets a 400 and the connection is closed. The handler runs on one of
// `threads` threads and may block (the database); it must not throw (a throw becomes a 500).
// Several listeners (the API, the metrics) share the threads and the limits, each with its handler.
// Every answer, the listener's own included, is reported once it has left (onServed: the access log
// and the metrics). drain() ends gracefully: no new connection, idle ones closed, each request
// already read answered and its connection then closed.
#pragma once

#include <boost/beast/http.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace world {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using TextReply = http::response<http::string_body>;
using FileReply = http::response<http::file_body>;
using Reply = std::variant<TextReply, FileReply>;

struct HttpLimits {
    size_t headerBytes = size_t{16} * 1024;
    size_t bodyBytes = size_t{1024} * 1024;
    int    readSeconds = 20;
    int    writeSeconds = 20;
    int    connections = 1024;
    int    requestsPerConnection = 100;
    int    threads = 4;
};

// One request and answer as the handler and the log see them.
struct Exchange {
    std::string peer;    // the connection's address ("127.0.0.1")
    std::string client;  // the player's address as the handler decided it (behind a proxy); peer if unset
    std::string route;   // the route's name for the metrics ("/v1/games/{id}"); set by the handler
};
using Handler = std::function<Reply(const Request&, Exchange&)>;
// What the listener answers by itself (a request too large or broken), through the same problem
// format as the routes: status and one line of detail.
using ProblemMaker = std::function<TextReply(http::status, const std::string& detail)>;

struct Served {
    const Exchange& exchange;
    std::string     method, target;  // empty when no request could be read
    int             status = 0;
    double          seconds = 0;  // from the request read to the answer's last byte sent
    std::uint64_t   bytes = 0;    // the answer's body
};
using OnServed = std::function<void(const Served&)>;

class HttpServer {
public:
    HttpServer(HttpLimits limits, Handler handler, ProblemMaker problem, OnServed onServed = nullptr);
    ~HttpServer();
    // Binds host:port (port 0: any free port) for the API's handler, or for `other`. False with a
    // reason. The first listener's address is address().
    bool        listen(const std::string& host, const std::string& port, std::string& error);
    bool        listen(const std::string& host, const std::string& port, std::string& error, Handler other);
    std::string address(size_t listener = 0) const;  // "127.0.0.1:8765", once bound
    int         openConnections() const;
    // Serves until stop() or the end of a drain. Blocks.
    void run();
    void stop();
    // Stops taking connections and ends each open one after its answer in flight; run() returns
    // when none is left, or after `seconds` whatever is left.
    void drain(int seconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace world
