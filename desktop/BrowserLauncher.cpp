/*
 * Opens a web address by starting kBrowserOpener as a child process and reports how that went. An
 * address passes the scheme and character checks before a command is made of it, and the program
 * is looked for before it is spawned. A failure up to that point comes back in the returned
 * status. After a successful start a detached thread owns the child: it watches for an early exit,
 * posts the outcome to the MainThreadQueue once, and reaps the process.
 */
#include "BrowserLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/base/MainThreadQueue.h"

extern char** environ;

namespace {

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Unreserved and reserved characters of an address, and '%' of its escapes.
bool isAddressCharacter(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
    // separately.
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

// Whether a program can be started: a path that is executable, or a name found along PATH. Some
// systems report a missing program only through the child's exit, so it is looked for first.
bool isStartable(const std::string& program) {
    // A name with a slash is taken as a path and PATH is not searched, the same rule posix_spawnp
    // follows.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound includes size() so that an empty last entry counts: "/bin:" gives "/bin", then
    // start is 5 and yields ".", then 6 ends the loop.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        // Folders commonly carry execute permission too, so access alone would accept a folder of
        // that name.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool isBrowsableAddress(const std::string& url) {
    std::size_t hostStart = 0;
    if (startsWithIgnoringCase(url, "https://")) {
        hostStart = 8;
    } else if (startsWithIgnoringCase(url, "http://")) {
        hostStart = 7;
    } else {
        return false;
    }
    if (hostStart >= url.size() || url[hostStart] == '/') return false;
    for (char c : url) {
        if (!isAddressCharacter(c)) return false;
    }
    return true;
}

// The address is one argument of its own and no shell parses it, so characters like & and ; reach
// the opener unchanged.
std::vector<std::string> browserCommand(const std::string& url) {
    return {kBrowserOpener, url};
}

// On success the process is a child of this one, and the caller has to wait for it or it stays a
// zombie.
engine::Result<pid_t> spawnProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().empty())
        return engine::Result<pid_t>::failure("spawn: no program named");
    if (!isStartable(arguments.front()))
        return engine::Result<pid_t>::failure(arguments.front() +
                                              ": cannot be started: not found along PATH");
    // Holds pointers into the strings of arguments, which must stay alive and unchanged until the
    // spawn call returns. The closing null marks the end of the list.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets an empty standard input and can't take what is typed at the terminal; its
    // output streams are inherited.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // The error number is the return value, not errno, hence strerror(failed) below.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return engine::Result<pid_t>::failure(arguments.front() +
                                              ": cannot be started: " + std::strerror(failed));
    return engine::Result<pid_t>::success(pid);
}

engine::Result<pid_t> launchBrowser(const std::string& url) {
    if (!isBrowsableAddress(url))
        return engine::Result<pid_t>::failure("not an http or https address, not opened: " + url);
    return spawnProgram(browserCommand(url));
}

namespace {

// The opener's end as the player should hear it; "" when it has not ended.
std::string describeExit(int status) {
    // Exit status 0 gives the empty string, which the caller reads as success; status 3 gives
    // "exited with status 3" after the opener's name.
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? std::string()
                                        : std::string(kBrowserOpener) + ": exited with status " +
                                              std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string(kBrowserOpener) + ": ended by signal " + std::to_string(WTERMSIG(status));
    return std::string(kBrowserOpener) + ": ended abnormally";
}

}  // namespace

// The returned status covers only the start, and opened is not called if that fails. Later trouble
// reaches the caller through opened alone.
engine::Status openInSystemBrowser(const std::string& url, BrowserOpened opened, int settleMilliseconds) {
    engine::Result<pid_t> started = launchBrowser(url);
    if (!started) return engine::Status::failure(started.error());
    // Openers that hand the address on end at once and say how it went; one that keeps running
    // has become the browser. Either way it is reaped whenever it ends.
    std::thread([pid = started.value(), opened = std::move(opened), settleMilliseconds]() mutable {
        auto tell = [&opened](engine::Status outcome) {
            if (!opened) return;
            // Handed over whole: the callback is neither copied nor destroyed on this thread.
            engine::MainThreadQueue::getInstance().post(
                [opened = std::move(opened), outcome = std::move(outcome)] { opened(outcome); });
            // A moved-from std::function has an unspecified value; clearing it makes any further
            // call of tell do nothing.
            opened = nullptr;
        };
        constexpr int kPollMilliseconds = 20;
        int status = 0;
        // With 50 ms to settle, checks fall at 0, 20 and 40. Zero or less skips the checks and
        // reports success at once.
        for (int waited = 0; waited < settleMilliseconds; waited += kPollMilliseconds) {
            // WNOHANG makes this return 0 while the child runs, its pid once it has ended, and -1
            // on an error.
            pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended < 0 && errno == EINTR) continue;
            if (ended != 0) {
                const std::string failure =
                    ended < 0 ? std::string(std::strerror(errno)) : describeExit(status);
                tell(failure.empty() ? engine::Status::success() : engine::Status::failure(failure));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
        }
        tell(engine::Status::success());
        // Blocks for as long as the opener runs, which is why this work has a thread of its own.
        // An interrupted wait is repeated; any other result ends it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return engine::Status::success();
}
