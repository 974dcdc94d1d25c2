// Plays many phones against the server on loopback: one keep-alive connection per phone, all
// on one thread, so that the driver takes as little as possible of the CPU it shares with the
// server. Prints "key value" lines; "report" turns a file of them into the report.
//
//   load_driver static --port P --conns N --seconds S --target PATH [--pid PID] --label L
//   load_driver events --port P --phones N --seconds S [--vars-seconds S2]
//                      [--paced-rate R --paced-seconds S3] [--pid PID] --label L
//   load_driver burst  --port P --phones N [--pid PID] --label L
//   load_driver report RESULTS_FILE

#include <sys/resource.h>
#include <unistd.h>

// clang-format off
// Before Asio: its awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using net::awaitable;
using net::use_awaitable;

namespace {

// ---------------------------------------------------------------------------------------------
// Figures

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Latency samples in milliseconds, stored as float. at() sorts `ms` in place, so after the first
// quantile call the samples are in ascending order, not arrival order. mean() does not depend on
// that order.
struct Samples {
    std::vector<float> ms;
    void add(Clock::duration d) { ms.push_back(static_cast<float>(seconds(d) * 1000.0)); }
    // Nearest rank.
    double at(double q) {
        // Nearest rank on the sorted samples. With 4 samples, q=0.50 gives rank ceil(2.0)=2, the
        // second smallest. q=0.99 gives ceil(3.96)=4, the largest. q=0 gives rank 0, which the
        // clamp raises to 1, the smallest. An empty set gives NaN, which the report prints as "-".
        if (ms.empty()) return NAN;
        // Each call sorts again, so putSamples' five quantile calls sort the same vector five
        // times.
        std::sort(ms.begin(), ms.end());
        std::size_t rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(ms.size())));
        return ms[std::clamp<std::size_t>(rank, 1, ms.size()) - 1];
    }
    // The float values are summed in a double; an empty set gives NaN rather than dividing by
    // zero.
    double mean() const {
        if (ms.empty()) return NAN;
        double sum = 0;
        for (float v : ms) sum += v;
        return sum / static_cast<double>(ms.size());
    }
};

// Prefix of every printed key. It is set from --label, and parse rejects an empty one, so every
// line reads "label.key value".
std::string label;

// One "label.key value" line per figure; %.6g keeps six significant digits. Each line is flushed
// at once, so the file or pipe reading stdout gets it without waiting for the process to end.
void put(const std::string& key, double value) {
    std::printf("%s.%s %.6g\n", label.c_str(), key.c_str(), value);
    std::fflush(stdout);
}

// The count is always printed, even when it is zero; the other figures only when there is data.
// min asks for q=0 (clamped to rank 1) and max for q=1.0 (rank n).
void putSamples(const std::string& key, Samples& s) {
    put(key + ".n", static_cast<double>(s.ms.size()));
    if (s.ms.empty()) return;
    put(key + ".min", s.at(0));
    put(key + ".p50", s.at(0.50));
    put(key + ".p99", s.at(0.99));
    put(key + ".max", s.at(1.0));
    put(key + ".mean", s.mean());
}

// Diagnostics go to stderr so they never mix with the key-value lines on stdout that reportMode
// reads back.
void note(const std::string& text) {
    std::cerr << "[driver " << label << "] " << text << std::endl;
}

// ---------------------------------------------------------------------------------------------
// The server process, through /proc

// utime + stime of every thread, in seconds.
double processCpu(int pid) {
    // Without a pid the figure is NaN, and putWindow's server figures become NaN too. The command
    // name in /proc/PID/stat sits in parentheses and may itself contain spaces or ')', so the text
    // is cut at the last ')'. Skipping ") " makes the first token field 3.
    if (pid <= 0) return NAN;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto paren = all.rfind(')');
    if (paren == std::string::npos) return NAN;
    std::istringstream rest(all.substr(paren + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {  // fields 14 and 15 are utime and stime
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    // utime and stime are counted in clock ticks; dividing by _SC_CLK_TCK gives seconds.
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Busy CPU seconds of the whole machine (every core), to see what else ran meanwhile.
double machineCpu() {
    // The first line of /proc/stat is the "cpu" total over all cores. Idle and iowait are left out
    // of the sum, so this is busy time since boot. Only differences between two readings are used,
    // in putWindow.
    std::ifstream in("/proc/stat");
    std::string cpu;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    return (user + nice + system + irq + softirq + steal) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The driver's own user plus system CPU. Seconds and microseconds are summed separately, then
// combined, so e.g. 1 s 600000 us + 0 s 500000 us gives 1 + 1.1 = 2.1 s.
double ownCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Kilobytes of one "Key:   123 kB" line of a /proc file.
double procKb(int pid, const std::string& file, const std::string& key) {
    // NaN without a pid, or when no line starts with the key. rfind(key + ":", 0) == 0 is a prefix
    // test. stod skips the spaces after the colon and stops at " kB", so "Rss:   123456 kB" gives
    // 123456. "Threads:  9" has no unit and parses the same way, which is how putMemory reads the
    // thread count.
    if (pid <= 0) return NAN;
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
    return NAN;
}

// Prints nothing without a pid. Rss and Pss come from smaps_rollup, VmRSS and the thread count
// from status.
void putMemory(int pid, const std::string& key) {
    if (pid <= 0) return;
    put(key + ".rss_kb", procKb(pid, "smaps_rollup", "Rss"));
    put(key + ".pss_kb", procKb(pid, "smaps_rollup", "Pss"));
    put(key + ".vmrss_kb", procKb(pid, "status", "VmRSS"));
    put(key + ".threads", procKb(pid, "status", "Threads"));
}

// ---------------------------------------------------------------------------------------------
// One phone: a keep-alive connection that sends one request at a time

std::string requestText(std::string_view method, std::string_view target, std::string_view body) {
    // Builds the raw HTTP/1.1 text once, so callers can resend the same string. There is no
    // Connection header, so HTTP/1.1's default keep-alive applies. Content-Length is added for any
    // body and for any POST, so an empty POST still sends "Content-Length: 0".
    std::string r;
    r.reserve(160 + body.size());
    r.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    if (!body.empty() || method == "POST") {
        r.append("Content-Type: application/json\r\nContent-Length: ");
        r.append(std::to_string(body.size())).append("\r\n");
    }
    r.append("\r\n").append(body);
    return r;
}

// `buffer` lives as long as the phone because a read may pull in bytes past the current answer.
// `seq` is raised by eventBody before each event, so the first event carries 1. `broken` is set
// only by Driver::fail; everyPhone then skips the phone in every later phase.
struct Phone {
    explicit Phone(net::io_context& io) : socket(io) {}
    tcp::socket socket;
    beast::flat_buffer buffer;
    std::string token;
    long seq = 0;
    bool broken = false;
    Clock::time_point sentAt;

    std::string body;  // of the last answer

    // One round trip; throws on a network error. Returns the status; the body goes to `body`.
    // (Plain values only across co_await: g++ 12 mishandles structured bindings there.)
    awaitable<unsigned> call(const std::string* request) {
        // Taken before the write, so a latency measured from sentAt includes sending as well as
        // waiting for the answer.
        sentAt = Clock::now();
        co_await net::async_write(socket, net::buffer(*request), use_awaitable);
        // A fresh parser for each answer. body_limit is 8 << 20 = 8388608 bytes; a larger body
        // makes async_read throw.
        http::response_parser<http::string_body> parser;
        parser.body_limit(8 << 20);
        co_await http::async_read(socket, buffer, parser, use_awaitable);
        // A non-200 status does not throw; each caller decides what a wrong status means.
        body = std::move(parser.get().body());
        co_return parser.get().result_int();
    }

    // The error_code overload keeps a second close from throwing. Closing also makes a pending
    // read or write on the socket fail, which is how the watchdog in everyPhone ends late phones.
    void close() {
        boost::system::error_code ec;
        socket.close(ec);
    }
};

// Waits for a number of coroutines, on the one thread.
struct Latch {
    // The timer serves as a wake-up signal. It is set a day ahead so it never fires by itself;
    // done() cancels it when the count reaches zero. A count of 0 makes wait() return at once.
    // Everything runs on one thread, so `left` needs no atomics.
    Latch(net::io_context& io, int n) : left(n), timer(io, Clock::now() + std::chrono::hours(24)) {}
    int left;
    net::steady_timer timer;
    void done() {
        // Cancelling ends the pending wait with operation_aborted, which redirect_error swallows.
        // wait() then checks `left` again.
        if (--left == 0) timer.cancel();
    }
    awaitable<void> wait() {
        while (left > 0) {
            boost::system::error_code ec;
            co_await timer.async_wait(net::redirect_error(use_awaitable, ec));
        }
    }
};

// Errors are ignored, and a time already past returns at once. Callers in loops need no special
// case for a late start.
awaitable<void> sleepUntil(Clock::time_point t) {
    net::steady_timer timer(co_await net::this_coro::executor, t);
    boost::system::error_code ec;
    co_await timer.async_wait(net::redirect_error(use_awaitable, ec));
}

using Step = std::function<awaitable<void>(Phone&, std::size_t)>;

// `io` is built with a concurrency hint of 1, so every phone, latch, watchdog and window coroutine
// shares one thread. `errors` counts every fail() call across all phases; `errorKinds` groups them
// by message.
struct Driver {
    net::io_context io{1};
    tcp::endpoint server;
    std::vector<std::unique_ptr<Phone>> phones;
    int pid = 0;
    long errors = 0;
    long dbClicks = 0;  // UnimButton1 answers after the one-per-phone round, in any window
    std::map<std::string, long> errorKinds;

    // Counts the error under its message, then takes the phone out of every later phase by marking
    // it broken and closing its socket.
    void fail(Phone& p, const std::string& what) {
        ++errors;
        ++errorKinds[what];
        p.broken = true;
        p.close();
    }

    // Runs `step` on every working phone at once; returns when all are done or when
    // `limit` has passed (then the late phones are cut off: every phase ends by itself).
    // (Arguments are named objects, never temporaries: g++ 12 destroys some temporaries of a
    // co_await expression twice.)
    awaitable<void> everyPhone(const Step& step, Clock::duration limit, const char* phaseName) {
        // Copied into a string that each spawned coroutine and the watchdog capture by value,
        // since they may run after the caller's argument is gone.
        std::string phase = phaseName;
        // The latch counts every phone, broken ones included, because those still call done()
        // straight away. It is shared because each coroutine and the watchdog hold it.
        auto latch = std::make_shared<Latch>(io, static_cast<int>(phones.size()));
        for (std::size_t i = 0; i < phones.size(); ++i) {
            // Each phone gets its own detached coroutine. Any exception from the step is caught
            // inside and recorded through fail() with the phase name, so one phone's network error
            // never stops the others.
            net::co_spawn(
                io,
                [this, step, latch, i, phase]() -> awaitable<void> {
                    Phone& p = *phones[i];
                    if (!p.broken) {
                        try {
                            co_await step(p, i);
                        } catch (const std::exception& e) {
                            fail(p, phase + ": " + e.what());
                        }
                    }
                    // Reached on success, on failure and for skipped phones alike, so the latch
                    // always reaches zero once every coroutine has ended.
                    latch->done();
                },
                net::detached);
        }
        // If the watchdog fires while phones are still running, it closes every socket. The
        // pending reads and writes then throw, those steps end through fail(), and the latch can
        // reach zero.
        auto watchdog = std::make_shared<net::steady_timer>(io, Clock::now() + limit);
        watchdog->async_wait([this, latch, phase](boost::system::error_code ec) {
            if (ec || latch->left <= 0) return;
            note(phase + ": time limit, cutting off " + std::to_string(latch->left) + " phones");
            for (auto& p : phones) p->close();
        });
        co_await latch->wait();
        watchdog->cancel();
    }

    // Creates n phones, then connects them all at once with a 15 s limit. One GET to `target` on
    // each proves the connection; any status other than 200 marks the phone broken.
    awaitable<void> connectAll(int n, const std::string& target) {
        for (int i = 0; i < n; ++i) phones.push_back(std::make_unique<Phone>(io));
        auto get = requestText("GET", target, "");
        Step step = [this, get](Phone& p, std::size_t) -> awaitable<void> {
            co_await p.socket.async_connect(server, use_awaitable);
            p.socket.set_option(tcp::no_delay(true));
            // One answer proves the server accepted the connection.
            unsigned status = co_await p.call(&get);
            if (status != 200) fail(p, "connect: GET status " + std::to_string(status));
        };
        co_await everyPhone(step, std::chrono::seconds(15), "connect");
        // Prints how many phones survived this phase, which can be fewer than --conns.
        put("connected", static_cast<double>(working()));
    }

    // Each working phone opens a session with POST /api/session and keeps the token for its later
    // events.
    awaitable<void> openSessions(Samples& latency) {
        auto post = requestText("POST", "/api/session", "{}");
        Step step = [this, post, &latency](Phone& p, std::size_t) -> awaitable<void> {
            unsigned status = co_await p.call(&post);
            // The latency is recorded before the status check, so failed answers are counted in it
            // as well.
            latency.add(Clock::now() - p.sentAt);
            // With exceptions turned off, bad JSON yields a discarded value. is_object() is then
            // false, and the phone fails with its status instead of throwing.
            auto json = nlohmann::json::parse(p.body, nullptr, false);
            if (status != 200 || !json.is_object() || !json.contains("token"))
                co_return fail(p, "session: status " + std::to_string(status));
            p.token = json["token"].get<std::string>();
        };
        co_await everyPhone(step, std::chrono::seconds(20), "session");
    }

    // Builds the event JSON by hand. The token, screen and control are inserted as given, without
    // escaping. `values` must already be JSON text, e.g. "{}". Each call raises the phone's seq,
    // so calling this without sending the request still uses up a number.
    std::string eventBody(Phone& p, std::string_view screen, std::string_view control,
                          std::string_view values) {
        std::string b;
        b.reserve(200);
        b.append(R"({"token":")").append(p.token).append(R"(","seq":)");
        b.append(std::to_string(++p.seq)).append(R"(,"screen":")").append(screen);
        b.append(R"(","control":")").append(control).append(R"(","event":"click","values":)");
        b.append(values).append("}");
        return requestText("POST", "/api/event", b);
    }

    // A login counts only if the answer is a 200 whose "stack" is a non-empty array ending in
    // "MainmForm". The event loops after it send their clicks to that screen. The limit is 60 s.
    awaitable<void> login(Samples& latency) {
        Step step = [this, &latency](Phone& p, std::size_t) -> awaitable<void> {
            auto req = eventBody(p, "UnimLoginForm1", "UnimButton1",
                                 R"({"edtIdentificacao":"DEMO","edtLoja":"001",)"
                                 R"("edtUsuario":"002","edtSenha":"carlos"})");
            unsigned status = co_await p.call(&req);
            latency.add(Clock::now() - p.sentAt);
            auto json = nlohmann::json::parse(p.body, nullptr, false);
            bool in = status == 200 && json.is_object() && json.contains("stack") &&
                      json["stack"].is_array() && !json["stack"].empty() &&
                      json["stack"].back() == "MainmForm";
            if (!in) fail(p, "login: status " + std::to_string(status));
        };
        co_await everyPhone(step, std::chrono::seconds(60), "login");
    }

    // Phones not marked broken.
    std::size_t working() const {
        return static_cast<std::size_t>(
            std::count_if(phones.begin(), phones.end(), [](auto& p) { return !p->broken; }));
    }

    // The total goes to stdout for the report; the breakdown by message goes only to stderr.
    void putErrors() {
        put("errors", static_cast<double>(errors));
        for (auto& [what, n] : errorKinds) note("error x" + std::to_string(n) + ": " + what);
    }

    // Server and driver CPU over a measured window.
    struct Window {
        Clock::time_point from, to;
        // The server readings start as NaN, so without a pid the server figures in putWindow come
        // out as NaN rather than zero.
        double serverCpu0 = NAN, serverCpu1 = NAN, ownCpu0 = 0, ownCpu1 = 0;
        double machine0 = 0, machine1 = 0;
        bool done = false;
    };
    // The readings are taken by a coroutine on the same thread as the load. When the loop is busy
    // they can be taken a little after `from` and `to`, while putWindow divides by the planned
    // span. The Window is shared so it stays alive until `done` is set, even if the caller returns
    // first.
    std::shared_ptr<Window> watch(Clock::time_point from, Clock::time_point to) {
        auto w = std::make_shared<Window>();
        w->from = from;
        w->to = to;
        net::co_spawn(
            io,
            [this, w]() -> awaitable<void> {
                co_await sleepUntil(w->from);
                w->serverCpu0 = processCpu(pid);
                w->ownCpu0 = ownCpu();
                w->machine0 = machineCpu();
                co_await sleepUntil(w->to);
                w->serverCpu1 = processCpu(pid);
                w->ownCpu1 = ownCpu();
                w->machine1 = machineCpu();
                w->done = true;
            },
            net::detached);
        return w;
    }
    // The loop may end before the window does (paced phones stop after their last click).
    awaitable<void> windowEnd(const Window& w) {
        // Polls: it sleeps until 5 ms past `to` (or past now, if that is later), then checks
        // `done` again.
        while (!w.done)
            co_await sleepUntil(std::max(w.to, Clock::now()) + std::chrono::milliseconds(5));
    }
    // Example: a 2 s window with 20000 counted answers while the server used 1.6 s of CPU. That
    // gives rate 10000, server_cpu_us 1.6 / 20000 * 1e6 = 80, and server_cores 0.8. With no
    // answers, the per-answer figures divide by zero.
    void putWindow(const std::string& key, Window& w, Samples& s) {
        double span = seconds(w.to - w.from);
        double n = static_cast<double>(s.ms.size());
        put(key + ".rate", n / span);
        putSamples(key, s);
        put(key + ".server_cpu_us", (w.serverCpu1 - w.serverCpu0) / n * 1e6);
        put(key + ".server_cores", (w.serverCpu1 - w.serverCpu0) / span);
        put(key + ".driver_cpu_us", (w.ownCpu1 - w.ownCpu0) / n * 1e6);
        put(key + ".driver_cores", (w.ownCpu1 - w.ownCpu0) / span);
        // Busy time of the whole machine minus the server's and the driver's own, clamped at zero
        // before it is printed.
        double others =
            (w.machine1 - w.machine0) - (w.serverCpu1 - w.serverCpu0) - (w.ownCpu1 - w.ownCpu0);
        put(key + ".other_cores", std::max(0.0, others / span));
    }

    // The completion handler only logs an exception that escaped `main`. io.run() returns once
    // `main`, every detached coroutine and every pending timer have finished.
    template <class F>
    void run(F&& main) {
        net::co_spawn(io, std::forward<F>(main), [](std::exception_ptr e) {
            if (!e) return;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                note(std::string("stopped: ") + x.what());
            }
        });
        io.run();
    }
};

// ---------------------------------------------------------------------------------------------
// Modes

struct Options {
    // `n` takes either --conns or --phones. `warmup` is the load time before each window opens. A
    // zero paced rate or zero paced or vars seconds turns that run off.
    int port = 0;
    int n = 0;
    double seconds = 10;
    double warmup = 1;
    double pacedRate = 0;
    double pacedSeconds = 0;
    double varsSeconds = 0;
    std::string target = "/images/logo-footer.svg";
    int pid = 0;
};

// Completed requests of a closed loop: each phone sends its next request as soon as it has
// the answer. Only answers that arrive inside the window count.
// cycle: 4 runs the whole menu cycle, 3 leaves out the database click.
awaitable<void> closedLoop(Driver& d, Driver::Window& w, Samples& all, Samples* dbOnly,
                           Samples* variablesOnly, bool events, const std::string& target,
                           std::size_t cycleLength = 4) {
    // Index 3, UnimButton1, is the click counted as a database click.
    static const char* const cycle[] = {"uBtnConsulta", "UnimButton3", "UnimButton4",
                                        "UnimButton1"};
    auto get = requestText("GET", target, "");
    // Captures `d`, `w` and the sample sets by reference. They live in the caller, which waits on
    // everyPhone until every phone is done.
    Step step = [&, get](Phone& p, std::size_t i) -> awaitable<void> {
        // Phones start at different places of the cycle: the database clicks spread out.
        for (std::size_t k = i; Clock::now() < w.to; ++k) {
            // Example: with cycleLength 4, phone 5 starts at k=5, UnimButton3. With cycleLength 3,
            // k % 3 never equals 3, so no database click is sent or counted.
            const char* control = cycle[k % cycleLength];
            // For static mode the same prebuilt GET text is sent every time.
            auto req = events ? d.eventBody(p, "MainmForm", control, "{}") : get;
            unsigned status = co_await p.call(&req);
            auto now = Clock::now();
            if (status != 200) co_return d.fail(p, "loop: status " + std::to_string(status));
            // Counted for every answered database click, inside the window or not; the memory
            // report divides by this total.
            if (events && k % cycleLength == 3) ++d.dbClicks;
            // Answers before `from` are warm-up. A request still in flight at `to` is answered
            // after it and dropped. The loop checks the time only before sending, so each phone
            // keeps sending until the window ends.
            if (now < w.from || now > w.to) continue;
            all.add(now - p.sentAt);
            if (events) {
                bool db = k % cycleLength == 3;
                Samples* kind = db ? dbOnly : variablesOnly;
                if (kind) kind->add(now - p.sentAt);
            }
        }
    };
    // The limit is the time left until the window ends plus 10 s of grace for answers still in
    // flight.
    co_await d.everyPhone(step, w.to - Clock::now() + std::chrono::seconds(10),
                          events ? "events" : "static");
}

// Each phone clicks at a fixed rate; latency counts from the moment the click was due, so a
// slow answer also delays (and is charged to) the phone's next clicks.
awaitable<void> pacedLoop(Driver& d, Driver::Window& w, Samples& all, double ratePerPhone) {
    static const char* const cycle[] = {"uBtnConsulta", "UnimButton3", "UnimButton4",
                                        "UnimButton1"};
    // The period of one phone; e.g. a rate of 2 per second gives 500 ms.
    auto every = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / ratePerPhone));
    auto start = Clock::now();
    Step step = [&, every, start](Phone& p, std::size_t i) -> awaitable<void> {
        // Start times are spread over one period. With 1000 phones and a 1 s period, phone 250 is
        // first due 250 ms after start. Each next due time adds a fixed period. After a late
        // answer the following sleepUntil returns at once, and that backlog shows in the latency.
        auto due = start + every * static_cast<long>(i) / static_cast<long>(d.phones.size());
        for (std::size_t k = i; due < w.to; ++k, due += every) {
            co_await sleepUntil(due);
            auto req = d.eventBody(p, "MainmForm", cycle[k % 4], "{}");
            unsigned status = co_await p.call(&req);
            auto now = Clock::now();
            if (status != 200) co_return d.fail(p, "paced: status " + std::to_string(status));
            if (k % 4 == 3) ++d.dbClicks;
            // Measured from the due time, not from sentAt. Clicks due before `from` are warm-up
            // and are not counted.
            if (due >= w.from && due <= w.to) all.add(now - due);
        }
    };
    co_await d.everyPhone(step, w.to - Clock::now() + std::chrono::seconds(10), "paced");
}

// Turns fractional seconds from the options into the clock's own duration.
Clock::duration secs(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Connect, then a closed loop of GETs to `target` on every phone, reported under "noop". Always
// returns 0; failures show up in the printed counts.
int staticMode(Driver& d, const Options& o) {
    d.run([&]() -> awaitable<void> {
        co_await d.connectAll(o.n, o.target);
        // closedLoop starts at once, so the first `warmup` seconds carry load without being
        // counted.
        auto from = Clock::now() + secs(o.warmup);
        auto w = d.watch(from, from + secs(o.seconds));
        Samples s;
        co_await closedLoop(d, *w, s, nullptr, nullptr, false, o.target);
        co_await d.windowEnd(*w);
        d.putWindow("noop", *w, s);
        d.putErrors();
        for (auto& p : d.phones) p->close();
    });
    return 0;
}

// Lets the server's allocator and its threads come to rest before a memory reading.
awaitable<void> settle() { co_await sleepUntil(Clock::now() + std::chrono::milliseconds(700)); }

// The phases must run in this order: sessions need connections, login needs a token, and the menu
// clicks need the MainmForm screen that login reaches. A memory reading after each phase,
// following settle(), shows what that phase added.
int eventsMode(Driver& d, const Options& o) {
    d.run([&]() -> awaitable<void> {
        putMemory(d.pid, "mem_start");
        co_await d.connectAll(o.n, o.target);
        co_await settle();
        putMemory(d.pid, "mem_connected");

        Samples open;
        co_await d.openSessions(open);
        putSamples("open", open);
        put("sessions", static_cast<double>(d.working()));
        co_await settle();
        putMemory(d.pid, "mem_opened");

        Samples login;
        auto loginStart = Clock::now();
        co_await d.login(login);
        put("login.all_s", seconds(Clock::now() - loginStart));
        putSamples("login", login);
        put("logged_in", static_cast<double>(d.working()));
        co_await settle();
        putMemory(d.pid, "mem_logged_in");

        // One client list per phone: what a session holds once it has used the database.
        Step clients = [&d](Phone& p, std::size_t) -> awaitable<void> {
            auto req = d.eventBody(p, "MainmForm", "UnimButton1", "{}");
            unsigned status = co_await p.call(&req);
            if (status != 200) d.fail(p, "clients: status " + std::to_string(status));
        };
        co_await d.everyPhone(clients, std::chrono::seconds(60), "clients");
        co_await settle();
        putMemory(d.pid, "mem_clients");

        // The measured window opens after a warm-up, as in static mode.
        auto from = Clock::now() + secs(o.warmup);
        auto w = d.watch(from, from + secs(o.seconds));
        Samples all, dbOnly, variablesOnly;
        co_await closedLoop(d, *w, all, &dbOnly, &variablesOnly, true, o.target);
        co_await d.windowEnd(*w);
        d.putWindow("events", *w, all);
        put("db_clicks", static_cast<double>(d.dbClicks));
        putSamples("events_db", dbOnly);
        putSamples("events_vars", variablesOnly);

        if (o.varsSeconds > 0) {
            // The event path without the database: what the framework itself costs.
            auto varsFrom = Clock::now() + secs(o.warmup);
            auto vw = d.watch(varsFrom, varsFrom + secs(o.varsSeconds));
            Samples vars;
            // A cycle length of 3 leaves UnimButton1 out, so this window has no database clicks.
            co_await closedLoop(d, *vw, vars, nullptr, nullptr, true, o.target, 3);
            co_await d.windowEnd(*vw);
            d.putWindow("vars_only", *vw, vars);
        }

        if (o.pacedRate > 0 && o.pacedSeconds > 0) {
            auto pacedFrom = Clock::now() + secs(o.warmup);
            auto pw = d.watch(pacedFrom, pacedFrom + secs(o.pacedSeconds));
            Samples paced;
            co_await pacedLoop(d, *pw, paced, o.pacedRate);
            co_await d.windowEnd(*pw);
            d.putWindow("paced", *pw, paced);
            // The offered load, e.g. a rate of 1 per phone times 1000 phones gives 1000 events/s.
            put("paced.offered", o.pacedRate * static_cast<double>(o.n));
        }
        co_await settle();
        putMemory(d.pid, "mem_end");
        put("db_clicks_all", static_cast<double>(d.dbClicks));
        d.putErrors();
        for (auto& p : d.phones) p->close();
    });
    return 0;
}

// Every phone sends POST /api/session at the same moment. Each answer is measured both from that
// phone's own send and from the first send. `inside` counts answers that took between 2000 and
// 2300 ms from the phone's own send.
int burstMode(Driver& d, const Options& o) {
    d.run([&]() -> awaitable<void> {
        co_await d.connectAll(o.n, o.target);
        co_await settle();
        putMemory(d.pid, "mem_connected");
        Samples answer, fromFirst;
        auto post = requestText("POST", "/api/session", "{}");
        auto first = Clock::now();
        Clock::time_point lastSent = first;
        // Captures the samples and `lastSent` by reference; they outlive the phase because
        // everyPhone is awaited below.
        Step step = [&, post](Phone& p, std::size_t) -> awaitable<void> {
            unsigned status = co_await p.call(&post);
            auto now = Clock::now();
            // Updated after the answer but from the time the request was sent. After all phones
            // finish, lastSent - first is how long the one thread took to issue every write.
            lastSent = std::max(lastSent, p.sentAt);
            // A substring check for "token" rather than a JSON parse; an error is recorded for a
            // non-200 status as well as for a missing token.
            if (status != 200 || p.body.find("\"token\"") == std::string::npos)
                co_return d.fail(p, "burst: status " + std::to_string(status));
            answer.add(now - p.sentAt);
            fromFirst.add(now - first);
        };
        co_await d.everyPhone(step, std::chrono::seconds(20), "burst");
        put("send_spread_ms", seconds(lastSent - first) * 1000.0);
        putSamples("first_page", answer);
        putSamples("first_page_from_first_send", fromFirst);
        long inside = std::count_if(answer.ms.begin(), answer.ms.end(),
                                    [](float v) { return v >= 2000.0f && v <= 2300.0f; });
        put("first_page.inside", static_cast<double>(inside));
        co_await settle();
        putMemory(d.pid, "mem_opened");
        d.putErrors();
        for (auto& p : d.phones) p->close();
    });
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The report

struct Results {
    // Figures keyed by "label.key". get() gives NaN for a missing key, so fmt prints "-" and the
    // verdicts become n/a.
    std::map<std::string, double> v;
    double get(const std::string& k) const {
        auto it = v.find(k);
        return it == v.end() ? NAN : it->second;
    }
    bool has(const std::string& k) const { return v.count(k) > 0; }
};

// NaN becomes "-"; any other value is printed with `f` into 64 bytes.
std::string fmt(const char* f, double x) {
    if (std::isnan(x)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, f, x);
    return buf;
}

// "n/a " is padded to four characters, the width of PASS and FAIL.
std::string verdict(bool known, bool ok) { return !known ? "n/a " : ok ? "PASS" : "FAIL"; }

// Reads whitespace-separated key/value pairs; a later duplicate key replaces an earlier one.
// Reading stops at the first pair that does not parse. The sections look up fixed labels:
// static200, static1000, events200, events1000 and burst.
int reportMode(const std::string& file) {
    Results r;
    std::ifstream in(file);
    std::string key;
    double value;
    while (in >> key >> value) r.v[key] = value;
    auto g = [&](const std::string& k) { return r.get(k); };
    auto P = [](const std::string& s) { std::cout << s << "\n"; };

    // One measured window: its rate, latency, and who used the CPU meanwhile.
    const char* head = "   %6s %9s %8s %8s %8s %10s   %-20s %6s\n";
    auto row = [&](const std::string& what, const std::string& k, const std::string& errors) {
        std::string cores = fmt("%.2f", g(k + ".server_cores")) + "/" +
                            fmt("%.2f", g(k + ".driver_cores")) + "/" +
                            fmt("%.2f", g(k + ".other_cores"));
        std::printf(head, what.c_str(), fmt("%.0f", g(k + ".rate")).c_str(),
                    fmt("%.2f", g(k + ".p50")).c_str(), fmt("%.2f", g(k + ".p99")).c_str(),
                    fmt("%.2f", g(k + ".mean")).c_str(),
                    fmt("%.1f", g(k + ".server_cpu_us")).c_str(), cores.c_str(), errors.c_str());
    };
    auto columns = [&](const char* n, const char* rate) {
        std::printf(head, n, rate, "p50 ms", "p99 ms", "mean ms", "CPU us", "cores srv/drv/other",
                    "errors");
    };
    // The largest other_cores of any window. The length check keeps the compare offset valid for
    // short keys.
    double others = 0;
    for (auto& [k, v] : r.v)
        if (k.size() > 12 && k.compare(k.size() - 12, 12, ".other_cores") == 0)
            others = std::max(others, v);

    P("1. No-op request: GET /images/logo-footer.svg (static, from memory; closed loop)");
    columns("conns", "req/s");
    // A row is printed only when that label's window count is present.
    for (int n : {200, 1000}) {
        std::string k = "static" + std::to_string(n);
        if (r.has(k + ".noop.n"))
            row(std::to_string(n), k + ".noop", fmt("%.0f", g(k + ".errors")));
    }

    P("");
    P("2. Menu events (--start-pause 0; closed loop: each phone clicks again as soon as it has "
      "the");
    P("   answer; cycle uBtnConsulta, UnimButton3, UnimButton4, UnimButton1)");
    columns("phones", "events/s");
    for (int n : {200, 1000}) {
        std::string k = "events" + std::to_string(n);
        if (r.has(k + ".events.n"))
            row(std::to_string(n), k + ".events", fmt("%.0f", g(k + ".errors")));
    }
    if (r.has("events1000.vars_only.n")) row("1000*", "events1000.vars_only", "");
    if (r.has("events1000.paced.n")) row("1000**", "events1000.paced", "");
    P("   *  without the database click (uBtnConsulta, UnimButton3, UnimButton4 only)");
    std::cout << "   ** paced: each phone clicks once a second ("
              << fmt("%.0f", g("events1000.paced.offered"))
              << " events/s offered), latency from the moment the click was due\n";
    P("   CPU us: server CPU per answer. cores: CPU used in the window by the server, the driver "
      "and");
    P("   every other process of the machine.");
    for (int n : {200, 1000}) {
        std::string k = "events" + std::to_string(n);
        if (!r.has(k + ".events.n")) continue;
        std::cout << "   " << n << " phones: variables-only clicks p50/p99 "
                  << fmt("%.2f", g(k + ".events_vars.p50")) << "/"
                  << fmt("%.2f", g(k + ".events_vars.p99"))
                  << " ms; UnimButton1 (database) p50/p99 " << fmt("%.2f", g(k + ".events_db.p50"))
                  << "/" << fmt("%.2f", g(k + ".events_db.p99")) << " ms\n";
        std::cout << "   " << n << " phones: logins (all at once) p50/p99/max "
                  << fmt("%.1f", g(k + ".login.p50")) << "/" << fmt("%.1f", g(k + ".login.p99"))
                  << "/" << fmt("%.1f", g(k + ".login.max")) << " ms, all "
                  << fmt("%.0f", g(k + ".logged_in")) << " in "
                  << fmt("%.2f", g(k + ".login.all_s")) << " s; session opens p50/p99 "
                  << fmt("%.1f", g(k + ".open.p50")) << "/" << fmt("%.1f", g(k + ".open.p99"))
                  << " ms\n";
    }
    // Divides per-answer CPU for events by that of the no-op request. If either is missing the
    // result is NaN, printed as "-" and judged n/a.
    double cpuEvent = g("events1000.events.server_cpu_us"),
           cpuNoop = g("static1000.noop.server_cpu_us");
    double ratio = cpuEvent / cpuNoop;
    double varsRatio = g("events1000.vars_only.server_cpu_us") / cpuNoop;
    std::cout << "   Service-time ratio = server CPU per answered event / server CPU per answered "
                 "no-op request,\n"
              << "   both closed loops at 1000 phones: " << fmt("%.2f", ratio) << "x (at 200: "
              << fmt("%.2f",
                     g("events200.events.server_cpu_us") / g("static200.noop.server_cpu_us"))
              << "x); without the database click: " << fmt("%.2f", varsRatio) << "x.\n"
              << "   By throughput (no-op req/s / events/s): "
              << fmt("%.2f", g("static1000.noop.rate") / g("events1000.events.rate"))
              << "x; this one also counts time the server waits rather than works.\n";

    P("");
    P("3. Server memory, smaps_rollup (kB); the phones' connections are open throughout");
    // The memory section reads only the events1000 run.
    std::string m = "events1000.";
    double start = g(m + "mem_start.rss_kb"), conn = g(m + "mem_connected.rss_kb"),
           opened = g(m + "mem_opened.rss_kb"), logged = g(m + "mem_logged_in.rss_kb");
    for (auto [name, key] : {std::pair{"before any session", "mem_start"},
                             std::pair{"1000 connections, no session", "mem_connected"},
                             std::pair{"1000 sessions opened", "mem_opened"},
                             std::pair{"1000 sessions logged in", "mem_logged_in"},
                             std::pair{"+ one client list each", "mem_clients"},
                             std::pair{"after the event runs", "mem_end"}}) {
        char line[200];
        std::snprintf(line, sizeof line, "   %-32s Rss %9s  Pss %9s  VmRSS %9s  threads %s", name,
                      fmt("%.0f", g(m + key + ".rss_kb")).c_str(),
                      fmt("%.0f", g(m + key + ".pss_kb")).c_str(),
                      fmt("%.0f", g(m + key + ".vmrss_kb")).c_str(),
                      fmt("%.0f", g(m + key + ".threads")).c_str());
        P(line);
    }
    double phones = g(m + "sessions");
    // Each phase's growth in Rss is divided by the number of sessions opened. E.g. 20000 kB more
    // after connecting, over 1000 sessions, is 20 kB per connection.
    double perConn = (conn - start) / phones, perOpen = (opened - conn) / phones,
           perLogin = (logged - opened) / phones;
    std::cout
        << "   per connection " << fmt("%.1f", perConn)
        << " kB; per session opened (not logged in) " << fmt("%.1f", perOpen) << " kB ("
        << fmt("%.1f", (opened - start) / phones) << " kB with its connection);\n   per login "
        << fmt("%.1f", perLogin)
        << " kB more = the Firebird attachment plus the login's datasets and the menu screen;\n"
        << "   the first client list "
        << fmt("%.1f", (g(m + "mem_clients.rss_kb") - logged) / phones) << " kB more; then "
        << fmt("%.2f",
               (g(m + "mem_end.rss_kb") - g(m + "mem_clients.rss_kb")) / g(m + "db_clicks_all"))
        << " kB per further database click (" << fmt("%.0f", g(m + "db_clicks_all"))
        << " of them)\n";

    P("");
    P("4. First page under a burst (default 2000 ms pause; 1000 connections, each POST "
      "/api/session at once)");
    std::cout << "   answers " << fmt("%.0f", g("burst.first_page.n")) << ", errors "
              << fmt("%.0f", g("burst.errors")) << "; sends spread over "
              << fmt("%.1f", g("burst.send_spread_ms")) << " ms\n";
    std::cout << "   time to answer (from each phone's send) min/p50/p99/max "
              << fmt("%.0f", g("burst.first_page.min")) << "/"
              << fmt("%.0f", g("burst.first_page.p50")) << "/"
              << fmt("%.0f", g("burst.first_page.p99")) << "/"
              << fmt("%.0f", g("burst.first_page.max"))
              << " ms; inside [2000, 2300] ms: " << fmt("%.0f", g("burst.first_page.inside"))
              << "\n";

    // Warns when any window saw more than 0.2 cores used by other processes.
    if (others > 0.2)
        std::cout << "\n   NOTE: other processes used up to " << fmt("%.2f", others)
                  << " cores during a measured window: those figures are disturbed.\n";

    P("");
    auto target = [](const std::string& what, const std::string& measured,
                     const std::string& verdict) {
        std::printf("   %-46s %-34s %s\n", what.c_str(), measured.c_str(), verdict.c_str());
    };
    P("Targets");
    // Closed-loop and paced p99 at 1000 phones; a missing paced run skips its target line.
    double p99 = g("events1000.events.p99"), pp99 = g("events1000.paced.p99");
    target("p99 <= 50 ms at 1000 sessions, closed loop", fmt("%.1f", p99) + " ms",
           verdict(!std::isnan(p99), p99 <= 50));
    if (!std::isnan(pp99))
        target("p99 <= 50 ms at 1000 sessions, paced " +
                   fmt("%.0f", g("events1000.paced.offered")) + "/s",
               fmt("%.1f", pp99) + " ms", verdict(true, pp99 <= 50));
    target("event work <= 2x the no-op request (CPU)",
           fmt("%.2f", ratio) + "x (" + fmt("%.2f", varsRatio) + "x without db)",
           verdict(!std::isnan(ratio), ratio <= 2));
    target("<= 100 KB per session beside its attachment",
           fmt("%.1f", perOpen) + " kB (opened, not logged in)",
           verdict(!std::isnan(perOpen), perOpen <= 100));
    // Passes only when exactly 1000 answers fell inside [2000, 2300] ms and the burst run recorded
    // no errors.
    double n = g("burst.first_page.n"), inside = g("burst.first_page.inside");
    target("1000 first pages all in [2.0, 2.3] s",
           fmt("%.0f", inside) + " of " + fmt("%.0f", g("burst.connected")) + " inside",
           verdict(!std::isnan(n), inside == 1000 && g("burst.errors") == 0));
    return 0;
}

// Options come in pairs from argv[2]. An unknown key fails the parse, and a trailing key without a
// value is ignored. stoi and stod throw on non-numeric values, which this function does not catch.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port")
            o.port = std::stoi(v);
        else if (k == "--conns" || k == "--phones")
            o.n = std::stoi(v);
        else if (k == "--seconds")
            o.seconds = std::stod(v);
        else if (k == "--warmup")
            o.warmup = std::stod(v);
        else if (k == "--paced-rate")
            o.pacedRate = std::stod(v);
        else if (k == "--paced-seconds")
            o.pacedSeconds = std::stod(v);
        else if (k == "--vars-seconds")
            o.varsSeconds = std::stod(v);
        else if (k == "--target")
            o.target = v;
        else if (k == "--pid")
            o.pid = std::stoi(v);
        else if (k == "--label")
            label = v;
        else
            return false;
    }
    // Bounded: at most 5000 phones, at most a minute of load per window.
    return o.port > 0 && o.n > 0 && o.n <= 5000 && o.seconds > 0 && o.seconds <= 60 &&
           o.pacedSeconds <= 60 && o.varsSeconds <= 60 && !label.empty();
}

}  // namespace

// "report" needs exactly one file argument. The three load modes go through parse, and a usage
// error exits with 2. The server is always reached on the loopback address at --port.
int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "report" && argc == 3) return reportMode(argv[2]);
    Options o;
    if ((mode != "static" && mode != "events" && mode != "burst") || !parse(argc, argv, o)) {
        std::cerr
            << "usage: load_driver static|events|burst --port P --conns N --label L [--seconds S]\n"
               "         [--warmup S] [--target PATH] [--pid PID] [--paced-rate R --paced-seconds "
               "S]\n"
               "         [--vars-seconds S]\n"
               "       load_driver report RESULTS_FILE\n";
        return 2;
    }
    Driver d;
    d.server =
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(o.port));
    d.pid = o.pid;
    if (mode == "static") return staticMode(d, o);
    if (mode == "events") return eventsMode(d, o);
    return burstMode(d, o);
}
