/*
 * Runs a real ui::HttpServer on a local port in a background thread and talks to it over HTTP with
 * Boost.Beast clients. Each Phone holds one keep-alive connection. The fixture writes static files
 * into a fresh temporary folder and captures log lines in a vector. It builds each session as a
 * PhoneSession that reports through a shared Probe: its title, how often it was destroyed or asked
 * about idling, and the picture URL it published. The tests cover opening and its pause, event
 * routing, reloads, pictures, static files and headers, refused requests, log contents, the idle
 * sweep, stopping, a busy port and path cleaning.
 */
#include "ui/http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ui/log.h"
#include "ui/random_token.h"
#include "ui/static_files.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The first part is built with an explicit length of 8, so the string holds exactly those bytes
// before the appended text.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// What the test can see of one phone's session from outside.
struct Probe {
    std::string title;
    // The counters are atomic because server threads update them while the test thread reads them.
    // pictureUrl is guarded by mutex instead.
    std::atomic<int> destroyed{0};
    std::atomic<int> idleCalls{0};
    std::atomic<int> extendMs{0};
    std::mutex mutex;
    std::string pictureUrl;
};

class PhoneSession : public ui::Session {
  public:
    explicit PhoneSession(std::shared_ptr<Probe> probe) : Session(probe->title), probe_(probe) {}
    ~PhoneSession() override { ++probe_->destroyed; }
    // Called by the server's sweep once the session has been idle. The returned time is the
    // extension it asks for, and 0 lets it go, which the sweep test relies on.
    std::chrono::milliseconds onIdleTimeout() override {
        ++probe_->idleCalls;
        return std::chrono::milliseconds(probe_->extendMs.load());
    }

  protected:
    // Publishes the picture while starting, so the probe holds a URL whose second segment the log
    // test reads as the session's public id.
    void onStart() override {
        std::string url = publishPicture(kPng);
        std::lock_guard lock(probe_->mutex);
        probe_->pictureUrl = url;
    }

  private:
    std::shared_ptr<Probe> probe_;
};

struct Reply {
    int status = 0;
    std::string body;
    http::fields headers;
    // Parses without throwing. A body that is not JSON gives a discarded value, and contains
    // returns false on it.
    json parsed() const { return json::parse(body, nullptr, false); }
    std::string header(http::field f) const { return std::string(headers[f]); }
};

// A phone: one keep-alive connection to the server.
class Phone {
  public:
    explicit Phone(unsigned short port) : socket_(io_) {
        socket_.connect({net::ip::make_address("127.0.0.1"), port});
    }

    Reply send(http::verb verb, const std::string& target, const std::string& body = {},
               const std::string& extraHeader = {}) {
        // Version 11 means HTTP/1.1, which keeps the connection alive between requests.
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, "127.0.0.1");
        if (!body.empty()) req.set(http::field::content_type, "application/json");
        // A non-empty extraHeader goes out as one large header, used to reach the server's header
        // size limit.
        if (!extraHeader.empty()) req.set("X-Padding", extraHeader);
        req.body() = body;
        req.prepare_payload();
        http::write(socket_, req);
        http::response_parser<http::string_body> parser;
        // A 16 MiB read limit, well above any body these tests expect.
        parser.body_limit(16 << 20);
        http::read(socket_, buffer_, parser);
        auto res = parser.release();
        Reply reply{static_cast<int>(res.result_int()), res.body(), {}};
        // Copies the headers into the reply's own fields, since the parsed response is dropped
        // when this call returns.
        for (const auto& f : res) reply.headers.set(f.name_string(), f.value());
        return reply;
    }
    Reply post(const std::string& target, const json& body) {
        return send(http::verb::post, target, body.dump());
    }
    Reply get(const std::string& target) { return send(http::verb::get, target); }

    // True when the server closed the connection within two seconds.
    bool closedByServer() {
        // Two seconds, given as seconds and microseconds. SO_RCVTIMEO makes recv give up with an
        // error after that time.
        timeval wait{2, 0};
        int fd = socket_.native_handle();
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char c;
        ssize_t n = ::recv(fd, &c, 1, 0);  // asio's own read would wait past the time-out
        // 0 means an orderly close and ECONNRESET means a reset. A time-out or a received byte
        // counts as still open.
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

  private:
    net::io_context io_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
};

class HttpServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The previous sink is kept and restored in TearDown, so captured lines do not carry over
        // into other tests.
        previousSink_ = ui::setLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(line);
        });
        // A random suffix keeps repeated or parallel runs from sharing a folder.
        dir_ = fs::temp_directory_path() / ("http-server-test-" + ui::randomHex(6));
        write("client/index.html", "<!doctype html><title>loja</title>");
        write("client/app.js", "start();");
        // The dot file and a second app.js under extra let tests check that hidden names are
        // refused and that the first root wins.
        write("client/.secret.js", "hidden");
        write("extra/app.js", "the first folder wins");
        write("extra/loading/wait.gif", "GIF89a");
        write("a.css", "body{}");
        write("b.css", "p{}");
        // Port 0 lets the system pick a free port, which port() reads back.
        settings_.port = 0;
        settings_.listenAddress = "127.0.0.1";
        settings_.startPause = kPause;
        settings_.ioThreads = 2;
        settings_.workerThreads = 4;
        settings_.staticRoots = {dir_ / "client", dir_ / "extra"};
        settings_.styleSheets = {dir_ / "a.css", dir_ / "b.css"};
        settings_.title = "test server";
    }

    void TearDown() override {
        stopServer();
        ui::setLogSink(std::move(previousSink_));
        fs::remove_all(dir_);
    }

    void startServer() {
        // The factory runs for each new session. probes_ grows under the mutex, so titles Loja 1,
        // Loja 2 follow the order of opening, and nextExtendMs_ is read at that moment.
        server_ = std::make_unique<ui::HttpServer>(settings_, [this] {
            auto probe = std::make_shared<Probe>();
            std::lock_guard lock(probesMutex_);
            probe->title = "Loja " + std::to_string(probes_.size() + 1);
            probe->extendMs = nextExtendMs_;
            probes_.push_back(probe);
            return std::make_unique<PhoneSession>(probe);
        });
        // run blocks until stop, so it gets its own thread.
        thread_ = std::thread([this] { server_->run(); });
    }

    // Does nothing without a server. thread_ is joined only if still joinable, since a test may
    // have joined it already.
    void stopServer() {
        if (!server_) return;
        server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }

    std::shared_ptr<Probe> probe(std::size_t i) {
        std::lock_guard lock(probesMutex_);
        return probes_.at(i);
    }

    // Opens a session; returns its token.
    std::string open(const json& body = json::object()) {
        // A temporary Phone, so its connection closes when this statement ends.
        Reply r = Phone(server_->port()).post("/api/session", body);
        EXPECT_EQ(r.status, 200) << r.body;
        // Gives an empty string when the answer has no token.
        return r.parsed().value("token", "");
    }

    std::vector<std::string> logLines() {
        std::lock_guard lock(logMutex_);
        return log_;
    }
    bool logged(const std::string& text) {
        for (const auto& line : logLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative) << text;
    }

    // How long the server holds a new session's answer before sending it.
    static constexpr std::chrono::milliseconds kPause{200};
    ui::ServerSettings settings_;
    std::unique_ptr<ui::HttpServer> server_;
    std::thread thread_;
    std::mutex probesMutex_;
    std::vector<std::shared_ptr<Probe>> probes_;
    int nextExtendMs_ = 0;
    fs::path dir_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
    ui::LogSink previousSink_;
};

TEST_F(HttpServerTest, SessionAnswersAfterItsPauseWithAFreshToken) {
    startServer();
    auto began = Clock::now();
    Reply r = Phone(server_->port()).post("/api/session", json::object());
    auto took = Clock::now() - began;
    ASSERT_EQ(r.status, 200) << r.body;
    // The answer cannot arrive before the start pause has passed.
    EXPECT_GE(took, kPause);
    json state = r.parsed();
    // A token is 32 lowercase hex characters.
    EXPECT_TRUE(std::regex_match(state.value("token", ""), std::regex("[0-9a-f]{32}"))) << r.body;
    EXPECT_EQ(state.value("title", ""), "Loja 1");
    EXPECT_EQ(r.header(http::field::content_type), "application/json; charset=utf-8");
    EXPECT_EQ(server_->sessionCount(), 1u);
}

TEST_F(HttpServerTest, FiftyPhonesOpeningAtOnceAreAllAnsweredAfterOnePause) {
    settings_.workerThreads = 2;  // a pause that held a thread would take 50 × 200 ms / 2
    startServer();
    constexpr int kPhones = 50;
    std::vector<std::thread> phones;
    std::vector<Clock::duration> took(kPhones);
    std::vector<std::string> tokens(kPhones);
    auto began = Clock::now();
    // Each thread opens its own connection and measures from the common start.
    for (int i = 0; i < kPhones; ++i)
        phones.emplace_back([&, i] {
            Reply r = Phone(server_->port()).post("/api/session", json::object());
            took[i] = Clock::now() - began;
            if (r.status == 200) tokens[i] = r.parsed().value("token", "");
        });
    for (auto& t : phones) t.join();
    auto slowest = *std::max_element(took.begin(), took.end());
    auto fastest = *std::min_element(took.begin(), took.end());
    std::cout << "[ measured ] " << kPhones << " simultaneous opens: first answer after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(fastest).count()
              << " ms, last after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms\n";
    EXPECT_GE(fastest, kPause);
    EXPECT_LT(slowest, kPause + 2000ms);  // held threads would need 5 s; a busy CI box is slow
    // Fifty distinct, non-empty tokens mean every open got 200 and its own session.
    EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), size_t{kPhones});
    EXPECT_EQ(tokens.end(), std::find(tokens.begin(), tokens.end(), ""));
    EXPECT_EQ(server_->sessionCount(), size_t{kPhones});
}

TEST_F(HttpServerTest, EventReachesItsOwnSessionAndTheAnswerComesBack) {
    startServer();
    std::string first = open(), second = open();
    Phone phone(server_->port());  // one keep-alive connection for both sessions' requests
    struct Case {
        const std::string& token;
        int seq;
        int status;
        const char* title;
    };
    const Case cases[] = {
        {first, 1, 200, "Loja 1"},
        {second, 1, 200, "Loja 2"},
        {first, 2, 200, "Loja 1"},
        {second, 0, 409, nullptr},  // the session's own refusal keeps its status
    };
    for (const auto& c : cases) {
        // resync makes each event answer with the whole state. seq follows each session's own
        // count, so second's 0 after its 1 is refused with 409.
        Reply r = phone.post("/api/event", {{"token", c.token}, {"seq", c.seq}, {"resync", true}});
        ASSERT_EQ(r.status, c.status) << r.body;
        json answer = r.parsed();
        if (c.title) {
            EXPECT_EQ(answer.value("title", ""), c.title);
            EXPECT_EQ(answer.value("seq", 0), c.seq);
            // Event answers leave out the token.
            EXPECT_FALSE(answer.contains("token"));
        } else {
            EXPECT_EQ(answer.value("error", ""), "request out of order");
        }
    }
}

TEST_F(HttpServerTest, ReloadEndsThePreviousSessionAtOnce) {
    startServer();
    std::string old = open();
    // previous names the old token, and that session is destroyed before this open returns.
    std::string fresh = open({{"previous", old}});
    EXPECT_EQ(probe(0)->destroyed, 1);
    EXPECT_EQ(probe(1)->destroyed, 0);
    EXPECT_EQ(server_->sessionCount(), 1u);
    Phone phone(server_->port());
    Reply r = phone.post("/api/event", {{"token", old}, {"seq", 1}, {"resync", true}});
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.parsed(), json({{"error", "session ended"}}));
    EXPECT_EQ(phone.post("/api/event", {{"token", fresh}, {"seq", 1}, {"resync", true}}).status,
              200);
}

TEST_F(HttpServerTest, PictureIsServedByPublicIdWithCachingAndOnlyForItsKey) {
    startServer();
    open();
    std::string url;
    {
        std::lock_guard lock(probe(0)->mutex);
        url = probe(0)->pictureUrl;
    }
    ASSERT_TRUE(url.starts_with("/pictures/")) << url;
    Phone phone(server_->port());
    Reply r = phone.get(url);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kPng);
    EXPECT_EQ(r.header(http::field::content_type), "image/png");
    EXPECT_EQ(r.header(http::field::cache_control), "private, max-age=86400, immutable");
    // Changing the key or the public id segment gives 404.
    EXPECT_EQ(phone.get(url + "0").status, 404);
    EXPECT_EQ(phone.get("/pictures/0123456789abcdef/" + url.substr(url.rfind('/') + 1)).status,
              404);
}

TEST_F(HttpServerTest, StaticFilesComeFromMemoryWithThePageHeaders) {
    startServer();
    fs::remove_all(dir_);  // read once at start: nothing is read from disk afterwards
    Phone phone(server_->port());

    Reply page = phone.get("/");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<!doctype html><title>loja</title>");
    EXPECT_EQ(page.header(http::field::content_type), "text/html; charset=utf-8");
    EXPECT_EQ(std::string(page.headers["Content-Security-Policy"]),
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
              "object-src 'none'; base-uri 'none'; frame-ancestors 'none'");
    EXPECT_EQ(page.header(http::field::cache_control), "no-store");
    EXPECT_EQ(std::string(page.headers["X-Content-Type-Options"]), "nosniff");

    struct Case {
        const char* target;
        const char* body;
        const char* type;
    };
    // app.js comes from client, not extra. app.css joins a.css and b.css in order, each followed
    // by a newline. wait.gif exists only under extra.
    const Case cases[] = {
        {"/app.js?v=3", "start();", "text/javascript; charset=utf-8"},
        {"/app.css", "body{}\np{}\n", "text/css; charset=utf-8"},
        {"/loading/wait.gif", "GIF89a", "image/gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Reply r = phone.get(c.target);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.header(http::field::content_type), c.type);
        EXPECT_EQ(r.header(http::field::cache_control), "public, max-age=300");
    }
}

TEST_F(HttpServerTest, BadRequestsAreRefusedAndTheServerGoesOn) {
    // A 4096-byte limit makes the 100000-byte body in the cases exceed it.
    settings_.maxBodyBytes = 4096;
    startServer();
    struct Case {
        const char* name;
        http::verb verb;
        std::string target;
        std::string body;
        int status;
        std::string padding = {};
    };
    // A random token that names no session; no answer may echo it back.
    const std::string fakeToken = ui::randomToken();
    const Case cases[] = {
        {"malformed JSON", http::verb::post, "/api/event", "{\"token\": ", 400},
        {"JSON that is not an object", http::verb::post, "/api/event", "[1,2]", 400},
        {"no token", http::verb::post, "/api/event", "{\"seq\":1}", 400},
        {"unknown token", http::verb::post, "/api/event",
         json{{"token", fakeToken}, {"seq", 1}}.dump(), 404},
        {"malformed reload", http::verb::post, "/api/session", "{\"previous\": 7}", 400},
        {"huge body", http::verb::post, "/api/event", std::string(100000, ' ') + "{}", 413},
        {"huge headers", http::verb::get, "/", "", 431, std::string(40000, 'x')},
        {"GET on the API", http::verb::get, "/api/event", "", 405},
        {"POST to the page", http::verb::post, "/", "{}", 405},
        {"unknown API", http::verb::post, "/api/other", "{}", 404},
        {"missing file", http::verb::get, "/nothing.js", "", 404},
        {"hidden file", http::verb::get, "/.secret.js", "", 400},
        {"climbing out", http::verb::get, "/../etc/passwd", "", 400},
        {"climbing out, escaped", http::verb::get, "/%2e%2e/etc/passwd", "", 400},
        {"backslash", http::verb::get, "/..%5c..%5cwin.ini", "", 400},
        {"NUL", http::verb::get, "/app.js%00.png", "", 400},
        {"broken escape", http::verb::get, "/app%zz.js", "", 400},
        {"unknown picture", http::verb::get, "/pictures/nobody/key", "", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a new connection, and a fresh GET of app.js afterwards shows the server
        // still answers.
        Reply r = Phone(server_->port()).send(c.verb, c.target, c.body, c.padding);
        EXPECT_EQ(r.status, c.status) << r.body;
        // Every refusal is a JSON object with an error field.
        EXPECT_TRUE(r.parsed().contains("error")) << r.body;
        EXPECT_EQ(r.body.find(fakeToken), std::string::npos);
        EXPECT_EQ(Phone(server_->port()).get("/app.js").status, 200);
    }
}

TEST_F(HttpServerTest, LogNamesSessionsByPublicIdAndNeverByToken) {
    startServer();
    std::string first = open();
    // A resync event for the first session, then a reload that ends it.
    Phone(server_->port()).post("/api/event", {{"token", first}, {"seq", 1}, {"resync", true}});
    std::string second = open({{"previous", first}});
    // seq 9 is out of order, so this event is refused, and it still must not put the token in the
    // log.
    Phone(server_->port()).post("/api/event", {{"token", second}, {"seq", 9}, {"password", "x"}});
    stopServer();

    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find(first), std::string::npos) << line;
        EXPECT_EQ(line.find(second), std::string::npos) << line;
    }
    const std::string url = probe(0)->pictureUrl;
    // pictureUrl has the form /pictures/<id>/<key>, so the id starts after the 10-character prefix
    // and runs to the next slash.
    const std::string firstId = url.substr(10, url.find('/', 10) - 10);
    EXPECT_TRUE(logged("session " + firstId + " opened"));
    EXPECT_TRUE(logged("session " + firstId + " ended (reload"));
    EXPECT_TRUE(logged("ended (shutdown"));
}

TEST_F(HttpServerTest, SweepAsksIdleSessionsAndEndsThemAtMaxIdle) {
    // A session counts as idle after 100 ms and is ended at 600 ms, however often it asks for more
    // time.
    settings_.idleTimeout = 100ms;
    settings_.maxIdle = 600ms;
    settings_.startPause = 0ms;
    nextExtendMs_ = 0;
    startServer();
    open();  // lets go when asked
    nextExtendMs_ = 100;
    open();  // always asks for more, until maxIdle
    auto began = Clock::now();
    while (probe(0)->destroyed == 0 && Clock::now() - began < 3s) std::this_thread::sleep_for(10ms);
    // The first session returned 0 at its first sweep call and was ended right then.
    EXPECT_EQ(probe(0)->idleCalls, 1);
    EXPECT_EQ(probe(0)->destroyed, 1);
    EXPECT_EQ(probe(1)->destroyed, 0);
    while (probe(1)->destroyed == 0 && Clock::now() - began < 3s) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(probe(1)->destroyed, 1);
    // The second asked for 100 ms more at least twice before maxIdle ended it, at least about 500
    // ms after began.
    EXPECT_GE(probe(1)->idleCalls, 2);
    EXPECT_GE(Clock::now() - began, 500ms);
    EXPECT_EQ(server_->sessionCount(), 0u);
}

TEST_F(HttpServerTest, StopEndsEverySessionAndClosesEveryConnection) {
    startServer();
    open();
    open();
    Phone idle(server_->port());
    ASSERT_EQ(idle.get("/app.js").status, 200);
    server_->stop();
    thread_.join();  // run() has returned; the server object still exists
    EXPECT_EQ(server_->sessionCount(), 0u);
    EXPECT_EQ(probe(0)->destroyed, 1);
    EXPECT_EQ(probe(1)->destroyed, 1);
    // The idle keep-alive connection was closed by the server, not left open.
    EXPECT_TRUE(idle.closedByServer());
}

TEST_F(HttpServerTest, BusyPortIsReportedClearly) {
    startServer();
    settings_.port = server_->port();
    try {
        // The factory returns an empty pointer, and the constructor is expected to throw while
        // binding.
        ui::HttpServer second(settings_, [] { return std::unique_ptr<ui::Session>(); });
        FAIL() << "a second server bound the same port";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "port " + std::to_string(settings_.port) + " is in use");
    }
}

TEST(StaticPath, CleanPathDecodesAndRefusesWhatLeavesTheFolders) {
    struct Case {
        const char* target;
        std::optional<std::string> path;
    };
    // Query strings are dropped, escapes are decoded and the leading slash is removed. Dot
    // segments, hidden names, empty segments, backslashes, NUL, broken escapes and targets without
    // a leading slash give nullopt.
    const Case cases[] = {
        {"/", ""},
        {"/app.js?v=2", "app.js"},
        {"/loading/wait.gif", "loading/wait.gif"},
        {"/%61pp.js", "app.js"},
        {"/../x", std::nullopt},
        {"/a/%2E%2E/x", std::nullopt},
        {"/a/.git/config", std::nullopt},
        {"/a//b", std::nullopt},
        {"/a%5Cb", std::nullopt},
        {"/a%00b", std::nullopt},
        {"/a%2", std::nullopt},
        {"relative", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::StaticFiles::cleanPath(c.target), c.path) << c.target;
}

}  // namespace
