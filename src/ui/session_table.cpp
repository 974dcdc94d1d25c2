/*
 * Keeps live sessions findable by their secret token and by their public id, both mapping to one
 * shared entry. The table mutex guards the maps, the closed flag and each entry's times. Each
 * entry's own mutex lets only one request at a time reach its session, and destroy() waits on that
 * mutex. Sessions are destroyed outside the table lock, after being detached from both maps.
 */
#include "ui/session_table.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "ui/log.h"
#include "ui/random_token.h"

namespace ui {

SessionTable::SessionTable(Clock::duration idleTimeout, Clock::duration maxIdle)
    : idleTimeout_(idleTimeout), maxIdle_(maxIdle) {}

SessionTable::~SessionTable() { endAll("shutdown"); }

std::string SessionTable::create(const SessionFactory& factory, Clock::time_point now) {
    {
        std::lock_guard lock(mutex_);
        // Checked before the factory runs and again after it, because the table may close while
        // the session is built.
        if (closed_) throw std::runtime_error("the server is shutting down");
    }
    auto entry = std::make_shared<SessionEntry>();
    entry->session = factory();
    if (!entry->session) throw std::runtime_error("the session factory gave no session");
    entry->publicId = entry->session->publicId();
    entry->lastRequest = now;
    entry->deadline = now + idleTimeout_;

    std::string token = randomToken();
    std::size_t open = 0;
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            while (byToken_.count(token)) token = randomToken();
            byToken_.emplace(token, entry);
            byPublicId_.emplace(entry->publicId, entry);
            open = byToken_.size();
        }
    }
    // open is at least 1 after an insertion, so 0 means the table closed meanwhile; dropping entry
    // destroys the new session.
    if (open == 0) throw std::runtime_error("the server is shutting down");  // entry dies here
    logLine("session " + entry->publicId + " opened (" + std::to_string(open) + " open)");
    return token;
}

std::shared_ptr<SessionEntry> SessionTable::find(std::string_view token) const {
    std::lock_guard lock(mutex_);
    auto it = byToken_.find(std::string(token));
    return it == byToken_.end() ? nullptr : it->second;
}

std::shared_ptr<SessionEntry> SessionTable::findByPublicId(std::string_view publicId) const {
    std::lock_guard lock(mutex_);
    auto it = byPublicId_.find(std::string(publicId));
    return it == byPublicId_.end() ? nullptr : it->second;
}

void SessionTable::touch(SessionEntry& entry, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    entry.lastRequest = now;
    // A request undoes any extension granted by onIdleTimeout: the deadline restarts from
    // idleTimeout.
    entry.deadline = now + idleTimeout_;
}

std::shared_ptr<SessionEntry> SessionTable::detach(const std::string& token) {
    std::lock_guard lock(mutex_);
    auto it = byToken_.find(token);
    if (it == byToken_.end()) return nullptr;
    auto entry = std::move(it->second);
    byToken_.erase(it);
    auto pub = byPublicId_.find(entry->publicId);
    // The public-id slot is removed only if it still points to this entry.
    if (pub != byPublicId_.end() && pub->second == entry) byPublicId_.erase(pub);
    return entry;
}

// Outside the table's lock: closing a database connection may take a while, and the other
// phones must not wait for it.
void SessionTable::destroy(SessionEntry& entry, std::string_view reason, bool locked) {
    std::unique_ptr<Session> gone;
    {
        std::unique_lock lock(entry.mutex, std::defer_lock);
        if (!locked) lock.lock();  // waits for its running request
        // Taking the session under the entry lock makes a second destroy of the same entry find
        // nothing and return without logging.
        gone = std::move(entry.session);
    }
    if (!gone) return;
    gone.reset();
    logLine("session " + entry.publicId + " ended (" + std::string(reason) + ", " +
            std::to_string(size()) + " open)");
}

bool SessionTable::end(std::string_view token, std::string_view reason) {
    auto entry = detach(std::string(token));
    if (!entry) return false;
    destroy(*entry, reason, false);
    return true;
}

void SessionTable::sweep(Clock::time_point now) {
    std::vector<std::pair<std::string, std::shared_ptr<SessionEntry>>> due;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, entry] : byToken_)
            if (now >= entry->deadline || now - entry->lastRequest >= maxIdle_)
                due.emplace_back(token, entry);
    }
    for (auto& [token, entry] : due) {
        // A session busy with a request is skipped and looked at again in the next sweep.
        std::unique_lock busy(entry->mutex, std::try_to_lock);
        if (!busy || !entry->session) continue;
        bool abandoned, late;
        {
            std::lock_guard lock(mutex_);
            abandoned = now - entry->lastRequest >= maxIdle_;
            late = now >= entry->deadline;
        }
        if (!abandoned && !late) continue;  // a request came in meanwhile
        // With idleTimeout 10 minutes and maxIdle 12 hours, a session quiet for 10 minutes is
        // asked; a positive answer moves its deadline. At 12 hours it ends without asking. An
        // onIdleTimeout that throws counts as 0.
        if (!abandoned) {
            std::chrono::milliseconds more{0};
            try {
                more = entry->session->onIdleTimeout();
            } catch (const std::exception& e) {
                logLine("session " + entry->publicId + ": idle time-out failed: " + e.what());
            }
            if (more.count() > 0) {
                std::lock_guard lock(mutex_);
                entry->deadline = now + more;
                continue;
            }
        }
        // detach fails if end() or endAll() removed the entry meanwhile. true tells destroy that
        // the entry mutex is already held here.
        if (detach(token)) destroy(*entry, "idle", true);
    }
}

void SessionTable::endAll(std::string_view reason) {
    decltype(byToken_) all;
    {
        std::lock_guard lock(mutex_);
        // After this, create() refuses, and the destructor's later call finds nothing left.
        closed_ = true;
        all.swap(byToken_);
        byPublicId_.clear();
    }
    for (auto& [token, entry] : all) destroy(*entry, reason, false);
}

std::size_t SessionTable::size() const {
    std::lock_guard lock(mutex_);
    return byToken_.size();
}

}  // namespace ui
