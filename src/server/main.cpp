// The order-taking server: serves the store's phones on port 8078 until SIGINT or SIGTERM.

#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "db/connection.h"
#include "server/server_module.h"
#include "ui/http_server.h"
#include "ui/log.h"

namespace {

void usage() {
    std::cerr << "usage: forcavendas [--port N] [--start-pause MS] [--max-idle SECONDS] "
                 "[--listen ADDRESS]\n"
                 "  (the options are for tests and benchmarks; the store runs it without them)\n";
}

// Reads a whole decimal number, or fails.
bool number(const char* text, long& out) {
    // errno is cleared because strtol only sets it on failure. The value is accepted only without
    // a range error, with the whole text consumed, at least one digit and no minus: "12x", "" and
    // "-5" all fail.
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return errno == 0 && end && *end == '\0' && end != text && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Starts from the module's fixed settings; options only override them.
    TUniServerModule module(FORCAVENDAS_SOURCE_ROOT);
    ui::ServerSettings settings = module.settings();
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        long value = 0;
        // --listen is the one option with a text value, so it is handled before the numeric check.
        if (opt == "--listen" && i + 1 < argc) {
            settings.listenAddress = argv[++i];
            continue;
        }
        // Every other option needs a following number; without one, usage is printed and the exit
        // code is 2.
        if (i + 1 >= argc || !number(argv[i + 1], value)) {
            usage();
            return 2;
        }
        ++i;
        // A port above 65535, like an unknown option, falls to the else branch and gets usage.
        if (opt == "--port" && value <= 65535)
            settings.port = static_cast<unsigned short>(value);
        else if (opt == "--start-pause")
            settings.startPause = std::chrono::milliseconds(value);
        else if (opt == "--max-idle")
            settings.maxIdle = std::chrono::seconds(value);
        else {
            usage();
            return 2;
        }
    }

    // The kernel keeps 15 bytes of a process name.
    prctl(PR_SET_NAME, "forcavendas", 0, 0, 0);
    // Failures while building or running the server are printed, and the exit code is 1.
    try {
        ui::HttpServer server(settings, TUniServerModule::sessionModule());
        ui::logLine(std::string(TUniServerModule::kProcessTitle) + ": serving on port " +
                    std::to_string(server.port()));
        server.runUntilSignal();
        // The database engine is shut down only after a normal stop.
        db::shutdownEngine();
        ui::logLine(std::string(TUniServerModule::kProcessTitle) + ": stopped");
    } catch (const std::exception& e) {
        std::cerr << TUniServerModule::kProcessTitle << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
