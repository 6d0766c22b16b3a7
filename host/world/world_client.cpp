// HTTP to the leaderboard.
#include "host/world/world_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>

namespace world {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Splits a server URL into host, port and path prefix, and makes single HTTP requests to it.
// Failures come back as text: parseServerUrl returns the message, and httpExchange puts it in the
// answer with status 0. The parsed parts are filled in as the checks go, so they may be used only
// when parseServerUrl returned an empty string.
std::string parseServerUrl(const std::string& url, ServerUrl& out) {
    if (url.rfind("https://", 0) == 0)
        return "https is not built in: reach the server at http:// on this machine or a tunnel, got '" + url +
               "'";
    if (url.rfind("http://", 0) != 0) return "--server wants http://HOST[:PORT], got '" + url + "'";
    std::string  rest = url.substr(7);
    const size_t slash = rest.find('/');
    out.prefix = slash == std::string::npos ? "" : rest.substr(slash);
    rest = rest.substr(0, slash);
    while (!out.prefix.empty() && out.prefix.back() == '/') out.prefix.pop_back();
    // An '@' would mean a user name in the address, which is not supported.
    if (rest.empty() || rest.find('@') != std::string::npos)
        return "--server wants http://HOST[:PORT], got '" + url + "'";
    // An IPv6 address contains colons itself, so the port is looked for after the bracket:
    // "[::1]:8080" gives host "::1" and port "8080".
    if (rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) return "--server has an unclosed '[' in '" + url + "'";
        out.host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        out.port = rest.empty() ? "80" : rest.substr(1);
        if (!rest.empty() && rest.front() != ':')
            return "--server wants http://[ADDRESS]:PORT, got '" + url + "'";
    } else {
        // Splits at the first colon. An IPv6 address without brackets leaves colons in the port
        // and fails the digit test below.
        const size_t colon = rest.find(':');
        out.host = rest.substr(0, colon);
        out.port = colon == std::string::npos ? "80" : rest.substr(colon + 1);
    }
    // The digit and length tests must come before stoi, which throws on text that is not a number
    // or is too large. Five digits always fit, and 99999 is then refused by the range test.
    if (out.host.empty() || out.port.empty() ||
        out.port.find_first_not_of("0123456789") != std::string::npos || out.port.size() > 5 ||
        std::stoi(out.port) > 65535 || out.prefix.find_first_of("?# ") != std::string::npos)
        return "--server wants http://HOST[:PORT], got '" + url + "'";
    return {};
}

// Runs the exchange to its end on the calling thread. Each step starts the next from its callback:
// resolve, connect, write, read. The callbacks hold references to the locals here, which works
// because the io_context runs only inside this call.
HttpAnswer httpExchange(const ServerUrl& server, const std::string& method, const std::string& path,
                        const std::string& body, const std::string& contentType, int timeoutSeconds,
                        size_t mostBytes) {
    HttpAnswer                       answer;
    net::io_context                  ioc;
    tcp::resolver                    resolver(ioc);
    beast::tcp_stream                stream(ioc);
    beast::flat_buffer               buffer;
    // 11 is how Beast writes HTTP/1.1.
    http::request<http::string_body> req{http::string_to_verb(method), server.prefix + path, 11};
    req.set(http::field::host, server.host + ":" + server.port);
    req.set(http::field::user_agent, "skerrow");
    req.set(http::field::accept, "application/json, application/octet-stream");
    if (!contentType.empty()) req.set(http::field::content_type, contentType);
    req.body() = body;
    // Sets Content-Length from the body, so it must follow the line that fills it.
    req.prepare_payload();
    http::response_parser<http::string_body> parser;
    parser.body_limit(mostBytes);
    parser.header_limit(64 * 1024);
    // One fixed moment for connecting, sending and reading together, so a server that is slow at
    // every step cannot stretch the total.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    auto       failed = [&](const char* step, beast::error_code ec) {
        answer.error = std::string(step) + " " + server.host + ":" + server.port + ": " +
                       (ec == beast::error::timeout ? std::string("no answer in time") : ec.message());
    };
    resolver.async_resolve(
        server.host, server.port, [&](beast::error_code ec, const tcp::resolver::results_type& found) {
            if (ec) return failed("cannot find", ec);
            // Set only once the name is found; the lookup itself is bounded by run_for below.
            stream.expires_at(deadline);
            stream.async_connect(found, [&](beast::error_code e, const tcp::endpoint&) {
                if (e) return failed("cannot reach", e);
                http::async_write(stream, req, [&](beast::error_code w, size_t) {
                    if (w) return failed("cannot send to", w);
                    http::async_read(stream, buffer, parser, [&](beast::error_code r, size_t) {
                        if (r == http::error::body_limit) {
                            answer.error = "the answer of " + server.host + " is larger than " +
                                           std::to_string(mostBytes) + " bytes";
                            return;
                        }
                        if (r) return failed("no answer from", r);
                        // The status is set only after the whole answer was read, so a nonzero
                        // status means a complete body.
                        answer.status = static_cast<int>(parser.get().result_int());
                        answer.contentType = std::string(parser.get()[http::field::content_type]);
                        answer.location = std::string(parser.get()[http::field::location]);
                        answer.body = std::move(parser.get().body());
                    });
                });
            });
        });
    // The extra second lets the stream's own timeout report first: with 20 seconds the stream
    // expires at 20 and this gives up at 21.
    ioc.run_for(std::chrono::seconds(timeoutSeconds + 1));
    // Covers a run that stopped before any callback could report, such as a name lookup that never
    // ended.
    if (!answer.status && answer.error.empty()) answer.error = "no answer from " + server.host + " in time";
    beast::error_code ignored;
    // The socket may never have connected, so an error here means nothing.
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return answer;
}

}  // namespace world
