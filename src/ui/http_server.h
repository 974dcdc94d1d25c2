#pragma once
// The server the phones talk to: the page and its files, the session endpoints and the list
// pictures. Network I/O runs on one or two threads that never wait; handlers, which wait on
// the database, run on a pool of workers, one request at a time per session.

#include <cstddef>
#include <memory>

#include "ui/server_settings.h"
#include "ui/session_table.h"

namespace ui {

namespace detail {
class ServerCore;
}

class HttpServer {
  public:
    // Reads the static files and binds the port. Throws std::runtime_error when the port is
    // taken ("port 8078 is in use") or a static folder or style sheet is missing.
    HttpServer(ServerSettings settings, SessionFactory factory);
    ~HttpServer();  // stops, and waits for run() to return
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Serves until stop(); then stops accepting, ends every session ("shutdown"), closes every
    // connection and joins its threads. Call once.
    void run();
    // As run(), and SIGINT or SIGTERM stops it.
    void runUntilSignal();
    // From any thread; returns at once.
    void stop();

    unsigned short port() const;  // the bound port (useful with port 0)
    std::size_t sessionCount() const;

  private:
    std::unique_ptr<detail::ServerCore> core_;
};

}  // namespace ui
