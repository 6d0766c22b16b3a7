// The listener and its connections.
#include "server/http_server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

namespace world {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

struct Shared {
    HttpLimits       limits;
    Handler          handler;
    ProblemMaker     problem;
    std::atomic<int> open{0};
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Shared& shared)
        : stream_(std::move(socket)),
          shared_(shared),
          buffer_(shared.limits.headerBytes + size_t{64} * 1024) {
        ++shared_.open;
    }
    ~Session() { --shared_.open; }

    void start() {
        error_code ec;
        const auto remote = stream_.socket().remote_endpoint(ec);
        peer_ = ec ? std::string("unknown") : remote.address().to_string();
        readHeader();
    }

private:
    const HttpLimits& limits() const { return shared_.limits; }

    void readHeader() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits().headerBytes));
        parser_->body_limit(static_cast<std::uint64_t>(limits().bodyBytes));
        stream_.expires_after(std::chrono::seconds(limits().readSeconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](error_code ec, size_t) { self->onHeader(ec); });
    }

    void onHeader(error_code ec) {
        if (ec) return failed(ec);
        const auto& req = parser_->get();
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            auto cont =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
            http::async_write(stream_, *cont, [self = shared_from_this(), cont](error_code e, size_t) {
                if (e) return self->close();
                self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](error_code ec, size_t) { self->onRequest(ec); });
    }

    // A request that could not be read: answered when the client can still read an answer.
    void failed(error_code ec) {
        if (ec == http::error::body_limit)
            return answer(
                shared_.problem(http::status::payload_too_large,
                                "the body is larger than " + std::to_string(limits().bodyBytes) + " bytes"),
                false);
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return answer(shared_.problem(http::status::request_header_fields_too_large,
                                          "the request line and headers are larger than " +
                                              std::to_string(limits().headerBytes) + " bytes"),
                          false);
        if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return answer(
                shared_.problem(http::status::bad_request, "the request is not HTTP/1.1: " + ec.message()),
                false);
        close();  // the peer left, or was too slow
    }

    void onRequest(error_code ec) {
        if (ec) return failed(ec);
        const Request req = parser_->release();
        ++served_;
        Reply reply;
        try {
            reply = shared_.handler(req, peer_);
        } catch (const std::exception& e) {
            reply = shared_.problem(http::status::internal_server_error, "the server failed on this request");
        }
        const bool again = req.keep_alive() && served_ < limits().requestsPerConnection;
        std::visit([&](auto& r) { r.keep_alive(again); }, reply);
        answer(std::move(reply), again);
    }

    void answer(Reply reply, bool again) {
        std::visit(
            [&](auto& r) {
                using Message = std::decay_t<decltype(r)>;
                if (!again) r.keep_alive(false);
                r.prepare_payload();
                auto held = std::make_shared<Message>(std::move(r));
                stream_.expires_after(std::chrono::seconds(limits().writeSeconds));
                http::async_write(stream_, *held,
                                  [self = shared_from_this(), held, again](error_code e, size_t) {
                                      if (e || !again) return self->close();
                                      self->readHeader();
                                  });
            },
            reply);
    }

    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream                                      stream_;
    Shared&                                                shared_;
    beast::flat_buffer                                     buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string                                            peer_;
    int                                                    served_ = 0;
};

}  // namespace

struct HttpServer::Impl {
    Shared          shared;
    net::io_context ioc;
    tcp::acceptor   acceptor{ioc};
    std::string     bound;

    void accept() {
        acceptor.async_accept(net::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
            if (!ec) {
                if (shared.open.load() >= shared.limits.connections) {
                    error_code ignored;
                    socket.close(ignored);  // full: the client may try again later
                } else {
                    std::make_shared<Session>(std::move(socket), shared)->start();
                }
            }
            if (acceptor.is_open()) accept();
        });
    }
};

HttpServer::HttpServer(HttpLimits limits, Handler handler, ProblemMaker problem)
    : impl_(std::make_unique<Impl>()) {
    impl_->shared.limits = limits;
    impl_->shared.handler = std::move(handler);
    impl_->shared.problem = std::move(problem);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const std::string& host, const std::string& port, std::string& error) {
    error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec) {
        error = "'" + host + "' is not an IP address";
        return false;
    }
    char*               end = nullptr;
    const unsigned long p = std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end || p > 65535) {
        error = "'" + port + "' is not a port";
        return false;
    }
    const tcp::endpoint at(address, static_cast<unsigned short>(p));
    tcp::acceptor&      a = impl_->acceptor;
    a.open(at.protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = host + ":" + port + ": " + ec.message();
        return false;
    }
    const tcp::endpoint local = a.local_endpoint(ec);
    const std::string   h = local.address().to_string();
    impl_->bound = (local.address().is_v6() ? "[" + h + "]" : h) + ":" + std::to_string(local.port());
    return true;
}

std::string HttpServer::address() const { return impl_->bound; }

void HttpServer::run(bool watchSignals) {
    net::signal_set signals(impl_->ioc);
    if (watchSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        signals.async_wait([this](error_code, int) { stop(); });
    }
    impl_->accept();
    std::vector<std::thread> threads;
    for (int i = 1; i < impl_->shared.limits.threads; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (auto& t : threads) t.join();
}

void HttpServer::stop() {
    net::post(impl_->ioc, [this] {
        error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->ioc.stop();
    });
}

}  // namespace world
