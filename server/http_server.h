// The server's HTTP listener (Boost.Beast over Asio): every limit is set here, where connections are
// accepted and requests read, before any route sees a byte.
//
//   connections   at most `connections` open at once; one more is closed as soon as it is accepted
//   headers       at most headerBytes for the request line and headers (431 past it)
//   body          at most bodyBytes (413 past it, before the body is read)
//   time          a whole request must arrive within readSeconds of its first byte being awaited,
//                 an answer must leave within writeSeconds; an idle keep-alive connection is closed
//                 after readSeconds; a connection serves at most requestsPerConnection requests
// A request that does not parse gets a 400 and the connection is closed. The handler runs on one of
// `threads` threads and may block (the database); it must not throw (a throw becomes a 500).
#pragma once

#include <boost/beast/http.hpp>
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
    size_t headerBytes = 16 * 1024;
    size_t bodyBytes = 1024 * 1024;
    int    readSeconds = 20;
    int    writeSeconds = 20;
    int    connections = 1024;
    int    requestsPerConnection = 100;
    int    threads = 4;
};

// The peer's address ("127.0.0.1") with the request.
using Handler = std::function<Reply(const Request&, const std::string& peer)>;
// What the listener answers by itself (a request too large or broken), through the same problem
// format as the routes: status and one line of detail.
using ProblemMaker = std::function<TextReply(http::status, const std::string& detail)>;

class HttpServer {
public:
    HttpServer(HttpLimits limits, Handler handler, ProblemMaker problem);
    ~HttpServer();
    // Binds host:port (port 0: any free port). False with a reason.
    bool        listen(const std::string& host, const std::string& port, std::string& error);
    std::string address() const;  // "127.0.0.1:8765", once bound
    // Serves until stop() (or SIGINT/SIGTERM when watchSignals). Blocks.
    void run(bool watchSignals);
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace world
