#pragma once
// One line per event of the server, with a timestamp, to stderr. Never pass a session token
// or a request body: a password travels in them.

#include <functional>
#include <string_view>

namespace ui {

// Receives each finished line (timestamp included, no newline).
using LogSink = std::function<void(std::string_view line)>;

void logLine(std::string_view text);

// Sends the lines to `sink` instead of stderr (an empty sink: back to stderr). Returns the
// sink it replaces. For tests that look at what the server wrote.
LogSink setLogSink(LogSink sink);

}  // namespace ui
