// Sending an address to the system browser: which addresses may go, and that they reach the
// opener program as one untouched argument with no shell in between. The opener used here is a
// stand-in on PATH that records its arguments; no real browser is ever started.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "BrowserLauncher.h"
#include "engine/base/MainThreadQueue.h"
#include "support/TestSupport.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Waits for a child and hands back its exit status (-1 when it did not exit normally).
int exitStatusOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Puts a folder first on PATH; restores PATH when destroyed.
class PathGuard {
public:
    explicit PathGuard(const std::string& folder) {
        const char* path = ::getenv("PATH");
        previous_ = path ? path : "";
        ::setenv("PATH", (folder + ":" + previous_).c_str(), 1);
    }
    ~PathGuard() { ::setenv("PATH", previous_.c_str(), 1); }

private:
    std::string previous_;
};

TEST(BrowserAddress, OnlyHttpAndHttpsAddressesOfAddressCharactersMayGo) {
    struct Case {
        const char* url;
        bool browsable;
    };
    const Case cases[] = {
        {"https://board.example/leaderboards/showList/vantorelle/1000.000000/ab12", true},
        {"http://127.0.0.1:8080/leaderboards/showList/vantorelle/5.000000/x%2Fy", true},
        {"HTTPS://Board.Example/", true},
        {"https://board.example/a;b$(c)&d='e'", true},  // harmless without a shell
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://board.example/", false},
        {"https:board.example", false},
        {"https://", false},
        {"https:///path", false},
        {" https://board.example/", false},
        {"-https://board.example/", false},
        {"https://board.example/a b", false},
        {"https://board.example/\n--new-window", false},
        {"https://board.example/`id`", false},
        {"https://board.example/\"quoted\"", false},
        {"https://board.example/\\", false},
        {"https://board.example/\xc3\xa9", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isBrowsableAddress(c.url), c.browsable) << c.url;
}

TEST(BrowserAddress, CommandIsTheOpenerAndTheAddressAsOneArgument) {
    const std::string url = "https://board.example/a;touch%20x$(id)&y='z'";
    EXPECT_EQ(browserCommand(url), (std::vector<std::string>{"xdg-open", url}));
}

TEST(SpawnProgram, ArgumentsArriveVerbatimWithoutAShell) {
    testsupport::TempDir folder;
    // A shell would split this at the spaces, run the other commands and create other files.
    const std::string name = "one;touch two&&$(touch three)|`touch four` 'five' > six";
    engine::Result<pid_t> started = spawnProgram({"touch", folder.file(name)});
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(exitStatusOf(started.value()), 0);

    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, std::vector<std::string>{name});
}

TEST(SpawnProgram, MissingProgramIsAFailureNamingIt) {
    engine::Result<pid_t> missing = spawnProgram({"vantorelle-no-such-program", "x"});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("vantorelle-no-such-program"), std::string::npos) << missing.error();
    engine::Result<pid_t> none = spawnProgram({});
    EXPECT_FALSE(none);
}

TEST(LaunchBrowser, WithoutAnOpenerOnPathItFailsNamingIt) {
    testsupport::TempDir empty;
    const char* path = ::getenv("PATH");
    const std::string previous = path ? path : "";
    ::setenv("PATH", empty.path().c_str(), 1);
    engine::Result<pid_t> started = launchBrowser("https://board.example/");
    bool told = false;
    engine::Status opened =
        openInSystemBrowser("https://board.example/", [&told](engine::Status) { told = true; });
    ::setenv("PATH", previous.c_str(), 1);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find(kBrowserOpener), std::string::npos) << started.error();
    EXPECT_FALSE(opened);
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_FALSE(told) << "a failed start tells nothing later";
}

class LaunchBrowserTest : public ::testing::Test {
protected:
    LaunchBrowserTest() : path_(bin_.path()) {
        record_ = records_.file("arguments");
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record_ + "'\n";
        bin_.write(kBrowserOpener, script);
        ::chmod(bin_.file(kBrowserOpener).c_str(), 0755);
    }

    testsupport::TempDir bin_;
    testsupport::TempDir records_;
    PathGuard path_;
    std::string record_;
};

TEST_F(LaunchBrowserTest, OpenerGetsExactlyTheAddress) {
    const std::string url =
        "https://board.example/leaderboards/showList/vantorelle/1000.000000/ab;touch%20x$(id)&y='z'";
    engine::Result<pid_t> started = launchBrowser(url);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(exitStatusOf(started.value()), 0);
    EXPECT_EQ(readFile(record_), "1\n" + url + "\n");
}

TEST_F(LaunchBrowserTest, RefusedAddressStartsNothing) {
    for (const char* url : {"file:///etc/passwd", "https://board.example/a b", "javascript:x"}) {
        engine::Result<pid_t> started = launchBrowser(url);
        EXPECT_FALSE(started) << url;
        EXPECT_NE(started.error().find(url), std::string::npos) << started.error();
        engine::Status opened = openInSystemBrowser(url, nullptr);
        EXPECT_FALSE(opened) << url;
    }
    // Refusals are decided before anything starts, so there is nothing to wait for.
    EXPECT_FALSE(std::filesystem::exists(record_));
}

/// Runs the main thread's queue until the opener's outcome came (bounded; the outcome is checked,
/// not the time it took).
std::optional<engine::Status> awaitOutcome(const std::shared_ptr<std::optional<engine::Status>>& told) {
    for (int i = 0; i < 9000 && !told->has_value(); ++i) {
        engine::MainThreadQueue::getInstance().drain();
        if (!told->has_value()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return *told;
}

TEST(OpenInSystemBrowser, TheOutcomeFollowsHowTheOpenerEnds) {
    struct Case {
        const char* name;
        const char* body;  // the stand-in opener's script after its first line
        bool opened;
        const char* error;       // part of the failure, when not opened
        int settleMilliseconds;  // long where the opener ends by itself, so its end is what counts
    };
    const Case cases[] = {
        {"handed on and exited", "exit 0\n", true, "", 60000},
        {"found no browser", "exit 3\n", false, "exited with status 3", 60000},
        {"killed", "kill -9 $$\n", false, "ended by signal 9", 60000},
        // Runs until the test ends it: it became the browser.
        {"still running", "while [ ! -e \"$STOP\" ]; do sleep 0.05; done; rm \"$STOP\"\n", true, "", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir bin;
        bin.write(kBrowserOpener, std::string("#!/bin/sh\n") + c.body);
        ::chmod(bin.file(kBrowserOpener).c_str(), 0755);
        PathGuard path(bin.path());
        const std::string stop = bin.file("stop");
        ::setenv("STOP", stop.c_str(), 1);
        auto told = std::make_shared<std::optional<engine::Status>>();
        engine::Status started = openInSystemBrowser(
            "https://board.example/", [told](engine::Status outcome) { *told = std::move(outcome); },
            c.settleMilliseconds);
        ASSERT_TRUE(started) << started.error();
        std::optional<engine::Status> outcome = awaitOutcome(told);
        if (c.settleMilliseconds < 1000) {
            // The stand-in still running ends (and takes the file away) before its folder goes.
            std::ofstream(stop).put('\n');
            for (int i = 0; i < 9000 && std::filesystem::exists(stop); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::unsetenv("STOP");
        ASSERT_TRUE(outcome.has_value()) << "the outcome is told";
        EXPECT_EQ(outcome->ok(), c.opened) << outcome->error();
        EXPECT_NE(outcome->error().find(c.error), std::string::npos) << outcome->error();
        if (!c.opened) {
            EXPECT_NE(outcome->error().find(kBrowserOpener), std::string::npos) << outcome->error();
        }
    }
}

}  // namespace
