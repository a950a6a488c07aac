// vantorelle-sim analyze and run as a designer uses them: outputs, the HTML page (looked at in
// headless Chromium when it is installed), determinism across thread counts, and bad usage.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "AnalysisFixture.h"
#include "ExactAnalysis.h"
#include "MonteCarlo.h"
#include "support/Command.h"

namespace {

using Json = nlohmann::json;
using testsupport::TempDir;

const std::string kData = VANTORELLE_SOURCE_DIR "/assets/data";

using Outcome = testsupport::CommandRun;
using testsupport::readFile;

// Runs the built program as a separate process, so the tests see just its exit code, standard
// output and standard error. State set inside the test process, such as the data folder, does not
// reach it; that is why the calls pass --data.
Outcome sim(std::vector<std::string> arguments) {
    return testsupport::runProgram(std::string(VANTORELLE_BIN_DIR) + "/vantorelle-sim", arguments);
}

// A program on the search path, or empty.
std::string findProgram(const std::string& name) {
    // getenv gives null when PATH is unset, and a stream cannot be built from null, so an empty
    // text stands in and the search finds nothing.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + name;
        // An empty entry, as in "/bin::/usr/bin", would turn the candidate into "/name" at the
        // root, so it is skipped. The first executable match wins, as in a shell.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

class CommandTest : public analysistest::AnalysisTest {};

TEST_F(CommandTest, AnalyzeWritesTheExactFiguresAsJsonTextAndCsv) {
    // The reference is computed in this process at the same machine and bet as the commands below;
    // the bet has to match in both places for the figures to be comparable.
    analysis::ExactFigures exact = analysis::analyseExactly(analysistest::shippedModel("Flery", 10)).value();

    Outcome json = sim({"analyze", "--machine", "Flery", "--bet", "10", "--json", "--data", kData});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    Json figures = Json::parse(json.out);
    for (const char* key : {"machine", "rtp", "rtp_base", "rtp_free_spins", "hit_frequency", "std_dev",
                            "volatility_index", "lines", "rewards", "return_interval_90", "economy"}) {
        EXPECT_TRUE(figures.contains(key)) << key;
    }
    EXPECT_EQ(figures["machine"], "Flery");
    EXPECT_EQ(figures["bet"], 10);
    // EXPECT_DOUBLE_EQ allows just a few units in the last place, so the JSON must carry the
    // figures at full precision and not rounded as in the text report.
    EXPECT_DOUBLE_EQ(figures["rtp"].get<double>(), exact.rtp);
    EXPECT_DOUBLE_EQ(figures["std_dev"].get<double>(), exact.stdDev);
    double shares = 0;
    ASSERT_FALSE(figures["lines"].empty());
    for (const Json& line : figures["lines"]) {
        // A line may come up in paid spins, in free spins or in both. The sum is tested so that a
        // line with zero probability in one of them still passes, while one that can never occur
        // fails.
        EXPECT_GT(line["probability"].get<double>() + line["free_spin_occurrences"].get<double>(), 0);
        shares += line["share"].get<double>();
    }
    // The shares split the whole return among the listed lines, so a line that is left out or
    // counted twice moves the sum away from 1.
    EXPECT_NEAR(shares, 1.0, 1e-9);
    EXPECT_GT(figures["economy"]["mini_game_credits_per_spin"].get<double>(), 0);
    EXPECT_FALSE(figures["economy"]["assumptions"].empty());

    Outcome text = sim({"analyze", "--machine", "Flery", "--bet", "10", "--data", kData});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    char rtp[64];
    // The text report shows the return as a percentage with four decimals, so the fraction is
    // scaled first: 0.95 becomes "95.0000 %".
    std::snprintf(rtp, sizeof rtp, "%.4f %%", exact.rtp * 100);
    EXPECT_NE(text.out.find(rtp), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Blazing Sevens"), std::string::npos);

    Outcome csv = sim({"analyze", "--machine", "Flery", "--bet", "10", "--csv", "--data", kData});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    // rfind with position 0 can match at the very start and nowhere else, so this checks that the
    // output begins with the header.
    EXPECT_EQ(csv.out.rfind("figure,value\n", 0), 0u);
    EXPECT_NE(csv.out.find("\nrtp,"), std::string::npos);
    EXPECT_NE(csv.out.find("\nresult,key,name,pays,probability,free_spin_occurrences,share\n"),
              std::string::npos);
}

TEST_F(CommandTest, RunGivesTheSameFiguresForASeedWithOneTwoAndEightThreads) {
    // The extra 777 makes the count odd, so neither two nor eight threads can share the spins
    // evenly. A result that depended on how the work is divided would show up here.
    const std::string spins = std::to_string(8 * analysis::kChunkSpins + 777);
    std::vector<Json> runs;
    for (const char* threads : {"1", "2", "8"}) {
        Outcome run = sim({"run", "--machine", "Flery", "--spins", spins, "--seed", "42", "--threads",
                           threads, "--json", "--data", kData});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Json figures = Json::parse(run.out);
        for (const char* key :
             {"spins", "rtp", "std_error", "hit_frequency", "seconds", "spins_per_second", "threads"})
            EXPECT_TRUE(figures.contains(key)) << key;
        // Checked before the field is erased below, since it is the one setting that is meant to
        // differ between the runs.
        EXPECT_EQ(figures["threads"].get<int>(), std::atoi(threads));
        // The timings change from run to run and the thread count by design. With these three
        // gone, the rest must be equal field for field, including the floating-point figures,
        // which are compared without a tolerance.
        figures.erase("seconds");
        figures.erase("spins_per_second");
        figures.erase("threads");
        runs.push_back(figures);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    EXPECT_EQ(runs[0]["spins"].get<uint64_t>(), 8 * analysis::kChunkSpins + 777);
}

TEST_F(CommandTest, TheHtmlReportIsOneSelfContainedPageThatChromiumRenders) {
    TempDir folder;
    const std::string page = folder.file("TenGrand.html");
    // The --spins, --seed and --threads options make analyze play spins as well as compute, and a
    // fixed seed keeps the page the same from one test run to the next.
    Outcome analyzed = sim({"analyze", "--machine", "TenGrand", "--html", page, "--spins", "300000", "--seed",
                            "3", "--threads", "2", "--data", kData});
    ASSERT_EQ(analyzed.exitCode, 0) << analyzed.err;
    const std::string html = readFile(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    for (const char* part :
         {"<h1>TenGrand</h1>", "Pay table", "Distribution of pays", "Convergence of the return", "Free spins",
          "Ten Grand", "<polyline", "<polygon"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // Nothing is fetched and nothing runs.
    for (const char* outside : {"<script", "src=", "href=", "http://", "https://", "@import"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;

    const std::string chromium = findProgram("chromium");
    // GTEST_SKIP returns from the test, so it comes after the checks on the page's text: those
    // count even where no browser is installed.
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed; the page was not rendered";
    const std::vector<std::string> headless = {"--headless", "--no-sandbox", "--disable-gpu",
                                               "--hide-scrollbars",
                                               "--user-data-dir=" + folder.file("profile")};
    std::vector<std::string> dump = headless;
    dump.push_back("--dump-dom");
    dump.push_back("file://" + page);
    Outcome dom = testsupport::runProgram(chromium, dump);
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    // The dumped DOM is what the browser made of the page after parsing, so a chart or heading
    // lost to broken markup is missing here although the file contains its text.
    EXPECT_NE(dom.out.find("<svg"), std::string::npos);
    EXPECT_NE(dom.out.find("Convergence of the return"), std::string::npos);

    std::vector<std::string> shot = headless;
    shot.push_back("--window-size=1100,2400");
    shot.push_back("--screenshot=" + folder.file("TenGrand.png"));
    shot.push_back("file://" + page);
    Outcome screenshot = testsupport::runProgram(chromium, shot);
    ASSERT_EQ(screenshot.exitCode, 0) << screenshot.err;
    const std::string png = readFile(folder.file("TenGrand.png"));
    // A PNG file starts with the byte 0x89 and the letters PNG. The hex escape ends before the P
    // because P is no hex digit.
    EXPECT_EQ(png.rfind("\x89PNG", 0), 0u);
    EXPECT_GT(png.size(), 20000u) << "a page of charts and tables, not a blank one";
}

TEST_F(CommandTest, BadUsageAndUnusableMachinesAreRefusedWithOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // Exit code 2 stands for arguments the program does not accept, and 1 for accepted arguments
    // whose machine cannot be analysed or whose page cannot be written.
    const Case cases[] = {
        {{"analyze"}, 2, "--machine PREFIX is required"},
        {{"analyze", "--machine", "Delux", "--json", "--csv"}, 2, "--json and --csv exclude each other"},
        {{"analyze", "--machine", "Delux", "--bet", "0"},
         2,
         "--bet must be a whole number from 1 to 1000000"},
        {{"analyze", "--machine", "Delux", "--bogus"}, 2, "unknown option \"--bogus\""},
        {{"analyze", "--machine", "../Delux"}, 2, "--machine takes a machine prefix, not a path"},
        {{"analyze", "--machine", "Delux", "--spins"}, 2, "--spins needs a value"},
        {{"run", "--machine", "Delux"}, 2, "--spins N is required"},
        {{"run", "--machine", "Delux", "--spins", "ten"}, 2, "--spins must be a whole number"},
        {{"run", "--machine", "Delux", "--spins", "10", "--threads", "0"}, 2, "--threads must be"},
        {{"run", "--machine", "Delux", "--spins", "10", "--seed", "-1"}, 2, "--seed must be"},
        {{"analyze", "--machine", "Nowhere"}, 1, "machine \"Nowhere\" cannot be analysed"},
        {{"analyze", "--machine", "Delux", "--html", "/nonexistent-folder/page.html", "--spins", "1000"},
         1,
         "cannot write \"/nonexistent-folder/page.html\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The data folder goes in right after the subcommand and not at the end. The case that
        // ends in "--spins" needs that option to stay last; with --data appended, it would no
        // longer be an option without a value.
        arguments.insert(arguments.begin() + 1, {"--data", kData});
        Outcome outcome = sim(arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments.back() << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("vantorelle-sim: " + c.message), std::string::npos) << outcome.err;
        // Standard output must stay empty on failure, so that a script reading it never takes an
        // error for a result.
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    }
    // This case names its own data folder, so it cannot go through the loop above, which adds the
    // shipped one to its arguments.
    Outcome missingData =
        sim({"run", "--machine", "Delux", "--spins", "10", "--data", "/nonexistent-folder"});
    EXPECT_EQ(missingData.exitCode, 2);
    EXPECT_NE(missingData.err.find("data folder \"/nonexistent-folder\" not found"), std::string::npos);
}

// A machine the game loads whose normal free spins can turn special: analyze says why it has no
// exact figures, run still plays it.
TEST_F(CommandTest, AMachineWithoutExactFiguresIsStillPlayedByRun) {
    TempDir data;
    testsupport::LevelsBuilder::standard().write(data);
    testsupport::MachineBuilder machine;
    machine.winChance(25).bets({1, 5, 25});
    // Symbol 10 on the last reel gives normal free spins, and symbol 6, which gives special ones,
    // is on all three reels. A normal free spin can therefore land on 6, which is the turn that
    // the exact analysis declines.
    machine.reel(0, {4, 6, 12}).reel(1, {4, 6, 12}).reel(2, {4, 10, 12, 6});
    machine.plainSymbol(4).plainSymbol(6).plainSymbol(12).symbol(10,
                                                                 {{"freeSpin", true}, {"freeSpinCount", 2}});
    machine.symbol(
        6, {{"type", 6}, {"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 1}, {"nudge", -1}});
    machine.reward("4_4_4", 5, 100, "Fours").reward("12_12_12", 20, 100, "Twelves");
    machine.write(data, "Turning");
    machine.write(data, "Delux");

    Outcome analyzed = sim({"analyze", "--machine", "Turning", "--data", data.path()});
    EXPECT_EQ(analyzed.exitCode, 1) << analyzed.out;
    EXPECT_NE(analyzed.err.find("turn special"), std::string::npos) << analyzed.err;

    Outcome run = sim(
        {"run", "--machine", "Turning", "--spins", "100000", "--seed", "1", "--json", "--data", data.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Json figures = Json::parse(run.out);
    // The count shows that free spins were really played; without them the run would prove nothing
    // about this machine.
    EXPECT_GT(figures["free_spins"].get<uint64_t>(), 0u);
    // With no exact analysis to compare against, the field is left out and not filled with a zero
    // or a null.
    EXPECT_FALSE(figures.contains("exact_rtp"));
}

TEST_F(CommandTest, TheDefaultSimulatorIsUnchangedAndItsHelpNamesTheSubcommands) {
    // Without a subcommand the program prints its plain statistics report, and the opening lines
    // are compared exactly, up to the line break.
    Outcome report = sim({"--machine", "Delux", "--spins", "200", "--seed", "1", "--data", kData});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(report.out.rfind("*************************\n**********Stats**********\n", 0), 0u)
        << report.out;
    EXPECT_NE(report.out.find("Total Spins: 200\n"), std::string::npos);

    Outcome help = sim({"--help"});
    EXPECT_NE(help.out.find("analyze --machine PREFIX"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("run --machine PREFIX --spins N"), std::string::npos);
    Outcome analyzeHelp = sim({"analyze", "--help"});
    EXPECT_EQ(analyzeHelp.exitCode, 0);
    EXPECT_NE(analyzeHelp.out.find("--html FILE"), std::string::npos);
}

}  // namespace
