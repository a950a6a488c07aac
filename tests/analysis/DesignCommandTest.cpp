// vantorelle-sim tune and diff as a designer uses them: the file written, the original kept, the
// comparison of two machines in its three forms, and bad usage.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AnalysisFixture.h"
#include "ExactAnalysis.h"
#include "MachineDiff.h"
#include "MachineSource.h"
#include "engine/base/PropertyList.h"
#include "support/Command.h"

namespace {

using Json = nlohmann::json;
using testsupport::readFile;
using testsupport::TempDir;

const std::string kData = VANTORELLE_SOURCE_DIR "/assets/data";

// Runs the built program in a process of its own. Where a test has changed its copy of the data,
// it passes that folder with --data.
testsupport::CommandRun sim(std::vector<std::string> arguments) {
    return testsupport::runProgram(std::string(VANTORELLE_BIN_DIR) + "/vantorelle-sim", arguments);
}

// A copy of the shipped data folder the test may change.
void copyData(const TempDir& folder) {
    for (const std::string& prefix : analysistest::kShippedMachines) {
        // Both ends use the bytes as they are. The tests later compare whole files and search for
        // text with exact tabs and line breaks, so a changed line ending would break them.
        std::ofstream(folder.file(prefix + "SlotItems.plist"), std::ios::binary)
            << readFile(kData + "/" + prefix + "SlotItems.plist");
    }
    std::ofstream(folder.file("Levels.plist"), std::ios::binary) << readFile(kData + "/Levels.plist");
}

class DesignCommandTest : public analysistest::AnalysisTest {};

TEST_F(DesignCommandTest, TuneWritesTheFileAndKeepsTheOriginal) {
    TempDir data;
    copyData(data);
    // Kept in memory to prove, byte for byte, that tuning to another file leaves the source as it
    // was.
    const std::string original = readFile(data.file("FlerySlotItems.plist"));
    const std::string out = data.file("FleryTunedSlotItems.plist");

    testsupport::CommandRun run =
        sim({"tune", "--machine", "Flery", "--rtp", "93%", "--out", out, "--data", data.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("before"), std::string::npos);
    // This is the return of the shipped Flery machine before tuning, so a change to that machine's
    // data means a new figure here.
    EXPECT_NE(run.out.find("94.9031 %"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("changed:"), std::string::npos);
    EXPECT_NE(run.out.find(" -> "), std::string::npos);
    EXPECT_EQ(readFile(data.file("FlerySlotItems.plist")), original);

    // The game opens the written file as machine FleryTuned and it pays 93 %.
    analysis::useDataFolder(data.path());
    engine::Result<analysis::OpenedMachine> opened = analysis::openMachine("FleryTuned");
    ASSERT_TRUE(opened.ok()) << opened.error();
    analysis::MachineModel model =
        analysis::MachineModel::build(*opened.value().rules, opened.value().rewards, 25, "FleryTuned")
            .value();
    // The tolerance of 1e-4 is a hundredth of a percentage point: a return from 92.99 % to 93.01 %
    // passes. The file is loaded again for this, so the check covers what was written and not what
    // tune reported.
    EXPECT_NEAR(analysis::analyseExactly(model).value().rtp, 0.93, 1e-4);
    // The data folder is global and the temporary one disappears with this test. Going back to the
    // shipped data and opening a machine from it keeps the tuned machine out of later tests.
    analysis::useDataFolder(kData);
    ASSERT_TRUE(analysis::openMachine("Delux").ok());

    // Without --out the default name is not replaced, and --out may name the original.
    testsupport::CommandRun again =
        testsupport::runCommand("cd " + testsupport::shellQuote(data.path()) + " && " +
                                testsupport::shellQuote(std::string(VANTORELLE_BIN_DIR) + "/vantorelle-sim") +
                                " tune --machine Flery --rtp 93 --data .");
    // The first run already wrote FleryTunedSlotItems.plist to this folder, so the default name is
    // taken and the command refuses to replace it.
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
    testsupport::CommandRun inPlace =
        sim({"tune", "--machine", data.file("FlerySlotItems.plist"), "--rtp", "93", "--out",
             data.file("FlerySlotItems.plist"), "--data", data.path()});
    ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
    // The machine was given by path this time and by prefix before, and the target as "93" in
    // place of "93%". Equal bytes show that both spellings lead to the same tuning and that the
    // search is repeatable.
    EXPECT_EQ(readFile(data.file("FlerySlotItems.plist")), readFile(out));
}

TEST_F(DesignCommandTest, BadRequestsExitWithAReasonAndWriteNothing) {
    TempDir data;
    copyData(data);
    // The text breaks off inside an element, so the file cannot be parsed at all. The Refused
    // machine below is the other kind of failure: well-formed, but with a value that is not
    // accepted.
    std::ofstream(data.file("BrokenSlotItems.plist")) << "<plist><dict><key>WinChance</key><integer>5";
    std::string refused = readFile(data.file("DeluxSlotItems.plist"));
    const std::string winChance = "<key>WinChance</key>\n\t<integer>30</integer>";
    // If the shipped text no longer contains this exact pair, find gives npos and replace throws
    // std::out_of_range, so the test stops instead of going on with an unchanged machine.
    refused.replace(refused.find(winChance), winChance.size(),
                    "<key>WinChance</key>\n\t<integer>300</integer>");
    std::ofstream(data.file("RefusedSlotItems.plist")) << refused;
    const std::string out = data.file("out.plist");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 2 means a bad request, 1 a machine or knob that cannot be used, and 3 a
    // well-formed request whose target is out of reach. The "out and dry run" case names no output
    // itself, because the loop adds --out to every case.
    const Case cases[] = {
        {"no target", {"--machine", "Delux"}, 2, "--rtp R is required"},
        {"no machine", {"--rtp", "95"}, 2, "--machine P is required"},
        {"target not a number", {"--machine", "Delux", "--rtp", "high"}, 2, "--rtp must be a percentage"},
        {"hit frequency of 100",
         {"--machine", "Delux", "--rtp", "95", "--hit-frequency", "100"},
         2,
         "between 0"},
        {"out and dry run", {"--machine", "Delux", "--rtp", "95", "--dry-run"}, 2, "exclude each other"},
        {"option twice", {"--machine", "Delux", "--rtp", "95", "--rtp", "92"}, 2, "given twice"},
        {"unknown option", {"--machine", "Delux", "--rtp", "95", "--fast"}, 2, "unknown option"},
        {"unknown knob", {"--machine", "Delux", "--rtp", "95", "--vary", "chance:1_1_1"}, 1, "no knob"},
        {"unknown machine", {"--machine", "Nowhere", "--rtp", "95"}, 1, "no machine \"Nowhere\""},
        {"broken file", {"--machine", "Broken", "--rtp", "95"}, 1, "Broken"},
        {"refused machine", {"--machine", "Refused", "--rtp", "95"}, 1, "refuses"},
        {"unreachable",
         {"--machine", "Delux", "--rtp", "95", "--vary", "chance:4_6_8"},
         3,
         "cannot be met together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"tune"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"--out", out, "--data", data.path()});
        testsupport::CommandRun run = sim(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The cases share one output path that is never created before the loop, so a file left by
        // any of them would make this and the following checks fail.
        EXPECT_TRUE(readFile(out).empty());
    }
    EXPECT_EQ(readFile(data.file("RefusedSlotItems.plist")), refused);
}

TEST_F(DesignCommandTest, DiffOfAMachineWithItselfShowsNoDifference) {
    for (const std::string& prefix : analysistest::kShippedMachines) {
        SCOPED_TRACE(prefix);
        analysis::MachineModel model = analysistest::shippedModel(prefix);
        analysis::ExactFigures figures = analysis::analyseExactly(model).value();
        // Both sides point at the same model and the same figures, so a row that differs can come
        // from the comparison alone.
        analysis::MachineDiff diff = analysis::diffMachines({"A", &model, &figures}, {"B", &model, &figures});
        EXPECT_TRUE(diff.identical());
        EXPECT_FALSE(diff.lines.empty());
        for (const analysis::DiffRow& row : diff.figures) EXPECT_FALSE(row.differs()) << row.name;
    }
    // One side is a prefix and the other a path to the same file, so the two ways of naming a
    // machine must load the same tables.
    testsupport::CommandRun text = sim({"diff", "Flery", kData + "/FlerySlotItems.plist", "--data", kData});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("No difference."), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find(" pp"), std::string::npos) << text.out;
}

TEST_F(DesignCommandTest, DiffShowsWhatATuningChanged) {
    TempDir data;
    copyData(data);
    std::string tuned = readFile(data.file("DeluxSlotItems.plist"));
    const std::string winChance = "<key>WinChance</key>\n\t<integer>30</integer>";
    // WinChance goes from 30 to 33 and nothing else changes, which makes the expected differences
    // easy to work out by hand.
    tuned.replace(tuned.find(winChance), winChance.size(), "<key>WinChance</key>\n\t<integer>33</integer>");
    std::ofstream(data.file("DeluxTunedSlotItems.plist")) << tuned;
    const std::string page = data.file("diff.html");

    testsupport::CommandRun json =
        sim({"diff", "Delux", "DeluxTuned", "--json", "--html", page, "--data", data.path()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    Json diff = Json::parse(json.out);
    EXPECT_FALSE(diff["identical"].get<bool>());
    std::map<std::string, Json> figures;
    // The rows are indexed by name so that the checks do not depend on their order in the output.
    for (const Json& row : diff["figures"]) figures[row["figure"].get<std::string>()] = row;
    // WinChance scales the return and the hit frequency in proportion: 33 / 30.
    EXPECT_NEAR(figures["return"]["b"].get<double>() / figures["return"]["a"].get<double>(), 1.1, 1e-9);
    // The hit frequency grows by a tenth like the return, from 0.30 to 0.33, and that makes the
    // difference of 0.03.
    EXPECT_NEAR(figures["hit frequency"]["difference"].get<double>(), 0.03, 1e-9);
    EXPECT_TRUE(figures["hit frequency"]["differs"].get<bool>());
    // How often a win comes has no effect on what it pays, so the largest pay must be the same on
    // both sides.
    EXPECT_FALSE(figures["largest pay (x bet)"]["differs"].get<bool>());
    ASSERT_FALSE(diff["lines"].empty());
    for (const Json& line : diff["lines"]) {
        EXPECT_TRUE(line["in_a"].get<bool>() && line["in_b"].get<bool>()) << line["line"];
        // Each line's share of the return stays: only how often a win comes changes.
        EXPECT_NEAR(line["share"]["difference"].get<double>(), 0, 1e-12) << line["line"];
    }

    const std::string html = readFile(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("DeluxTuned ("), std::string::npos);
    EXPECT_NE(html.find("Delux ("), std::string::npos);
    EXPECT_NE(html.find("The machines differ."), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"diff", "Delux"}, 2, "two machines"},
        {{"diff", "Delux", "Flery", "SuperSpin"}, 2, "two machines"},
        {{"diff", "Delux", "Nowhere"}, 1, "no machine \"Nowhere\""},
        {{"diff", "Delux", "Flery", "--bet", "0"}, 2, "--bet must be"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Here --data can go last, since no case ends in an option that lacks its value.
        arguments.insert(arguments.end(), {"--data", data.path()});
        testsupport::CommandRun run = sim(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
