#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

/// Receives each finished log line, without its trailing newline.
using LogSink = std::function<void(const std::string& line)>;

/// Writes one printf-formatted line to the current sink (standard error by default).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Replaces the sink; an empty function restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);

/// Collects log lines while alive, then restores the previous sink; for tests and tools.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Lines logged since construction or the last clear.
    const std::vector<std::string>& lines() const { return lines_; }
    /// Whether some captured line contains the text.
    bool contains(const std::string& text) const;
    /// Forgets the captured lines.
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace engine
