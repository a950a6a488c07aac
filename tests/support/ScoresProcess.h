#pragma once

// The real vantorelle-scores program, run from a test on a free loopback port.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

/// Starts the program with the arguments (and --listen 127.0.0.1:0) and waits, bounded, until it
/// says where it listens. Its standard output (the access log) and standard error go to files in
/// `folder`. Stopped with SIGTERM when the object goes, if still running.
class ScoresProcess {
public:
    ScoresProcess(const std::string& folder, const std::vector<std::string>& arguments);
    ~ScoresProcess();
    ScoresProcess(const ScoresProcess&) = delete;
    ScoresProcess& operator=(const ScoresProcess&) = delete;

    /// Whether it is listening (the port is known).
    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    /// "http://127.0.0.1:PORT".
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    /// Sends SIGTERM and waits (bounded) for the exit; its exit code, -1 if it did not exit normally.
    int stop();
    /// Waits (bounded) for an exit already under way; the exit code as for stop().
    int waitForExit();
    /// What it wrote to standard output and to standard error so far.
    std::string accessLog() const;
    std::string errors() const;

private:
    std::string outFile_;
    std::string errFile_;
    pid_t pid_ = -1;
    int port_ = 0;
    int exitCode_ = -1;
};

/// Path of the built vantorelle-scores.
std::string scoresProgram();

}  // namespace testsupport
