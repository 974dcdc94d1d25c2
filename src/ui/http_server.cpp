/*
 * Serves the phone app over HTTP with Boost.Beast. ServerCore binds the socket, runs the I/O
 * threads and a worker pool, and routes every request a Connection reads. Static files and refused
 * requests are answered on the connection's strand. Opening a session, events and pictures run on
 * workers, which hand their answers back through Connection::post. Sessions live in a SessionTable
 * that is swept on a timer, and each session's mutex lets only one of its requests run at a time.
 */
#include "ui/http_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "ui/errors.h"
#include "ui/log.h"
#include "ui/static_files.h"

namespace ui {
namespace detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using FileResponse = http::response<http::span_body<const char>>;

// Beast header setters take their own string_view type.
beast::string_view bsv(std::string_view s) { return {s.data(), s.size()}; }

// Sent only with page files; images may also be data: URLs.
constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// The version set here is replaced: Connection::send sets the version and keep-alive of the
// request being answered. no-store keeps session state out of caches.
Response jsonResponse(http::status status, std::string body) {
    Response res{status, 11};
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    res.body() = std::move(body);
    return res;
}

// replace turns invalid UTF-8 in the text, such as an exception message, into replacement
// characters instead of letting dump throw.
Response errorResponse(http::status status, std::string_view text) {
    nlohmann::json body = {{"error", text}};
    return jsonResponse(status,
                        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A 405 answer names the methods the path accepts.
Response notAllowed(std::string_view allowed) {
    auto res = errorResponse(http::status::method_not_allowed, "method not allowed");
    res.set(http::field::allow, bsv(allowed));
    return res;
}

Response sessionEnded() { return errorResponse(http::status::not_found, "session ended"); }

// With exceptions off, bad JSON comes back as a discarded value instead of throwing. Arrays and
// scalars are refused as well.
std::optional<nlohmann::json> parseObject(const std::string& body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// The session's first state with the token added as its first member.
std::string withToken(std::string state, const std::string& token) {
    // The member is spliced into the text rather than parsed and dumped again. For token abc, "{}"
    // becomes {"token":"abc"} and {"a":1} becomes {"token":"abc","a":1}.
    auto brace = state.find_first_not_of(" \t\r\n");
    if (brace == std::string::npos || state[brace] != '{')
        throw std::runtime_error("the session's state is not a JSON object");
    auto next = state.find_first_not_of(" \t\r\n", brace + 1);
    std::string member = "\"token\":\"" + token + "\"";
    // A comma is added only when the object already has a member after the brace.
    if (next != std::string::npos && state[next] != '}') member += ',';
    state.insert(brace + 1, member);
    return state;
}

// What the kernel really grants: listen() silently cuts the backlog to net.core.somaxconn.
struct Backlog {
    int asked;
    int granted;
};
// Asks for asio's maximum, or more when somaxconn is larger. If the file cannot be read, kernel
// stays 0 and granted equals asked. If somaxconn reads 128 and the constant is higher, the
// constant is asked and 128 is reported.
Backlog listenBacklog() {
    int asked = net::socket_base::max_listen_connections;
    int kernel = 0;
    std::ifstream in("/proc/sys/net/core/somaxconn");
    if (in >> kernel && kernel > asked) asked = kernel;
    return {asked, kernel > 0 ? std::min(asked, kernel) : asked};
}

class Connection;

// Owns the socket, the threads, the session table and the static files. HttpServer only forwards
// to it.
class ServerCore {
  public:
    ServerCore(ServerSettings settings, SessionFactory factory);
    ~ServerCore();

    void run(net::signal_set* signals);
    void stop();
    unsigned short port() const { return port_; }
    std::size_t sessionCount() const { return table_.size(); }

    // For connections, on their strand.
    void route(const std::shared_ptr<Connection>& conn, Request&& req);
    void add(Connection* c);
    void remove(Connection* c);
    const ServerSettings& settings() const { return settings_; }
    net::io_context& io() { return io_; }

  private:
    void bind();
    void accept();
    void armSweep();
    void shutdown(std::vector<std::thread>& ioThreads);

    void openSession(const std::shared_ptr<Connection>& conn, const std::string& body);
    void startSession(const std::shared_ptr<Connection>& conn, const std::string& token);
    void event(const std::shared_ptr<Connection>& conn, const std::string& body);
    Response runEvent(SessionEntry& entry, const nlohmann::json& request);
    void picture(const std::shared_ptr<Connection>& conn, std::string_view rest);
    void staticFile(const std::shared_ptr<Connection>& conn, std::string_view target);

    const ServerSettings settings_;
    const SessionFactory factory_;
    const StaticFiles files_;
    SessionTable table_;
    // How often idle sessions are swept; computed in the constructor.
    Clock::duration sweepEvery_;

    std::mutex connMutex_;  // outlives io_: connections leave the set as io_ destroys them
    std::unordered_set<Connection*> connections_;

    // runMutex_ and runChanged_ guard the three flags below. stop sets stopRequested_, which wakes
    // run. ran_ refuses a second run. running_ stays true until run has shut down, and the
    // destructor waits for it.
    std::mutex runMutex_;
    std::condition_variable runChanged_;
    bool stopRequested_ = false;
    bool ran_ = false;
    bool running_ = false;
    // Atomic because handlers on any I/O thread or worker read it while shutdown sets it.
    std::atomic<bool> stopping_{false};

    net::io_context io_;
    tcp::acceptor acceptor_;  // on its own strand, with the two timers below
    net::steady_timer acceptRetry_;
    net::steady_timer sweepTimer_;
    unsigned short port_ = 0;
    net::thread_pool workers_;  // last: joined first when destroyed
};

// One phone's TCP connection: reads a request, hands it to the server, writes the answer,
// reads the next. Everything runs on the connection's strand.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Registered so that shutdown can close sockets whose Connection is still held by unrun
    // handlers.
    Connection(ServerCore& core, tcp::socket&& socket) : core_(core), stream_(std::move(socket)) {
        core_.add(this);
    }
    ~Connection() { core_.remove(this); }

    // The socket was accepted onto its own strand, so dispatching there puts every later step of
    // the connection on that strand. shared_from_this requires the Connection to be owned by a
    // shared_ptr, as accept does with make_shared.
    void start() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }

    net::any_io_executor executor() { return stream_.get_executor(); }

    // On the strand.
    template <class Body>
    void send(http::response<Body>&& res) {
        // prepare_payload sets Content-Length from the body.
        res.version(version_);
        res.keep_alive(keepAlive_);
        res.set("X-Content-Type-Options", "nosniff");
        res.prepare_payload();
        // async_write needs the response alive until it completes, so the handler holds it through
        // sp.
        auto sp = std::make_shared<http::response<Body>>(std::move(res));
        // The idle limit also bounds how long a write may take.
        stream_.expires_after(core_.settings().connectionIdle);
        http::async_write(stream_, *sp,
                          [self = shared_from_this(), sp](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              // Without keep-alive, including every answer to a read error, the
                              // connection closes gracefully after writing.
                              if (!sp->keep_alive()) return self->finish();
                              self->read();
                          });
    }

    // From a worker: the answer goes out on the strand.
    template <class Body>
    void post(http::response<Body>&& res) {
        // Workers never touch the stream. The response moves into a handler queued on the strand,
        // so send never runs alongside a read callback.
        net::post(stream_.get_executor(),
                  [self = shared_from_this(), res = std::move(res)]() mutable {
                      self->send(std::move(res));
                  });
    }

    // Only once no I/O thread runs.
    void closeNow() {
        // Nothing serialises this call except the absence of running I/O threads.
        beast::error_code ec;
        stream_.socket().close(ec);
    }

  private:
    void read() {
        // A Beast parser handles a single message, so each request gets a fresh one that carries
        // the size limits from the settings.
        parser_.emplace();
        parser_->body_limit(core_.settings().maxBodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(core_.settings().maxHeaderBytes));
        stream_.expires_after(core_.settings().connectionIdle);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    // Body and header limits get 413 and 431. Other parser errors count as malformed and get 400,
    // except end_of_stream and partial_message. Socket errors and timeouts close the connection
    // without an answer. keepAlive_ is cleared so any answer is followed by finish, and version 11
    // is used because no request version is known.
    void onRead(beast::error_code ec) {
        if (ec) {
            keepAlive_ = false;
            version_ = 11;
            if (ec == http::error::body_limit)
                return send(errorResponse(http::status::payload_too_large, "request too large"));
            if (ec == http::error::header_limit)
                return send(errorResponse(http::status::request_header_fields_too_large,
                                          "request headers too large"));
            // bad_target's category is Beast's HTTP error category, so this tests whether the
            // parser itself failed.
            bool malformed =
                ec.category() == http::make_error_code(http::error::bad_target).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message;
            if (malformed)
                return send(errorResponse(http::status::bad_request, "malformed request"));
            return close();  // gone, timed out or closed between requests
        }
        // release takes the message out of the parser; the next read makes a new parser.
        Request req = parser_->release();
        version_ = req.version();
        keepAlive_ = req.keep_alive();
        // route answers either right away with send or later from a worker through post. The next
        // read starts only after that answer is written.
        core_.route(shared_from_this(), std::move(req));
    }

    // Closes after an answer without losing it: a close with unread bytes (the rest of a
    // refused body) would reset the connection before the phone read the answer.
    void finish() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(std::chrono::seconds(2));
        // A budget of 1<<20 bytes, which is 1 MiB. Together with the two-second expiry, it bounds
        // how long a peer can keep the drain going.
        drainBudget_ = 1 << 20;
        drain();
    }

    void drain() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(16 * 1024),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    // The drain ends on any error, such as the peer's EOF or the
                                    // timeout, or when a read reaches the remaining budget. With
                                    // full 16 KiB reads, the 64th read ends it.
                                    if (ec || n >= self->drainBudget_) return self->close();
                                    self->drainBudget_ -= n;
                                    self->drain();
                                });
    }

    // Errors are ignored because the socket may already be dead.
    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    ServerCore& core_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    unsigned version_ = 11;
    // Stays false until a request has been parsed, so a failed first read ends with a close.
    bool keepAlive_ = false;
    std::size_t drainBudget_ = 0;
};

// Members are built in declaration order: settings_ comes first because files_, table_ and
// sweepEvery_ read it after the argument has been moved. The sweep interval is a quarter of the
// shorter idle limit, clamped to 20 ms through 5 s. An idle limit of 10 minutes gives 150 s,
// clamped to 5 s, and 60 ms gives 15 ms, raised to 20 ms. The acceptor and both timers share one
// strand, so their handlers never overlap.
ServerCore::ServerCore(ServerSettings settings, SessionFactory factory)
    : settings_(std::move(settings)),
      factory_(std::move(factory)),
      files_(settings_.staticRoots, settings_.styleSheets),
      table_(settings_.idleTimeout, settings_.maxIdle),
      sweepEvery_(
          std::clamp<Clock::duration>(std::min(settings_.idleTimeout, settings_.maxIdle) / 4,
                                      std::chrono::milliseconds(20), std::chrono::seconds(5))),
      io_(std::max(1, settings_.ioThreads)),
      acceptor_(net::make_strand(io_)),
      acceptRetry_(acceptor_.get_executor()),
      sweepTimer_(acceptor_.get_executor()),
      workers_(static_cast<std::size_t>(std::max(1, settings_.workerThreads))) {
    // Checked before bind, so no socket is opened for a server that cannot make sessions.
    if (!factory_) throw std::invalid_argument("HttpServer needs a session factory");
    bind();
}

// If run is executing on another thread, this waits until its shutdown is complete. If run never
// ran, running_ is false and there is no wait. endAll then ends whatever sessions are still in the
// table before the members are destroyed.
ServerCore::~ServerCore() {
    stop();
    std::unique_lock lock(runMutex_);
    runChanged_.wait(lock, [this] { return !running_; });
    lock.unlock();
    table_.endAll("shutdown");
}

void ServerCore::bind() {
    // On any failure the acceptor is closed again, so a second attempt can open it afresh.
    auto tryBind = [this](const tcp::endpoint& at, bool dualStack) {
        beast::error_code ec;
        acceptor_.open(at.protocol(), ec);
        // reuse_address lets a restarted server bind while old connections on the port linger in
        // TIME_WAIT.
        if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec && dualStack) acceptor_.set_option(net::ip::v6_only(false), ec);
        if (!ec) acceptor_.bind(at, ec);
        if (ec) {
            beast::error_code ignored;
            acceptor_.close(ignored);
        }
        return ec;
    };
    beast::error_code ec;
    if (settings_.listenAddress.empty()) {
        // Every address: IPv6 and IPv4 on one socket where the machine has IPv6.
        ec = tryBind({net::ip::address_v6::any(), settings_.port}, true);
        // Falls back to IPv4 only for errors other than the port being taken, such as a machine
        // without IPv6. A taken port is reported as it is.
        if (ec && ec != net::error::address_in_use)
            ec = tryBind({net::ip::address_v4::any(), settings_.port}, false);
    } else {
        // Only a literal IPv4 or IPv6 address is accepted, not a host name.
        auto address = net::ip::make_address(settings_.listenAddress, ec);
        if (ec) throw std::runtime_error("bad listen address " + settings_.listenAddress);
        ec = tryBind({address, settings_.port}, false);
    }
    std::string port = std::to_string(settings_.port);
    if (ec == net::error::address_in_use) throw std::runtime_error("port " + port + " is in use");
    if (ec) throw std::runtime_error("cannot listen on port " + port + ": " + ec.message());
    Backlog backlog = listenBacklog();
    acceptor_.listen(backlog.asked, ec);
    if (ec) throw std::runtime_error("cannot listen on port " + port + ": " + ec.message());
    // Read back from the socket, so port 0 in the settings yields the port the kernel chose.
    port_ = acceptor_.local_endpoint().port();
    std::string line = settings_.title + ": listening on port " + std::to_string(port_) +
                       ", backlog " + std::to_string(backlog.granted);
    if (backlog.granted < net::socket_base::max_listen_connections)
        line += " (cut by the kernel's net.core.somaxconn)";
    logLine(line + ", " + std::to_string(files_.size()) + " static files");
}

// Blocks until stop is called, which may happen before run: then run starts and shuts down at
// once. The work guard keeps io_.run from returning while nothing is queued. Accepting and
// sweeping start on the acceptor's strand.
void ServerCore::run(net::signal_set* signals) {
    {
        std::lock_guard lock(runMutex_);
        if (ran_) throw std::logic_error("HttpServer::run called twice");
        ran_ = running_ = true;
    }
    // The signal set belongs to runUntilSignal and stays alive until run returns. A cancelled wait
    // reports an error and does nothing.
    if (signals)
        signals->async_wait([this](const beast::error_code& ec, int signal) {
            if (ec) return;
            logLine(settings_.title + (signal == SIGINT ? ": SIGINT" : ": SIGTERM"));
            stop();
        });
    auto guard = net::make_work_guard(io_);
    net::dispatch(acceptor_.get_executor(), [this] {
        accept();
        armSweep();
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < std::max(1, settings_.ioThreads); ++i)
        threads.emplace_back([this] { io_.run(); });
    {
        std::unique_lock lock(runMutex_);
        // stop may come from a signal handler, from another thread or from the destructor.
        runChanged_.wait(lock, [this] { return stopRequested_; });
    }
    shutdown(threads);
    {
        std::lock_guard lock(runMutex_);
        running_ = false;
    }
    runChanged_.notify_all();
}

void ServerCore::stop() {
    {
        std::lock_guard lock(runMutex_);
        stopRequested_ = true;
    }
    runChanged_.notify_all();
}

// stopping_ is set first, so accept and sweep handlers already queued return without arming again.
// The acceptor and timers may only be touched on their strand, so the close is posted there. The
// promise on this stack is waited for before the function goes on.
void ServerCore::shutdown(std::vector<std::thread>& ioThreads) {
    stopping_ = true;
    std::promise<void> closed;
    net::post(acceptor_.get_executor(), [this, &closed] {
        beast::error_code ec;
        acceptor_.close(ec);
        acceptRetry_.cancel();
        sweepTimer_.cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    logLine(settings_.title + ": stopping, " + std::to_string(table_.size()) + " sessions open");
    table_.endAll("shutdown");
    // io_.stop leaves the remaining handlers unrun, and the joins wait for the I/O threads and for
    // every queued worker job.
    io_.stop();
    for (auto& t : ioThreads) t.join();
    workers_.join();  // what is left finds its session ended and answers into the stopped loop
    {
        std::lock_guard lock(connMutex_);
        // Connections still held by unrun handlers keep their sockets open until closed here.
        for (auto* c : connections_) c->closeNow();
    }
    logLine(settings_.title + ": stopped");
}

void ServerCore::add(Connection* c) {
    std::lock_guard lock(connMutex_);
    connections_.insert(c);
}

void ServerCore::remove(Connection* c) {
    std::lock_guard lock(connMutex_);
    connections_.erase(c);
}

// Each accepted socket gets its own strand, and only one async_accept is ever outstanding.
void ServerCore::accept() {
    acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
        // operation_aborted comes from the close in shutdown.
        if (stopping_ || ec == net::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors, most likely: wait a little rather than spin.
            logLine(settings_.title + ": accept failed: " + ec.message());
            acceptRetry_.expires_after(std::chrono::milliseconds(100));
            acceptRetry_.async_wait([this](beast::error_code e) {
                if (!e && !stopping_) accept();
            });
            return;
        }
        beast::error_code ignored;
        // no_delay sends small JSON answers at once rather than waiting to coalesce them.
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Connection>(*this, std::move(socket))->start();
        accept();
    });
}

// The timer fires on the acceptor's strand, and the sweep itself runs on a worker, away from the
// I/O threads. The next wait is armed only after the sweep has finished, so sweeps never overlap
// and the interval counts from the end of the last one.
void ServerCore::armSweep() {
    sweepTimer_.expires_after(sweepEvery_);
    sweepTimer_.async_wait([this](beast::error_code ec) {
        if (ec || stopping_) return;
        // After shutdown the worker pool is joined, so a sweep already queued still runs.
        net::post(workers_, [this] {
            table_.sweep();
            net::post(acceptor_.get_executor(), [this] {
                if (!stopping_) armSweep();
            });
        });
    });
}

// The query string is dropped for matching, but staticFile gets the whole target and cleans it
// itself. Paths under /api/ accept only POST, and every other path only GET.
void ServerCore::route(const std::shared_ptr<Connection>& conn, Request&& req) {
    std::string_view target(req.target().data(), req.target().size());
    std::string_view path = target.substr(0, target.find('?'));
    if (path.starts_with("/api/")) {
        if (req.method() != http::verb::post) return conn->send(notAllowed("POST"));
        if (path == "/api/session") return openSession(conn, req.body());
        if (path == "/api/event") return event(conn, req.body());
        return conn->send(errorResponse(http::status::not_found, "not found"));
    }
    if (req.method() != http::verb::get) return conn->send(notAllowed("GET"));
    // 10 is the length of "/pictures/", so "/pictures/ab/k" leaves "ab/k".
    if (path.starts_with("/pictures/")) return picture(conn, path.substr(10));
    staticFile(conn, target);
}

// The body is checked on the strand, and "previous" must be a string if present. The rest runs on
// a worker, which ends the previous session with reason "reload" and makes a token through the
// factory. A factory failure is logged and answered with 503.
void ServerCore::openSession(const std::shared_ptr<Connection>& conn, const std::string& body) {
    auto arrived = Clock::now();
    auto request = parseObject(body);
    if (!request) return conn->send(errorResponse(http::status::bad_request, "malformed request"));
    std::optional<std::string> previous;
    if (auto it = request->find("previous"); it != request->end()) {
        if (!it->is_string())
            return conn->send(errorResponse(http::status::bad_request, "malformed request"));
        previous = it->get<std::string>();
    }
    // On a worker: ending the old session closes its database connection.
    net::post(workers_, [this, conn, arrived, previous = std::move(previous)] {
        if (previous) table_.end(*previous, "reload");
        std::string token;
        try {
            token = table_.create(factory_);
        } catch (const std::exception& e) {
            logLine(settings_.title + ": cannot open a session: " + e.what());
            return conn->post(
                errorResponse(http::status::service_unavailable, "cannot open a session"));
        }
        // The pause is a timer: a thousand phones opening at once hold no thread.
        auto timer =
            std::make_shared<net::steady_timer>(conn->executor(), arrived + settings_.startPause);
        // The timer expires at an absolute time counted from arrival, so queueing time counts
        // toward the pause: with a pause of 500 ms and creation 200 ms after arrival, it waits 300
        // ms. The handler holds the timer so that it lives until it fires.
        timer->async_wait([this, conn, timer, token](beast::error_code ec) {
            if (ec) return;
            net::post(workers_, [this, conn, token] { startSession(conn, token); });
        });
    });
}

// The session may have ended between creation and the end of the pause, for example by reload or
// sweep. That case, or an entry whose session was cleared, is answered with 404 "session ended".
void ServerCore::startSession(const std::shared_ptr<Connection>& conn, const std::string& token) {
    auto entry = table_.find(token);
    if (!entry) return conn->post(sessionEnded());
    std::string state;
    std::string failure;
    {
        std::lock_guard lock(entry->mutex);
        if (!entry->session) return conn->post(sessionEnded());
        try {
            state = withToken(entry->session->start(), token);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    // A failed start is logged under the public id rather than the token, the session is ended,
    // and the phone gets only a generic 500.
    if (!failure.empty()) {
        logLine("session " + entry->publicId + ": start failed: " + failure);
        table_.end(token, "start failed");
        return conn->post(errorResponse(http::status::internal_server_error, "internal error"));
    }
    // Touching marks the session as used, which restarts its idle time.
    table_.touch(*entry);
    conn->post(jsonResponse(http::status::ok, std::move(state)));
}

void ServerCore::event(const std::shared_ptr<Connection>& conn, const std::string& body) {
    auto request = parseObject(body);
    if (!request) return conn->send(errorResponse(http::status::bad_request, "malformed request"));
    // An unknown token is answered at once on the strand, without taking a worker.
    auto token = request->find("token");
    if (token == request->end() || !token->is_string())
        return conn->send(errorResponse(http::status::bad_request, "missing token"));
    auto entry = table_.find(token->get_ref<const std::string&>());
    if (!entry) return conn->send(sessionEnded());
    net::post(workers_, [this, conn, entry, request = std::move(*request)] {
        conn->post(runEvent(*entry, request));
    });
}

// The Touch guard is declared after the lock, so it is destroyed first. It touches the session on
// every exit, including exceptions, while the lock is still held.
Response ServerCore::runEvent(SessionEntry& entry, const nlohmann::json& request) {
    std::lock_guard lock(entry.mutex);  // one request of a session at a time
    if (!entry.session) return sessionEnded();
    struct Touch {
        SessionTable& table;
        SessionEntry& entry;
        ~Touch() { table.touch(entry); }
    } touch{table_, entry};
    try {
        return jsonResponse(http::status::ok, entry.session->handle(request));
    } catch (const BadRequest& e) {
        // A status outside 400 to 599 becomes 400, so a BadRequest built with 302 still answers
        // 400. The exception's text goes to the phone.
        int status = e.status() >= 400 && e.status() <= 599 ? e.status() : 400;
        return errorResponse(static_cast<http::status>(status), e.what());
    } catch (const std::exception& e) {
        // Other exceptions are logged, and the phone sees only "internal error".
        logLine("session " + entry.publicId + ": request failed: " + e.what());
        return errorResponse(http::status::internal_server_error, "internal error");
    }
}

void ServerCore::picture(const std::shared_ptr<Connection>& conn, std::string_view rest) {
    auto slash = rest.find('/');
    // Exactly one slash with text on both sides: "ab/k" passes, while "/k", "ab/", "ab" and
    // "a/b/c" get 404.
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == rest.size() ||
        rest.find('/', slash + 1) != std::string_view::npos)
        return conn->send(errorResponse(http::status::not_found, "not found"));
    // Looked up by the session's public id, not by its token.
    auto entry = table_.findByPublicId(rest.substr(0, slash));
    if (!entry) return conn->send(errorResponse(http::status::not_found, "not found"));
    net::post(workers_, [conn, entry, key = std::string(rest.substr(slash + 1))] {
        // The session's lock is held only while the picture is fetched. An ended session gives an
        // empty result of the same type, which becomes a 404.
        auto picture = [&] {
            std::lock_guard lock(entry->mutex);
            return entry->session ? entry->session->picture(key)
                                  : decltype(entry->session->picture(key)){};
        }();
        if (!picture) return conn->post(errorResponse(http::status::not_found, "not found"));
        Response res{http::status::ok, 11};
        res.set(http::field::content_type, picture->contentType);
        // The phone may keep a picture for a day without asking again.
        res.set(http::field::cache_control, "private, max-age=86400, immutable");
        res.body() = std::move(picture->bytes);
        conn->post(std::move(res));
    });
}

// cleanPath refusing the target gives 400, and an empty path serves index.html.
void ServerCore::staticFile(const std::shared_ptr<Connection>& conn, std::string_view target) {
    std::optional<std::string> path = StaticFiles::cleanPath(target);
    if (!path) return conn->send(errorResponse(http::status::bad_request, "bad path"));
    const StaticFile* file = files_.find(path->empty() ? "index.html" : *path);
    if (!file) return conn->send(errorResponse(http::status::not_found, "not found"));
    FileResponse res{http::status::ok, 11};
    res.set(http::field::content_type, file->contentType);
    // Pages get the content security policy and are never cached. Other files may be cached
    // publicly for five minutes.
    if (file->page) {
        res.set("Content-Security-Policy", bsv(kPagePolicy));
        res.set(http::field::cache_control, "no-store");
    } else {
        res.set(http::field::cache_control, "public, max-age=300");
    }
    res.body() = {file->bytes.data(), file->bytes.size()};  // files_ outlives every connection
    conn->send(std::move(res));
}

}  // namespace detail

// Binding happens here, so port() already holds the real port before run.
HttpServer::HttpServer(ServerSettings settings, SessionFactory factory)
    : core_(std::make_unique<detail::ServerCore>(std::move(settings), std::move(factory))) {}

HttpServer::~HttpServer() = default;

void HttpServer::run() { core_->run(nullptr); }

// SIGINT or SIGTERM calls stop, and run then shuts down and returns.
void HttpServer::runUntilSignal() {
    boost::asio::signal_set signals(core_->io(), SIGINT, SIGTERM);
    core_->run(&signals);
}

void HttpServer::stop() { core_->stop(); }

unsigned short HttpServer::port() const { return core_->port(); }

std::size_t HttpServer::sessionCount() const { return core_->sessionCount(); }

}  // namespace ui
