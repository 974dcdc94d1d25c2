#pragma once
// Every open browser tab's session, by its secret token (requests) and by its public id
// (picture URLs). Ends the sessions whose phone is gone, so their database connections close.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/session.h"

namespace ui {

using SessionFactory = std::function<std::unique_ptr<Session>()>;

// One session and what serializes its requests. Lock `mutex` to use `session`; it is null once
// the session has ended (a request that waited behind the end finds it so).
struct SessionEntry {
    std::mutex mutex;
    std::unique_ptr<Session> session;
    std::string publicId;
    // Guarded by the table's lock (SessionTable::touch).
    std::chrono::steady_clock::time_point lastRequest;
    std::chrono::steady_clock::time_point deadline;
};

class SessionTable {
  public:
    using Clock = std::chrono::steady_clock;

    SessionTable(Clock::duration idleTimeout, Clock::duration maxIdle);
    ~SessionTable();  // ends what is left ("shutdown")
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    // A new session from `factory`; returns its token. Throws once the table is closed
    // (endAll) or when the factory fails.
    std::string create(const SessionFactory& factory, Clock::time_point now = Clock::now());

    std::shared_ptr<SessionEntry> find(std::string_view token) const;
    std::shared_ptr<SessionEntry> findByPublicId(std::string_view publicId) const;

    // A request of the session was answered: idle time counts from `now`.
    void touch(SessionEntry& entry, Clock::time_point now = Clock::now());

    // Ends the session at once, waiting for its running request. False if unknown.
    bool end(std::string_view token, std::string_view reason);

    // Asks each session past its deadline whether to stay (onIdleTimeout: more time counted
    // from `now`, or 0 to end); ends those idle for maxIdle regardless. A session whose
    // request is running is not idle and is left alone.
    void sweep(Clock::time_point now = Clock::now());

    // Ends every session and refuses new ones.
    void endAll(std::string_view reason);

    std::size_t size() const;

  private:
    std::shared_ptr<SessionEntry> detach(const std::string& token);
    void destroy(SessionEntry& entry, std::string_view reason, bool locked);

    Clock::duration idleTimeout_;
    Clock::duration maxIdle_;
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::unordered_map<std::string, std::shared_ptr<SessionEntry>> byToken_;
    std::unordered_map<std::string, std::shared_ptr<SessionEntry>> byPublicId_;
};

}  // namespace ui
