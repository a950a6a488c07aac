/*
 * Runs the score server program as a child process and learns its port from what it prints. The
 * constructor forks, sends the child's two output streams to files and polls the error file for
 * the listening line; stop() and waitForExit() collect the exit later. They share pid_, which is
 * above zero just while a child remains to be reaped: whichever call reaps it sets pid_ to -1 and
 * exitCode_ to the result.
 */
#include "support/ScoresProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/Command.h"

namespace testsupport {
namespace {

// sizeof counts the closing NUL, hence the - 1 where the port's offset is worked out.
constexpr char kListening[] = "listening on http://127.0.0.1:";

// Each run its own files, so a restart never reads what the run before it wrote.
int nextRun() {
    static std::atomic<int> run{0};
    return run++;
}

}  // namespace

std::string scoresProgram() {
    return std::string(VANTORELLE_BIN_DIR) + "/vantorelle-scores";
}

ScoresProcess::ScoresProcess(const std::string& folder, const std::vector<std::string>& arguments)
    : outFile_(folder + "/scores-" + std::to_string(nextRun()) + ".out"), errFile_(outFile_ + ".err") {
    std::vector<std::string> words = {scoresProgram(), "--listen", "127.0.0.1:0"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into words, so words must not change between here and execv.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int out = ::open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Bounded: a program that never says where it listens fails the test, it does not hang it.
    for (int i = 0; i < 3000 && pid_ > 0; ++i) {
        const std::string said = errors();
        const std::size_t at = said.find(kListening);
        // The space after the number proves it was written whole: a read that ends at ":43" of
        // ":43121 " must not yield port 43.
        if (at != std::string::npos && said.find(' ', at + sizeof kListening - 1) != std::string::npos) {
            port_ = std::stoi(said.substr(at + sizeof kListening - 1));
            return;
        }
        int status = 0;
        // An exit this early leaves port_ at 0, so listening() stays false.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ScoresProcess::~ScoresProcess() {
    if (pid_ > 0) stop();
}

int ScoresProcess::stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return waitForExit();
}

// 3000 polls of 10 ms give about 30 seconds before SIGKILL, which reports -1. With no child left
// the stored code comes back at once, so repeated calls agree.
int ScoresProcess::waitForExit() {
    for (int i = 0; i < 3000 && pid_ > 0; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        exitCode_ = -1;
    }
    return exitCode_;
}

std::string ScoresProcess::accessLog() const {
    return readFile(outFile_);
}

std::string ScoresProcess::errors() const {
    return readFile(errFile_);
}

}  // namespace testsupport
