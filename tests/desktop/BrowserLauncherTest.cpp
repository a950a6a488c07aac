// Sending an address to the system browser: which addresses may go, and that they reach the
// opener program as one untouched argument with no shell in between. The opener used here is a
// stand-in on PATH that records its arguments; no real browser is ever started.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BrowserLauncher.h"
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
    engine::Status opened = openInSystemBrowser("https://board.example/");
    ::setenv("PATH", previous.c_str(), 1);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find(kBrowserOpener), std::string::npos) << started.error();
    EXPECT_FALSE(opened);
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
        engine::Status opened = openInSystemBrowser(url);
        EXPECT_FALSE(opened) << url;
    }
    // Refusals are decided before anything starts, so there is nothing to wait for.
    EXPECT_FALSE(std::filesystem::exists(record_));
}

}  // namespace
