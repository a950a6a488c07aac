/*
 * Checks the simulator's command line from outside: it runs the built program as a child process
 * and judges it by exit code, standard output and standard error. The fixture writes small
 * machines into a temporary data folder, the tests pass that folder with --data, and the captured
 * text is cut into lines for comparison. The exit codes are part of what is pinned here: 0 for a
 * finished report, 2 for bad usage and 1 for a machine that cannot be simulated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/TestSupport.h"

namespace {

using testsupport::LevelsBuilder;
using testsupport::MachineBuilder;
using testsupport::TempDir;

using SimRun = testsupport::CommandRun;

// Runs the simulator with the arguments.
SimRun runSim(const std::vector<std::string>& arguments) {
    return testsupport::runProgram(std::string(VANTORELLE_BIN_DIR) + "/vantorelle-sim", arguments);
}

// A final newline adds no empty element and empty text gives an empty vector, so the size is the
// number of printed lines; blank lines in between are kept and counted.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) result.push_back(line);
    return result;
}

// A small machine that loads without warnings: all three reels carry 2, 4 and 12, each reward is a
// triple of one of them, and the seven labels name existing reward keys. winChance is a
// percentage, so 40 means about 0.4 wins a spin.
MachineBuilder playableMachine(int winChance) {
    MachineBuilder machine;
    machine.winChance(winChance).bets({1, 5, 25});
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {2, 4, 12});
    for (int id : {2, 4, 12}) machine.symbol(id, {{"type", id}});
    machine.reward("2_2_2", 10, 100, "Twos")
        .reward("4_4_4", 20, 100, "Fours")
        .reward("12_12_12", 30, 100, "Twelves");
    const char* labels[] = {"12_12_12", "4_4_4", "2_2_2", "12_12_12", "4_4_4", "2_2_2", "12_12_12"};
    for (int n = 1; n <= 7; ++n) machine.label(n, labels[n - 1]);
    return machine;
}

// gtest builds a new fixture for each test, so a machine that one test adds to the folder is not
// seen by another.
class SimCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        LevelsBuilder::standard().write(data_);
        playableMachine(40).write(data_, "Delux");
        playableMachine(0).write(data_, "Never");
    }
    TempDir data_;
};

TEST_F(SimCommandTest, HelpAndVersion) {
    SimRun help = runSim({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--machine PREFIX"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--spins N"), std::string::npos);
    EXPECT_NE(help.out.find("--seed S"), std::string::npos);
    EXPECT_NE(help.out.find("--data DIR"), std::string::npos);

    SimRun version = runSim({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // regex_match has to cover the whole output, so an extra line or a missing final newline fails
    // too.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("vantorelle-sim [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
}

TEST_F(SimCommandTest, ReportForAMachineThatNeverWins) {
    SimRun run = runSim({"--machine", "Never", "--data", data_.path(), "--seed", "3", "--spins", "500"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The stake is 25 a spin, the highest of the bets 1, 5 and 25: 500 * 25 = 12500. With no wins
    // the two reward list lines stand directly together.
    const std::vector<std::string> expected = {
        "*************************", "**********Stats**********", "*************************",
        "Total Spins: 500",          "Total Free Spins: 0",       "Total Reward Coins: 0",
        "Total Coins Spent: 12500",  "Total Nudged Wins: 0",      "*******Reward List*******",
        "*******Reward List*******",
    };
    EXPECT_EQ(lines(run.out), expected);
}

TEST_F(SimCommandTest, SeededRunsRepeatAndDefaultToTenThousandSpins) {
    SimRun first = runSim({"--machine", "Delux", "--data", data_.path(), "--seed", "123"});
    // The same options in their --name=value form, so comparing the two outputs checks both the
    // seed and the two spellings.
    SimRun second = runSim({"--machine=Delux", "--data=" + data_.path(), "--seed=123"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(first.err, "") << "a machine without faults warns of nothing";
    EXPECT_EQ(first.out, second.out);
    std::vector<std::string> report = lines(first.out);
    // Ten lines is the length of a report without wins; stopping here keeps the indexing below in
    // range.
    ASSERT_GE(report.size(), 10u);
    EXPECT_EQ(report[3], "Total Spins: 10000");
    EXPECT_EQ(report[6], "Total Coins Spent: 250000");
    // WinChance 40: about 4000 wins, listed by name in ascending key order.
    ASSERT_EQ(report.size(), 13u) << first.out;
    // Keys sort as text, not as numbers: "12_12_12" comes before "2_2_2", and that before "4_4_4".
    EXPECT_EQ(report[9].rfind("Twelves   :   ", 0), 0u) << report[9];
    EXPECT_EQ(report[10].rfind("Twos   :   ", 0), 0u) << report[10];
    EXPECT_EQ(report[11].rfind("Fours   :   ", 0), 0u) << report[11];
    int64_t wins = 0;
    // The count is what follows the last space of the line.
    for (int i = 9; i <= 11; ++i) wins += std::stoll(report[i].substr(report[i].rfind(' ') + 1));
    // Five standard deviations of a binomial count: sqrt(10000 * 0.4 * 0.6) is about 49, so
    // roughly 3755 to 4245 wins pass.
    EXPECT_NEAR(static_cast<double>(wins), 4000, 5 * std::sqrt(10000 * 0.4 * 0.6));
}

TEST_F(SimCommandTest, BadUsageIsRefusedWithOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::string data = data_.path();
    // The 23-digit count is all digits but does not fit in 64 bits, so it tests overflow rather
    // than spelling.
    const Case cases[] = {
        {{}, "--machine PREFIX is required"},
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--machine"}, "--machine needs a value"},
        {{"--machine", "Delux", "--spins", "abc", "--data", data}, "--spins must be a whole number"},
        {{"--machine", "Delux", "--spins=-5", "--data", data}, "--spins must be a whole number"},
        {{"--machine", "Delux", "--spins", "99999999999999999999999", "--data", data}, "--spins must be"},
        {{"--machine", "Delux", "--seed", "1.5", "--data", data}, "--seed must be a whole number"},
        {{"--machine", "Delux", "--data", data + "/nowhere"}, "data folder"},
        {{"--machine", "../Delux", "--data", data}, "not a path"},
    };
    for (const Case& c : cases) {
        SimRun run = runSim(c.arguments);
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        std::vector<std::string> errors = lines(run.err);
        ASSERT_EQ(errors.size(), 1u) << shown << run.err;
        // rfind with position 0 matches at the start only, which makes it a prefix test.
        EXPECT_EQ(errors[0].rfind("vantorelle-sim: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
}

TEST_F(SimCommandTest, UnknownOrBrokenMachineFailsAfterItsFindings) {
    MachineBuilder broken = playableMachine(30);
    // Reel 1 loses its 4, leaving it shorter than the other two and the reward 4_4_4 without a
    // symbol there.
    broken.reel(1, {2, 12});
    broken.write(data_, "Broken");
    struct Case {
        const char* machine;
        const char* finding;
    };
    const Case cases[] = {{"Nowhere", "NowhereSlotItems.plist"},
                          {"Broken", "BrokenSlotItems.plist: \"ReelMap\""}};
    for (const Case& c : cases) {
        SimRun run = runSim({"--machine", c.machine, "--data", data_.path()});
        EXPECT_EQ(run.exitCode, 1) << c.machine;
        EXPECT_EQ(run.out, "") << c.machine;
        std::vector<std::string> errors = lines(run.err);
        // At least one finding and then the closing refusal; this also keeps back() off an empty
        // vector.
        ASSERT_GE(errors.size(), 2u) << run.err;
        EXPECT_NE(run.err.find(c.finding), std::string::npos) << run.err;
        EXPECT_EQ(errors.back().rfind(
                      std::string("vantorelle-sim: machine \"") + c.machine + "\" cannot be simulated", 0),
                  0u)
            << errors.back();
    }
}

// Content the game plays by its own rules is simulated; each finding is one warning on standard error.
TEST_F(SimCommandTest, WarningsGoToStandardErrorAndTheMachineIsStillSimulated) {
    MachineBuilder warned = playableMachine(40);
    // 16_16_16 is none of the three reward keys, and the fault is in a label, not in the reels or
    // rewards.
    warned.label(3, "16_16_16");
    warned.write(data_, "Warned");
    const std::string expected =
        "warning: WarnedSlotItems.plist: \"RewardLabel\".\"3\": \"16_16_16\" is not a key of \"Rewards\"; "
        "the label shows 0";
    struct Case {
        const char* command;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"simulation", {"--machine", "Warned", "--data", data_.path(), "--seed", "5", "--spins", "200"}},
        {"analysis", {"analyze", "--machine", "Warned", "--data", data_.path(), "--json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SimRun run = runSim(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Equality with a one-element list also rules out a repeated warning.
        EXPECT_EQ(lines(run.err), std::vector<std::string>{expected});
        EXPECT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.find("warning"), std::string::npos) << "the report stays clean";
    }
}

TEST_F(SimCommandTest, DefaultDataFolderIsResourcesNextToTheProgramFolder) {
    // Whether or not that folder has been filled yet, the refusal names it.
    SimRun run = runSim({"--machine", "SurelyNoSuchMachine"});
    // The code itself is left open: a missing folder counts as bad usage (2), an unknown machine
    // in an existing one as a failure (1).
    EXPECT_NE(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(std::string(VANTORELLE_BIN_DIR) + "/../Resources"), std::string::npos) << run.err;
}

}  // namespace
