/*
 * Writes each log line as a local timestamp with milliseconds, a space and the text. One mutex
 * orders the lines and guards the sink, which, when set, gets the line in place of stderr.
 */
#include "ui/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace ui {
namespace {

// The one stream of the process: lines from every thread must not interleave.
struct LogState {
    std::mutex mutex;
    LogSink sink;
};

LogState& state() {
    static LogState s;
    return s;
}

std::string timestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    char buf[40];
    // The stamp has the form YYYY-MM-DD HH:MM:SS.mmm, 23 characters, well inside the buffer.
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, ".%03d", static_cast<int>(millis));
    return buf;
}

}  // namespace

void logLine(std::string_view text) {
    std::string line = timestamp();
    line += ' ';
    line += text;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The sink runs under the mutex, so it must not call logLine itself.
    if (s.sink) {
        s.sink(line);
        return;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink setLogSink(LogSink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::swap(s.sink, sink);
    return sink;
}

}  // namespace ui
