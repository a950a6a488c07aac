// The desktop runner as a player or a script starts it: its flags, its errors, and a screenshot
// taken with no display at all.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ResourceLocator.h"
#include "RunnerOptions.h"
#include "support/SdlFixture.h"

namespace {

// The status stays -1 when the process could not be started or did not exit normally. That also
// differs from 0, so tests that expect a failure check the output as well.
struct GameRun {
    int status = -1;
    std::string out;
};

// Runs the game's binary with no display and no sound card; standard error is folded into the output.
GameRun runGame(const std::string& arguments, const std::string& environment = "") {
    // The environment text stands among env's own assignments, so it must be empty or end with a
    // space. Paths inside the arguments are quoted by the caller.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy " + environment +
                                "'" + std::string(VANTORELLE_BIN_DIR) + "/vantorelle' " + arguments + " 2>&1";
    GameRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    // Reached only after the output has been read to its end, so the game cannot block on a full
    // pipe while pclose waits for it.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Counts newlines, so an unfinished last line is not counted. A result of 1 therefore also
// requires the line to be ended.
std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(RunnerOptions, FlagsAreReadInEitherForm) {
    // Mixes values given as the next argument with values given after an equals sign, within one
    // command line.
    engine::Result<RunnerOptions> parsed =
        parseRunnerOptions({"--data-dir", "/tmp/d", "--resources=/tmp/r", "--window", "720x1280", "--mute",
                            "--screenshot", "out.png", "--after=2.5", "--gallery-page", "3"});
    // Parsed apart from the others because --frame-stats is refused together with --screenshot, as
    // the table in the next test shows.
    engine::Result<RunnerOptions> stats = parseRunnerOptions({"--frame-stats"});
    ASSERT_TRUE(stats) << stats.error();
    EXPECT_TRUE(stats.value().frameStats);
    ASSERT_TRUE(parsed) << parsed.error();
    const RunnerOptions& o = parsed.value();
    EXPECT_EQ(o.dataDirectory, "/tmp/d");
    EXPECT_EQ(o.resourcesDirectory, "/tmp/r");
    EXPECT_EQ(o.windowWidth, 720);
    EXPECT_EQ(o.windowHeight, 1280);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.screenshot, "out.png");
    EXPECT_DOUBLE_EQ(o.afterSeconds, 2.5);
    EXPECT_EQ(o.galleryPage, 3);

    // No arguments at all is valid and gives the 480 by 854 window without a screenshot.
    engine::Result<RunnerOptions> defaults = parseRunnerOptions({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults.value().windowWidth, 480);
    EXPECT_EQ(defaults.value().windowHeight, 854);
    EXPECT_TRUE(defaults.value().screenshot.empty());
}

TEST(RunnerOptions, BadArgumentsAreRefusedWithALineNamingThem) {
    struct Case {
        std::vector<std::string> arguments;
        // What the error has to mention: the flag when its value is missing or the flag itself is
        // the problem, otherwise the value that was refused. For --after without a screenshot it
        // is the flag that is lacking.
        const char* named;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"-x"}, "-x"},
        {{"stray"}, "stray"},
        {{"--window"}, "--window"},
        {{"--window", "480"}, "480"},
        {{"--window", "x854"}, "x854"},
        {{"--window", "480x-854"}, "480x-854"},
        {{"--window", "10x10"}, "10x10"},
        {{"--window", "480x854x2"}, "480x854x2"},
        {{"--data-dir"}, "--data-dir"},
        {{"--data-dir="}, "--data-dir"},
        {{"--screenshot"}, "--screenshot"},
        {{"--screenshot", "a.png", "--after", "soon"}, "soon"},
        {{"--screenshot", "a.png", "--after", "-1"}, "-1"},
        {{"--screenshot", "a.png", "--after", "nan"}, "nan"},
        {{"--screenshot", "a.png", "--after", "1e9"}, "1e9"},
        {{"--after", "1"}, "--screenshot"},
        {{"--mute=yes"}, "--mute"},
        {{"--gallery-page", "0"}, "0"},
        {{"--frame-stats", "--screenshot", "a.png"}, "--frame-stats"},
        {{"--frame-stats", "--autoplay", "3"}, "--frame-stats"},
        {{"--frame-stats", "--recall"}, "--frame-stats"},
        {{"--frame-stats=1"}, "--frame-stats"},
    };
    for (const Case& c : cases) {
        engine::Result<RunnerOptions> parsed = parseRunnerOptions(c.arguments);
        std::string joined;
        for (const std::string& a : c.arguments) joined += a + " ";
        EXPECT_FALSE(parsed) << joined;
        // The error exists only when parsing failed. The guard lets the loop go on to the
        // remaining cases after an argument was wrongly accepted.
        if (!parsed) {
            EXPECT_NE(parsed.error().find(c.named), std::string::npos) << joined << "→ " << parsed.error();
            EXPECT_EQ(parsed.error().find('\n'), std::string::npos);
        }
    }
}

TEST(Runner, HelpAndVersionExitAtOnce) {
    const GameRun help = runGame("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--data-dir", "--resources", "--window", "--mute", "--screenshot", "--after"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    const GameRun version = runGame("--version");
    EXPECT_EQ(version.status, 0);
    // Compared as a whole, and standard error is part of the output, so a stray log line would
    // fail this too.
    EXPECT_EQ(version.out, "vantorelle 0.1.0\n");
}

TEST(Runner, BadFlagsGiveOneLineAndAFailingExit) {
    for (const char* arguments :
         {"--nonsense", "--window 3x", "--after 2", "--resources /nonexistent/folder"}) {
        const GameRun run = runGame(arguments);
        EXPECT_NE(run.status, 0) << arguments;
        // One line and no more: a usage text or further log lines after the error would raise the
        // count.
        EXPECT_EQ(lineCount(run.out), 1u) << arguments << ": " << run.out;
        // With a start position of 0, rfind can match only at the very beginning, so this tests
        // for a prefix.
        EXPECT_EQ(run.out.rfind("vantorelle: ", 0), 0u) << run.out;
    }
}

TEST(Runner, AWindowWithoutADisplayIsRefusedAtOnceWithAHint) {
    // The run gets a data folder inside the temporary one, so it leaves a player's own data alone.
    testsupport::TempDir folder;
    // Also when SDL is pointed at a driver that shows nothing.
    for (const char* driver : {"", "SDL_VIDEODRIVER=offscreen ", "SDL_VIDEODRIVER=dummy "}) {
        const GameRun run = runGame(std::string("--data-dir '") + folder.file("data") + "'", driver);
        // Exactly 1, which tells an orderly refusal from a crash, reported as -1. The hint must
        // name --screenshot, the way to run without a display.
        EXPECT_EQ(run.status, 1) << driver << run.out;
        EXPECT_NE(run.out.find("vantorelle: no display"), std::string::npos) << driver << run.out;
        EXPECT_NE(run.out.find("--screenshot"), std::string::npos) << driver << run.out;
    }
}

TEST(Runner, ScreenshotWithoutADisplayWritesTheFrameAsPng) {
    testsupport::TempDir folder;
    const std::string shot = folder.file("shot.png");
    const GameRun run =
        runGame("--screenshot '" + shot + "' --after 1 --data-dir '" + folder.file("data") + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    // Nothing at start looks for a file before the search paths lead to it.
    EXPECT_EQ(run.out.find("not found"), std::string::npos) << run.out;
    // The game ran in a process of its own, so SDL is started separately in this one before the
    // image is read.
    sdltest::startSdl();
    engine::Result<engine::sdl::Image> image = engine::sdl::readImage(shot);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image.value().width, 480);
    EXPECT_EQ(image.value().height, 854);
    // The art gallery's page, not a blank frame: many distinct colours.
    std::set<uint32_t> colours;
    // Packs red, green and blue into one number, so that 255, 128, 0 becomes 0xFF8000. Alpha is
    // left out, so pixels that differ only in it count as one colour.
    for (const engine::Color4B& c : image.value().pixels) colours.insert((c.r << 16) | (c.g << 8) | c.b);
    EXPECT_GT(colours.size(), 200u);

    // Half the default size in both directions, to show that the picture follows --window. With
    // --after 0 it is taken without a wait.
    const GameRun sized = runGame("--screenshot '" + folder.file("small.png") +
                                  "' --after 0 --window 240x427 --data-dir '" + folder.file("data") + "'");
    ASSERT_EQ(sized.status, 0) << sized.out;
    engine::Result<engine::sdl::Image> small = engine::sdl::readImage(folder.file("small.png"));
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small.value().width, 240);
    EXPECT_EQ(small.value().height, 427);
}

TEST(Runner, TheWindowIconIsAmongTheResourcesTheRunnerFinds) {
    engine::Result<std::string> resources = findResources(VANTORELLE_RESOURCES_DIR);
    ASSERT_TRUE(resources) << resources.error();
    sdltest::startSdl();
    engine::Result<engine::sdl::Image> icon = engine::sdl::readImage(windowIconFile(resources.value()));
    ASSERT_TRUE(icon) << icon.error();
    // The icon has to be square and at least 64 pixels wide. A file that is missing or cannot be
    // read already fails at the check above.
    EXPECT_EQ(icon.value().width, icon.value().height);
    EXPECT_GE(icon.value().width, 64);
}

TEST(Runner, ScreenshotThatCannotBeWrittenFails) {
    testsupport::TempDir folder;
    // The parent folders do not exist, so the file cannot be created. The run must exit with a
    // failure and name the path, not end as if a picture had been saved.
    const GameRun run = runGame("--screenshot '" + folder.file("no/such/folder/shot.png") +
                                "' --after 0 --data-dir '" + folder.file("data") + "'");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("no/such/folder/shot.png"), std::string::npos) << run.out;
}

}  // namespace
