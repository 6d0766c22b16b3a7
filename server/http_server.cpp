// The listener and its connections.
#include "server/http_server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace world {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

class Session;

// State shared by the connections on all threads. The counters and draining are atomic and can be
// read without a lock; sessions is guarded by mutex. Sessions keep a plain reference to this
// struct, so it has to outlive them.
struct Shared {
    HttpLimits        limits;
    ProblemMaker      problem;
    OnServed          onServed;
    // Served and refused connections are counted apart, so refusals do not use up places under the
    // cap.
    std::atomic<int>  open{0}, refusing{0};
    std::atomic<bool> draining{false};
    // Every open session, so a drain can reach the idle ones; and the drain's wait for the last.
    std::mutex                                           mutex;
    std::condition_variable                              closed;
    // The weak pointers do not keep a session alive. The raw pointer is the key because ~Session
    // must find its entry when its weak pointer has already expired.
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
};

// One client connection, run as a chain of callbacks: readHeader, onHeader, readBody, onRequest,
// answer, then readHeader again or close. Each pending operation holds a shared_ptr to the
// session, which is destroyed when none is left. The callbacks run on the connection's strand, one
// at a time, so the members need no lock.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Shared& shared, const Handler& handler)
        : stream_(std::move(socket)),
          shared_(shared),
          handler_(handler),
          buffer_(shared.limits.headerBytes + size_t{64} * 1024) {
        ++shared_.open;
    }
    ~Session() {
        // Count and notification change under the mutex that the drain's wait holds while it
        // checks the count, so the last wake-up cannot fall between its check and its sleep.
        std::lock_guard<std::mutex> lock(shared_.mutex);
        shared_.sessions.erase(this);
        --shared_.open;
        shared_.closed.notify_all();
    }

    void start() {
        error_code ec;
        // The client may have gone already; the error code form then yields "unknown" instead of
        // throwing.
        const auto remote = stream_.socket().remote_endpoint(ec);
        exchange_.peer = ec ? std::string("unknown") : remote.address().to_string();
        {
            std::lock_guard<std::mutex> lock(shared_.mutex);
            // weak_from_this works only once a shared_ptr owns the session, so registration is
            // here and not in the constructor.
            shared_.sessions[this] = weak_from_this();
        }
        // The first read starts on the connection's own strand, like the drain posted to it: run
        // here, on the acceptor's strand, it could check `draining` just before a drain began
        // and set `idle_` while the drain read it on another thread, and the drain would leave
        // the connection open until its read timed out.
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
    }

    // A drain: a connection waiting for its next request is closed now; one with a request in
    // hand closes after answering it (draining turns keep-alive off).
    void drain() {
        // Posted to the strand because idle_ is read and written there without a lock. Holding
        // self keeps the session alive until the check has run.
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (self->idle_) self->close();
        });
    }

private:
    const HttpLimits& limits() const { return shared_.limits; }

    void readHeader() {
        // Checked before each request, the first included, so a connection that a drain did not
        // find in its list still closes here.
        if (shared_.draining) return close();
        // A parser reads one message, so each request gets a new one, and the limits have to be
        // set on it again.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits().headerBytes));
        parser_->body_limit(static_cast<std::uint64_t>(limits().bodyBytes));
        // This one deadline covers the wait for the request, its headers and its body, since later
        // reads do not renew it. With 30 seconds, a body that starts after 25 has 5 left.
        stream_.expires_after(std::chrono::seconds(limits().readSeconds));
        // Bytes left in the buffer are the start of a request sent early, behind the previous one.
        // Such a connection is not idle, and a drain lets it go on.
        idle_ = buffer_.size() == 0;
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](error_code ec, size_t) { self->onHeader(ec); });
    }

    void onHeader(error_code ec) {
        idle_ = false;
        // Set before the error check so that refused requests are timed too. The time reported
        // leaves out the wait for the headers but includes body, handler and writing the answer.
        started_ = Clock::now();
        if (ec) return failed(ec);
        const auto& req = parser_->get();
        // Copied because onRequest moves the message out of the parser, while report needs both
        // after the answer is written.
        method_ = std::string(req.method_string());
        target_ = std::string(req.target());
        // Such a client holds its body back until it sees the interim answer, so the body is read
        // only after that write. The lambda holds cont because the message must live until the
        // write completes.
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
        // Compares categories to pick out HTTP parse errors; timeouts and socket errors belong to
        // others and fall through to close. The two codes excluded mean that the client closed,
        // between requests or in the middle of one.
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
            // Runs on an I/O thread and holds it until the reply is made, so slow handlers use up
            // the threads of limits.threads.
            reply = handler_(req, exchange_);
        } catch (const std::exception& e) {
            // The exception's text stays out of the answer. The connection may still serve the
            // next request, as this one was read whole.
            reply = shared_.problem(http::status::internal_server_error, "the server failed on this request");
        }
        // served_ already counts this request: with a limit of 100 the hundredth gives 100 < 100,
        // false, and is the last.
        const bool again = req.keep_alive() && served_ < limits().requestsPerConnection && !shared_.draining;
        std::visit([&](auto& r) { r.keep_alive(again); }, reply);
        answer(std::move(reply), again);
    }

    void answer(Reply reply, bool again) {
        std::visit(
            [&](auto& r) {
                using Message = std::decay_t<decltype(r)>;
                if (!again) r.keep_alive(false);
                // Sets the length headers from the body, so it must come after the reply is
                // complete and before it is written.
                r.prepare_payload();
                // The write only refers to the message, so the message moves to the heap and the
                // callback keeps it until the write ends.
                auto held = std::make_shared<Message>(std::move(r));
                // Replaces what is left of the read deadline, so time spent in the handler is not
                // taken from the writing.
                stream_.expires_after(std::chrono::seconds(limits().writeSeconds));
                http::async_write(stream_, *held,
                                  [self = shared_from_this(), held, again](error_code e, size_t) {
                                      // Reported whether or not the write succeeded, and before
                                      // readHeader, because the next request reuses the same
                                      // fields.
                                      self->report(held->result_int(), held->payload_size().value_or(0));
                                      if (e || !again) return self->close();
                                      self->readHeader();
                                  });
            },
            reply);
    }

    void report(unsigned status, std::uint64_t bytes) {
        if (shared_.onServed) {
            const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
            shared_.onServed(Served{exchange_, method_, target_, static_cast<int>(status), seconds, bytes});
        }
        // Cleared so that a next request that fails in its headers is not reported under this
        // one's method and route. The peer stays, as it belongs to the connection.
        method_.clear();
        target_.clear();
        exchange_.client.clear();
        exchange_.route.clear();
    }

    // Closing cancels a pending read, whose callback then fails and may call close again. That is
    // harmless, since errors are ignored.
    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream                                      stream_;
    Shared&                                                shared_;
    const Handler&                                         handler_;
    beast::flat_buffer                                     buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Exchange                                               exchange_;
    std::string                                            method_, target_;
    Clock::time_point                                      started_ = Clock::now();
    int                                                    served_ = 0;
    bool                                                   idle_ = false;  // awaiting a request's first byte
};

// A connection past the cap: a 503 that says when to come back, then closed. What the client sent
// meanwhile is read and dropped, so the close does not reset the answer away.
class Refusal : public std::enable_shared_from_this<Refusal> {
public:
    // Not a Session, so it counts in refusing only and a drain does not wait for it.
    Refusal(tcp::socket socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {
        ++shared_.refusing;
    }
    ~Refusal() { --shared_.refusing; }

    void start() {
        TextReply r =
            shared_.problem(http::status::service_unavailable,
                            "the server has as many connections as it takes; try again in a second");
        r.set(http::field::retry_after, "1");
        r.keep_alive(false);
        r.prepare_payload();
        // Kept in a member because the write refers to the message until it completes.
        reply_ = std::make_shared<TextReply>(std::move(r));
        // Two seconds for the answer and the reading after it together. drop does not renew them,
        // so a client that keeps sending cannot hold the place longer.
        stream_.expires_after(std::chrono::seconds(2));
        http::async_write(stream_, *reply_, [self = shared_from_this()](error_code e, size_t) {
            error_code ignored;
            if (e) {
                self->stream_.socket().close(ignored);
                return;
            }
            // Ends only the sending side: the client sees the answer is complete, while its own
            // bytes can still be read.
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->drop();
        });
    }

private:
    // Reads over sink_ until the client closes or the deadline passes; either comes as an error
    // and closes the socket.
    void drop() {
        stream_.async_read_some(net::buffer(sink_), [self = shared_from_this()](error_code e, size_t) {
            if (!e) return self->drop();
            error_code ignored;
            self->stream_.socket().close(ignored);
        });
    }

    beast::tcp_stream          stream_;
    Shared&                    shared_;
    std::shared_ptr<TextReply> reply_;
    char                       sink_[4096];
};

}  // namespace

struct HttpServer::Impl {
    // Declared before ioc and so destroyed after it: callbacks that ioc still holds may own
    // sessions, whose destructors use shared.
    Shared                                      shared;
    net::io_context                             ioc;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    Handler                                     api;
    std::vector<std::unique_ptr<Handler>>       handlers;  // one per acceptor, never moved
    std::vector<std::string>                    bound;
    std::thread                                 drainWatch;

    // Each acceptor lives on a strand of its own: its accepts complete there, and its close is
    // posted there, so a close never runs beside an accept being re-armed on another thread (the
    // reactor forgets a closed descriptor's state, and an accept started on it then crashes).
    void accept(size_t i) {
        tcp::acceptor& a = *acceptors[i];
        // Each accepted socket gets a new strand, which later carries all callbacks of its
        // connection.
        a.async_accept(net::make_strand(ioc), [this, i](error_code ec, tcp::socket socket) {
            if (!ec) {
                if (shared.open.load() < shared.limits.connections) {
                    std::make_shared<Session>(std::move(socket), shared, *handlers[i])->start();
                } else if (shared.refusing.load() < std::max(1, shared.limits.connections / 10)) {
                    std::make_shared<Refusal>(std::move(socket), shared)->start();
                } else {
                    error_code ignored;
                    socket.close(ignored);  // a flood: even the refusals are full
                }
            }
            // Also reached after a failed accept, so one bad connection does not end the
            // listening.
            if (acceptors[i]->is_open()) accept(i);  // closed on this strand: never re-armed after
        });
    }

    void closeAcceptors() {
        // The posted lambda refers to the vector's element, not to a copy, so acceptors must not
        // grow once the server runs.
        for (auto& a : acceptors)
            net::post(a->get_executor(), [&a] {
                error_code ignored;
                a->close(ignored);
            });
    }
};

HttpServer::HttpServer(HttpLimits limits, Handler handler, ProblemMaker problem, OnServed onServed)
    : impl_(std::make_unique<Impl>()) {
    impl_->shared.limits = limits;
    impl_->shared.problem = std::move(problem);
    impl_->shared.onServed = std::move(onServed);
    impl_->api = std::move(handler);
}

HttpServer::~HttpServer() {
    // The watching thread uses impl_, so it has to end first; destroying a thread that is still
    // joinable would also terminate the program.
    if (impl_->drainWatch.joinable()) impl_->drainWatch.join();
}

bool HttpServer::listen(const std::string& host, const std::string& port, std::string& error) {
    // An empty handler makes the listener use the one given to the constructor.
    return listen(host, port, error, nullptr);
}

bool HttpServer::listen(const std::string& host, const std::string& port, std::string& error, Handler other) {
    error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec) {
        error = "'" + host + "' is not an IP address";
        return false;
    }
    char*               end = nullptr;
    const unsigned long p = std::strtoul(port.c_str(), &end, 10);
    // *end catches text after the number, as in "80x", and the comparison catches "70000".
    if (port.empty() || *end || p > 65535) {
        error = "'" + port + "' is not a port";
        return false;
    }
    const tcp::endpoint at(address, static_cast<unsigned short>(p));
    auto                a = std::make_unique<tcp::acceptor>(net::make_strand(impl_->ioc));
    // Each step runs only if the ones before it succeeded, so ec keeps the first failure for the
    // message.
    a->open(at.protocol(), ec);
    if (!ec) a->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a->bind(at, ec);
    if (!ec) a->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = host + ":" + port + ": " + ec.message();
        return false;
    }
    // Asked back from the socket because port 0 lets the system choose one, and the stored text
    // then shows the real port. IPv6 is bracketed, as in "[::1]:8080".
    const tcp::endpoint local = a->local_endpoint(ec);
    const std::string   h = local.address().to_string();
    impl_->bound.push_back((local.address().is_v6() ? "[" + h + "]" : h) + ":" +
                           std::to_string(local.port()));
    // bound, handlers and acceptors grow together, so one index means the same listener in all
    // three. Nothing is added when an earlier step failed.
    impl_->handlers.push_back(std::make_unique<Handler>(other ? std::move(other) : impl_->api));
    impl_->acceptors.push_back(std::move(a));
    return true;
}

std::string HttpServer::address(size_t listener) const {
    return listener < impl_->bound.size() ? impl_->bound[listener] : std::string();
}

int HttpServer::openConnections() const { return impl_->shared.open.load(); }

void HttpServer::run() {
    // Only listeners added before run are armed, so listen has to be called first.
    for (size_t i = 0; i < impl_->acceptors.size(); ++i) impl_->accept(i);
    std::vector<std::thread> threads;
    // The calling thread is one of them: a limit of 4 starts three more. run returns once ioc is
    // stopped and the others have joined.
    for (int i = 1; i < impl_->shared.limits.threads; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (auto& t : threads) t.join();
}

// Unlike drain, this does not wait for requests in hand; answers not yet written are lost.
void HttpServer::stop() {
    impl_->closeAcceptors();
    net::post(impl_->ioc, [this] { impl_->ioc.stop(); });
}

void HttpServer::drain(int seconds) {
    Shared& s = impl_->shared;
    // Only the first call goes on; a second would assign over a running drainWatch, which
    // terminates the program. The flag is set before the list is read, so a session that registers
    // later sees it in readHeader.
    if (s.draining.exchange(true)) return;
    impl_->closeAcceptors();
    // Pointers are gathered under the lock and dropped after it. Dropping the last one inside
    // would run ~Session, which locks the same mutex.
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (auto& [raw, weak] : s.sessions)
            if (auto session = weak.lock()) open.push_back(std::move(session));
    }
    for (auto& session : open) session->drain();
    open.clear();
    // The wait has a thread of its own, so that drain returns at once and the I/O threads stay
    // free to finish the answers.
    impl_->drainWatch = std::thread([this, seconds] {
        Shared&                      sh = impl_->shared;
        std::unique_lock<std::mutex> lock(sh.mutex);
        // Returns as soon as no session is open, at once if there was none, or after the given
        // seconds with some still unfinished.
        sh.closed.wait_for(lock, std::chrono::seconds(seconds), [&] { return sh.open.load() == 0; });
        lock.unlock();
        impl_->ioc.stop();  // the last answers are out, or their time is up
    });
}

}  // namespace world
