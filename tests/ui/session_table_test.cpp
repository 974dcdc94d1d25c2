/*
 * Tests how the session table ages out, keeps or ends sessions, using a fake session whose
 * destructor and idle callback report into a Probe the test still holds. Each test opens sessions
 * at a fixed start time and passes later times to sweep and touch, so no test waits on the real
 * clock. The table is built with a ten-minute idle deadline and a twelve-hour cap. A session ends
 * only through sweep, end or endAll, and a held entry mutex stands for a request that is still
 * running.
 */
#include "ui/session_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "ui/log.h"
#include "ui/random_token.h"

namespace {

using namespace std::chrono_literals;
using Clock = ui::SessionTable::Clock;

// Records what the table did to one session, so a test can check destruction and idle questions
// from outside the table.
struct Probe {
    std::atomic<int> destroyed{0};
    std::atomic<int> idleCalls{0};
    std::chrono::milliseconds extend{0};  // what the session answers when asked to stay
};

class PhoneSession : public ui::Session {
  public:
    explicit PhoneSession(Probe& probe) : Session("Loja"), probe_(probe) {}
    ~PhoneSession() override { ++probe_.destroyed; }
    // Zero means the session lets go; any other value asks the table for that much more time.
    std::chrono::milliseconds onIdleTimeout() override {
        ++probe_.idleCalls;
        return probe_.extend;
    }

  protected:
    void onStart() override {}

  private:
    Probe& probe_;
};

// Keeps the table's lines out of the test output, until the table itself is gone.
struct QuietLog {
    // Swaps in a sink that drops every line and keeps the old sink so the destructor can put it
    // back.
    QuietLog() : previous(ui::setLogSink([](std::string_view) {})) {}
    ~QuietLog() { ui::setLogSink(std::move(previous)); }
    ui::LogSink previous;
};

// Members are destroyed in reverse order, so table_ goes first. probes_ then still exists for the
// session destructors, and quiet_ still hides the table's closing log lines.
class SessionTableTest : public ::testing::Test {
  protected:
    std::string open(Probe& probe, Clock::time_point at) {
        return table_.create([&probe] { return std::make_unique<PhoneSession>(probe); }, at);
    }

    // A deque keeps earlier Probe references valid when new ones are added.
    Probe& probe() { return probes_.emplace_back(); }

    QuietLog quiet_;
    const Clock::time_point t0 = Clock::now();
    std::deque<Probe> probes_;  // outlive the sessions the table still holds
    ui::SessionTable table_{10min, 12h};
};

TEST_F(SessionTableTest, SweepAsksAnIdleSessionAndEndsAnAbandonedOne) {
    struct Case {
        const char* name;
        std::chrono::milliseconds extend;
        Clock::duration idleFor;
        bool alive;
        int idleCalls;
    };
    // Traced for the second case: nothing happens until 10min, then the session is asked once and
    // answers 5min, so it stays. At 12h the table ends the session without asking, whatever it
    // would answer.
    const Case cases[] = {
        {"before its deadline", 0ms, 9min, true, 0},
        {"past its deadline, asks for more", 5min, 10min, true, 1},
        {"past its deadline, lets go", 0ms, 10min, false, 1},
        {"idle for maxIdle, ends regardless", 24h, 12h, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe& probe = this->probe();
        probe.extend = c.extend;
        std::string token = open(probe, t0);
        table_.sweep(t0 + c.idleFor);
        EXPECT_EQ(table_.find(token) != nullptr, c.alive);
        EXPECT_EQ(probe.destroyed, c.alive ? 0 : 1);
        EXPECT_EQ(probe.idleCalls, c.idleCalls);
        // Ends each case's session so the next case starts with an empty table.
        table_.end(token, "test");
    }
}

TEST_F(SessionTableTest, ExtraTimeCountsFromTheSweepAndARequestRestartsTheClock) {
    Probe& probe = this->probe();
    probe.extend = 5min;
    std::string token = open(probe, t0);
    table_.sweep(t0 + 11min);  // asked: 5 more minutes, until t0 + 16
    table_.sweep(t0 + 15min);
    EXPECT_EQ(probe.idleCalls, 1);
    // The 5 extra minutes ran out at 16, so the session is asked again and gets until 21.
    table_.sweep(t0 + 16min);
    EXPECT_EQ(probe.idleCalls, 2);

    // Touching at 20 restarts the ten-minute deadline, so the next question comes at 30, not at
    // 21.
    table_.touch(*table_.find(token), t0 + 20min);
    table_.sweep(t0 + 29min);
    EXPECT_EQ(probe.idleCalls, 2);
    probe.extend = 0ms;
    table_.sweep(t0 + 30min);
    EXPECT_EQ(probe.idleCalls, 3);
    EXPECT_EQ(table_.find(token), nullptr);
    EXPECT_EQ(probe.destroyed, 1);
}

TEST_F(SessionTableTest, SweepLeavesASessionWhoseRequestRunsAlone) {
    Probe& probe = this->probe();
    std::string token = open(probe, t0);
    auto entry = table_.find(token);
    // Holding the entry's mutex stands in for a running request, so even past the 12h cap the
    // sweep leaves the session alone.
    std::lock_guard running(entry->mutex);
    table_.sweep(t0 + 13h);
    EXPECT_EQ(probe.idleCalls, 0);
    EXPECT_EQ(probe.destroyed, 0);
    EXPECT_NE(table_.find(token), nullptr);
}

TEST_F(SessionTableTest, EndWaitsForTheRunningRequestAndForgetsBothNames) {
    Probe& probe = this->probe();
    std::string token = open(probe, t0);
    auto entry = table_.find(token);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(table_.findByPublicId(entry->publicId), entry);

    std::atomic<bool> requestRuns{false}, requestDone{false};
    std::thread request([&] {
        std::lock_guard running(entry->mutex);
        requestRuns = true;
        std::this_thread::sleep_for(100ms);
        requestDone = true;
    });
    while (!requestRuns) std::this_thread::yield();
    EXPECT_TRUE(table_.end(token, "reload"));
    EXPECT_TRUE(requestDone);  // the session was not destroyed under its running request
    EXPECT_EQ(probe.destroyed, 1);
    request.join();

    // end clears the session pointer as well as removing the entry, so code that locked the mutex
    // after end sees no session.
    EXPECT_EQ(entry->session, nullptr);  // a request that waited behind the end finds it so
    EXPECT_EQ(table_.find(token), nullptr);
    EXPECT_EQ(table_.findByPublicId(entry->publicId), nullptr);
    EXPECT_FALSE(table_.end(token, "reload"));
}

TEST_F(SessionTableTest, EndAllEndsEverySessionAndRefusesNewOnes) {
    Probe &a = probe(), &b = probe();
    open(a, t0);
    open(b, t0);
    EXPECT_EQ(table_.size(), 2u);
    table_.endAll("shutdown");
    EXPECT_EQ(table_.size(), 0u);
    EXPECT_EQ(a.destroyed + b.destroyed, 2);
    // After endAll, create throws instead of opening a session.
    EXPECT_THROW(open(probe(), t0), std::runtime_error);
}

TEST(RandomToken, Is128BitsOfLowercaseHexAndDoesNotRepeat) {
    const std::regex hex32("[0-9a-f]{32}");
    std::set<std::string> seen;
    // 32 lowercase hex digits carry 128 bits, so 1000 draws should all differ.
    for (int i = 0; i < 1000; ++i) {
        std::string token = ui::randomToken();
        ASSERT_TRUE(std::regex_match(token, hex32)) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
