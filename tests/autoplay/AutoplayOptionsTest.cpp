// The autoplay and recall flags: what they set, what they refuse (one line naming the bad argument),
// and that the program refuses them with the bad-arguments status before playing anything.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AutoplayFixture.h"
#include "RunnerOptions.h"

namespace {

using autoplaytest::runGame;

// Used only in failure messages, to show which command line went wrong. It leaves a space after
// the last argument.
std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) text += a + " ";
    return text;
}

TEST(AutoplayOptions, FlagsAreReadInEitherForm) {
    // Mixes "--flag value" with "--flag=value" in one command line. The seed is the largest 64-bit
    // unsigned number, which a signed or floating-point reading would not keep exactly.
    engine::Result<RunnerOptions> parsed = parseRunnerOptions(
        {"--autoplay", "250", "--seed=18446744073709551615", "--render", "--stuck-after", "12.5", "--mute",
         "--data-dir", "/tmp/bot", "--window=720x1280", "--allow-player-folder"});
    // ASSERT rather than EXPECT, since value() is read next and there is none after a refusal.
    ASSERT_TRUE(parsed) << parsed.error();
    const RunnerOptions& o = parsed.value();
    EXPECT_EQ(o.autoplaySpins, 250);
    EXPECT_TRUE(o.seedGiven);
    EXPECT_EQ(o.seed, UINT64_MAX);
    EXPECT_TRUE(o.render);
    EXPECT_DOUBLE_EQ(o.stuckAfterSeconds, 12.5);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.dataDirectory, "/tmp/bot");
    EXPECT_EQ(o.windowWidth, 720);
    EXPECT_TRUE(o.allowPlayerFolder);
    EXPECT_FALSE(o.recall);

    // The shortest autoplay command line, to pin the defaults. seedGiven is what tells a seed that
    // was asked for from one left out, as 0 is a seed like any other.
    engine::Result<RunnerOptions> plain = parseRunnerOptions({"--autoplay=1"});
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain.value().autoplaySpins, 1);
    EXPECT_FALSE(plain.value().seedGiven);
    EXPECT_FALSE(plain.value().render);
    EXPECT_DOUBLE_EQ(plain.value().stuckAfterSeconds, 300.0);
    EXPECT_FALSE(plain.value().allowPlayerFolder);

    // A recall leaves autoplaySpins at 0, which stands for no autoplay run. That is also why
    // "--autoplay 0" is refused below instead of being read as a run of no spins.
    engine::Result<RunnerOptions> recall = parseRunnerOptions({"--recall", "--data-dir", "/tmp/bot"});
    ASSERT_TRUE(recall) << recall.error();
    EXPECT_TRUE(recall.value().recall);
    EXPECT_EQ(recall.value().autoplaySpins, 0);

    engine::Result<RunnerOptions> none = parseRunnerOptions({});
    ASSERT_TRUE(none);
    EXPECT_EQ(none.value().autoplaySpins, 0);
    EXPECT_FALSE(none.value().recall);
}

TEST(AutoplayOptions, BadArgumentsAreRefusedWithALineNamingThem) {
    struct Case {
        std::vector<std::string> arguments;
        // Text the error must contain. The zeros are looked for with their quotes, as a bare 0
        // could match a digit elsewhere in the line. For a flag that makes sense only in an
        // autoplay run, such as "--seed 4" alone, it is the absent --autoplay that must be named.
        const char* named;
    };
    // Several values sit just past an edge: 18446744073709551616 is one more than a 64-bit seed
    // can hold, and " 7", "+5" and "1e3" are forms a lenient number parser would take.
    const Case cases[] = {
        {{"--autoplay"}, "--autoplay"},
        {{"--autoplay", "0"}, "'0'"},
        {{"--autoplay", "-5"}, "-5"},
        {{"--autoplay", "+5"}, "+5"},
        {{"--autoplay", "1e3"}, "1e3"},
        {{"--autoplay", " 7"}, " 7"},
        {{"--autoplay", "many"}, "many"},
        {{"--autoplay", "1000000000001"}, "1000000000001"},
        {{"--autoplay", "99999999999999999999999"}, "99999999999999999999999"},
        {{"--autoplay", "5", "--seed"}, "--seed"},
        {{"--autoplay", "5", "--seed", "-1"}, "-1"},
        {{"--autoplay", "5", "--seed", "0x10"}, "0x10"},
        {{"--autoplay", "5", "--seed", "18446744073709551616"}, "18446744073709551616"},
        {{"--autoplay", "5", "--stuck-after"}, "--stuck-after"},
        {{"--autoplay", "5", "--stuck-after", "0"}, "'0'"},
        {{"--autoplay", "5", "--stuck-after", "-3"}, "-3"},
        {{"--autoplay", "5", "--stuck-after", "nan"}, "nan"},
        {{"--autoplay", "5", "--stuck-after", "1e9"}, "1e9"},
        {{"--autoplay", "5", "--stuck-after", "soon"}, "soon"},
        {{"--autoplay", "5", "--render=yes"}, "--render"},
        {{"--recall=yes"}, "--recall"},
        {{"--autoplay", "5", "--allow-player-folder=yes"}, "--allow-player-folder"},
        {{"--allow-player-folder", "--data-dir", "/tmp/bot"}, "--autoplay"},
        {{"--seed", "4"}, "--autoplay"},
        {{"--render"}, "--autoplay"},
        {{"--stuck-after", "5"}, "--autoplay"},
        {{"--autoplay", "5", "--screenshot", "a.png"}, "--screenshot"},
        {{"--autoplay", "5", "--gallery"}, "--gallery"},
        {{"--recall", "--autoplay", "5"}, "--autoplay"},
        {{"--recall", "--screenshot", "a.png"}, "--screenshot"},
        {{"--recall", "--gallery"}, "--gallery"},
    };
    for (const Case& c : cases) {
        engine::Result<RunnerOptions> parsed = parseRunnerOptions(c.arguments);
        EXPECT_FALSE(parsed) << joined(c.arguments);
        // error() is read only after a refusal; a command line wrongly accepted is reported above
        // and the loop goes on to the next.
        if (!parsed) {
            EXPECT_NE(parsed.error().find(c.named), std::string::npos)
                << joined(c.arguments) << "→ " << parsed.error();
            EXPECT_EQ(parsed.error().find('\n'), std::string::npos) << parsed.error();
        }
    }
}

TEST(AutoplayOptions, TheProgramRefusesBadFlagsBeforePlaying) {
    testsupport::TempDir data;
    // Held as std::string, not as the literals' const char*, so that the + below can join the
    // pieces.
    for (const std::string arguments : {"--autoplay 0", "--autoplay 10 --seed twelve", "--seed 3",
                                        "--autoplay 10 --stuck-after 0", "--recall --autoplay 3"}) {
        // Every run gets the same temporary folder, so one look for the store after the loop
        // covers them all, and a run that started by mistake would not play in the player's own
        // folder.
        const autoplaytest::GameRun run = runGame(arguments + " --data-dir '" + data.path() + "'");
        EXPECT_EQ(run.exitCode, 2) << arguments << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << arguments << ": " << run.out;
        EXPECT_EQ(run.err.rfind("vantorelle: ", 0), 0u) << run.err;
        // The first line break must be the last character. With empty output both sides would be
        // npos and agree, so it is the prefix check above that catches a silent refusal.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    // Nothing was played: the data folder holds no store.
    EXPECT_FALSE(std::ifstream(data.file("settings.sqlite")).good());
}

TEST(AutoplayOptions, HelpNamesTheFlagsAndTheExitStatuses) {
    const autoplaytest::GameRun help = runGame("--help");
    EXPECT_EQ(help.exitCode, 0);
    // Help goes to standard output with status 0, while refusals go to standard error with 2. The
    // last text ties the help to status 3, the one the driver returns for a stuck run.
    for (const char* text : {"--autoplay N", "--seed S", "--render", "--stuck-after SECONDS", "--recall",
                             "--allow-player-folder", "3 an autoplay run got stuck"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

}  // namespace
