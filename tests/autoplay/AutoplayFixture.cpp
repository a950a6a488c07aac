/*
 * Starts the built program in one of two ways, as a shell command or as a forked child that a test
 * can watch and kill, and turns what it prints into values to compare. Both ways remove the
 * display variables and choose SDL's dummy audio driver. A background child writes standard error
 * to a scratch file that is read afresh at each look, and whichever of ended() and kill() reaps
 * the child first records its exit code. The last two functions prepare the settings and the
 * stored keys for runs inside the test's own process.
 */
#include "AutoplayFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "engine/base/SettingsStore.h"

namespace autoplaytest {

GameRun runGame(const std::string& arguments, const std::string& environment,
                const std::string& workingDirectory) {
    // Only the folder and the program's path are quoted; arguments and environment go in as shell
    // text, so a caller can pass several words. The && keeps the program from starting in the
    // wrong folder when cd fails.
    const std::string into =
        workingDirectory.empty() ? "" : "cd " + testsupport::shellQuote(workingDirectory) + " && ";
    return testsupport::runCommand(
        into + "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy " + environment + " " +
        testsupport::shellQuote(std::string(VANTORELLE_BIN_DIR) + "/vantorelle") + " " + arguments);
}

BackgroundGame::BackgroundGame(const std::vector<std::string>& arguments) {
    const std::string program = std::string(VANTORELLE_BIN_DIR) + "/vantorelle";
    const std::string errPath = scratch_.file("stderr");
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into `words`, which must not change between here and execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) ::dup2(out, 1);
        if (err >= 0) ::dup2(err, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

BackgroundGame::~BackgroundGame() {
    kill();
}

bool BackgroundGame::ended() {
    // A reaped child has pid_ at -1, so no later call waits for or signals a number the system may
    // have given to another process.
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool BackgroundGame::waitForErr(const std::string& text, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (err().find(text) == std::string::npos) {
        // Standard error is read once more, since the text may have arrived after the loop's own
        // look and before the child ended.
        if (ended() || std::chrono::steady_clock::now() > until) return err().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void BackgroundGame::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackgroundGame::err() const {
    return testsupport::readFile(scratch_.file("stderr"));
}

std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

std::map<std::string, std::string> summaryOf(const std::string& out) {
    std::map<std::string, std::string> summary;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first ": " splits, so "a: b: c" gives the key "a" and the value "b: c"; a
        // repeated key keeps its last value.
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0) continue;
        summary[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return summary;
}

long long number(const std::map<std::string, std::string>& summary, const std::string& key) {
    auto found = summary.find(key);
    if (found == summary.end()) {
        ADD_FAILURE() << "the summary has no line " << key;
        return -1;
    }
    char* end = nullptr;
    const long long value = std::strtoll(found->second.c_str(), &end, 10);
    // The whole value must be digits: "12 spins" stops the parse at the space and is refused, as
    // is an empty value.
    if (end == found->second.c_str() || *end != '\0') {
        ADD_FAILURE() << key << ": " << found->second << " is not a whole number";
        return -1;
    }
    return value;
}

AutoplaySettings settingsFor(const std::string& dataDirectory, int64_t spins, uint64_t seed) {
    AutoplaySettings settings;
    settings.spins = spins;
    settings.seed = seed;
    settings.dataDirectory = dataDirectory;
    settings.resourcesDirectory = VANTORELLE_RESOURCES_DIR;
    return settings;
}

void presetStore(const std::string& dataDirectory, const std::map<std::string, std::string>& strings) {
    auto store = engine::SettingsStore::open(dataDirectory + "/settings.sqlite");
    ASSERT_TRUE(store) << store.error();
    for (const auto& [key, value] : strings) store.value()->setStringForKey(key, value);
}

}  // namespace autoplaytest
