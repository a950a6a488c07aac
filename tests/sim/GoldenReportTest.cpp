// The simulator's reports for the shipped machines, byte for byte: the spin path may get faster, but a
// seed must keep giving the report it always gave. The files in golden/ were written by the simulator
// as it stood before its spin path moved off result strings; rewrite one only for an intended change
// of the rules or of the report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Command.h"

namespace {

const std::string kData = VANTORELLE_SOURCE_DIR "/assets/data";
const std::string kGolden = VANTORELLE_SOURCE_DIR "/tests/sim/golden/";

testsupport::CommandRun sim(const std::vector<std::string>& arguments) {
    return testsupport::runProgram(std::string(VANTORELLE_BIN_DIR) + "/vantorelle-sim", arguments);
}

// The run report without its timing line, the one figure that differs between runs.
std::string withoutTime(const std::string& report) {
    std::string kept;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        end = end == std::string::npos ? report.size() : end + 1;
        std::string line = report.substr(start, end - start);
        if (line.rfind("  Time ", 0) != 0) kept += line;
        start = end;
    }
    return kept;
}

const char* const kMachines[] = {"Delux", "Flery", "SuperSpin", "TenGrand", "TripleHundred"};

TEST(GoldenReportTest, ReplayReportsMatchForEveryMachineAndSeed) {
    struct Case {
        std::string machine;
        std::string seed;
        std::string spins;
    };
    std::vector<Case> cases;
    for (const char* machine : kMachines) {
        for (const char* seed : {"1", "7", "12345"}) cases.push_back({machine, seed, "100000"});
    }
    cases.push_back({"Delux", "1", "1000000"});
    for (const Case& c : cases) {
        const std::string name = "replay-" + c.machine + "-seed" + c.seed + "-spins" + c.spins + ".txt";
        const std::string expected = testsupport::readFile(kGolden + name);
        ASSERT_FALSE(expected.empty()) << name << " is missing";
        testsupport::CommandRun run =
            sim({"--machine", c.machine, "--seed", c.seed, "--spins", c.spins, "--data", kData});
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out, expected) << name;
    }
}

TEST(GoldenReportTest, MonteCarloReportsMatchForEveryMachine) {
    for (const char* machine : kMachines) {
        for (const char* seed : {"1", "99"}) {
            const std::string name = std::string("run-") + machine + "-seed" + seed + "-spins3000000.txt";
            const std::string expected = testsupport::readFile(kGolden + name);
            ASSERT_FALSE(expected.empty()) << name << " is missing";
            // Three chunks: two threads share them unevenly, and the report must not tell.
            testsupport::CommandRun run = sim({"run", "--machine", machine, "--seed", seed, "--spins",
                                               "3000000", "--threads", "2", "--data", kData});
            ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
            EXPECT_EQ(withoutTime(run.out), expected) << name;
        }
    }
}

}  // namespace
