#pragma once
// The fixed settings of the HTTP side: the store's phones reach the server on one port, and
// these limits keep one phone (or a broken one) from hurting the others.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ui {

struct ServerSettings {
    unsigned short port = 8078;  // 0: any free port (tests)
    std::string listenAddress;   // empty: every address of the machine
    // A new session answers after this pause (the first screen appears then).
    std::chrono::milliseconds startPause{2000};
    // A session with no request for this long is asked whether to stay (onIdleTimeout).
    std::chrono::milliseconds idleTimeout = std::chrono::minutes(10);
    // A session with no request for this long ends regardless: an abandoned phone must not
    // hold its database connection forever.
    std::chrono::milliseconds maxIdle = std::chrono::hours(12);
    int ioThreads = 2;       // network only; never blocked by a handler
    int workerThreads = 32;  // handlers, which wait on the database
    std::size_t maxBodyBytes = 64 * 1024;
    std::size_t maxHeaderBytes = 16 * 1024;
    // A keep-alive connection with no request for this long is closed.
    std::chrono::milliseconds connectionIdle = std::chrono::seconds(75);
    // Folders served as static files, searched in order; read once at start.
    std::vector<std::filesystem::path> staticRoots;
    // Concatenated in this order and served as /app.css.
    std::vector<std::filesystem::path> styleSheets;
    std::string title = "server";  // names the process in the log
};

}  // namespace ui
