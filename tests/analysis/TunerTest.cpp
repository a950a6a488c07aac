// The tuner on machines whose answer is worked out by hand, on every shipped machine (the file it
// writes loads in the game and pays what was asked), and on targets or machines it must refuse.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AnalysisFixture.h"
#include "ExactAnalysis.h"
#include "MachineCheck.h"
#include "MachineFileEdit.h"
#include "MachineSource.h"
#include "Tuner.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "support/Command.h"

namespace {

using analysis::TuneRequest;
using analysis::TuneResult;
using testsupport::MachineBuilder;
using testsupport::TempDir;

// Asks the tuner for a return and checks the machine it gives back against figures worked out by
// hand, models built from scratch and the game's own loading. requestFor() prepares a request,
// tune() runs it with fresh CandidateRules, and changesOf() reduces the result to knob names and
// new values. The data folder set by useDataFolder() is shared by the whole process, so tests that
// read shipped machines set it first, and the one that points it at a temporary folder puts it
// back.
const std::string kShippedData = VANTORELLE_SOURCE_DIR "/assets/data";

// Reels [4, 6, 12] (strips of 6 positions, 216 combinations): one combination each for 4_4_4
// (2 x the bet) and 6_6_6 (4 x); 12 has no kind and makes no line. A win keeps 4_4_4 with weight
// c4 and 6_6_6 with c6, so the return is W/100 x (2 c4 + 4 c6) / (c4 + c6) and the hit frequency
// is W/100.
MachineBuilder paperMachine() {
    MachineBuilder machine;
    // With W = 20 and equal weights the return is 0.2 x (2 + 4) / 2 = 0.6, which the first test
    // expects as the figure before tuning.
    machine.winChance(20);
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {4, 6, 12});
    machine.plainSymbol(4).plainSymbol(6).symbol(12, {});
    machine.reward("4_4_4", 2, 100, "Fours").reward("6_6_6", 4, 100, "Sixes");
    return machine;
}

// The changes are listed in the order the tuner must report them, with WinChance first, because
// the test reads the first entry as the new WinChance.
struct PaperCase {
    const char* name;
    analysis::TuneTargets targets;
    std::vector<std::pair<std::string, int>> changes;
};

// A gtest ASSERT cannot be used in a function that returns a value, so a failed run is recorded
// with EXPECT and a default TuneResult is returned. The caller goes on after that and has to check
// met itself.
TuneResult tune(const TuneRequest& request) {
    analysis::CandidateRules rules;
    engine::Result<TuneResult> result = analysis::tuneMachine(request, rules);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : TuneResult{};
}

// Sets only the machine, its names and the target return. The bet, the knob list and the other
// targets keep the defaults of TuneRequest unless the test changes them afterwards.
TuneRequest requestFor(const engine::VariantMap& machine, const std::string& prefix, double rtp) {
    TuneRequest request;
    request.machine = machine;
    request.prefix = prefix;
    request.fileName = prefix + "SlotItems.plist";
    request.targets.rtp = rtp;
    return request;
}

// Keeps the tuner's order, so comparing with an expected list also checks which knob comes first.
// The value a knob had before is left out.
std::vector<std::pair<std::string, int>> changesOf(const TuneResult& result) {
    std::vector<std::pair<std::string, int>> changes;
    for (const analysis::KnobChange& change : result.changes)
        changes.emplace_back(change.knob.name(), change.to);
    return changes;
}

class TunerTest : public analysistest::AnalysisTest {};

TEST_F(TunerTest, FindsTheAnswerWorkedOutOnPaper) {
    const PaperCase cases[] = {
        // Mean win pay (2 + 4) / 2 = 3: 90 % needs W = 30; no chance alone can (W = 20 caps it at 80 %).
        {"one knob", {0.90, std::nullopt, std::nullopt}, {{"WinChance", 30}}},
        // A hit frequency of 25 % fixes W = 25, so the mean win pay must be 3.6: with c6 = 100 that is
        // (2 c4 + 400) / (c4 + 100) = 3.6, c4 = 25 (c6 alone would need 400).
        {"two knobs", {0.90, std::nullopt, 0.25}, {{"WinChance", 25}, {"chance:4_4_4", 25}}},
    };
    for (const PaperCase& c : cases) {
        SCOPED_TRACE(c.name);
        TuneRequest request = requestFor(paperMachine().build(), "Paper", c.targets.rtp);
        request.bet = 1;
        // Replaces all the targets at once, including the return set by requestFor(), which is the
        // same number.
        request.targets = c.targets;
        TuneResult result = tune(request);
        EXPECT_TRUE(result.met) << result.why;
        EXPECT_EQ(changesOf(result), c.changes);
        // Whole-number settings hit both targets exactly, so only rounding is allowed for: 0.30 x
        // 3 = 0.9, and 0.25 x (2 x 25 + 4 x 100) / 125 = 0.25 x 3.6 = 0.9.
        EXPECT_NEAR(result.after.rtp, c.targets.rtp, 1e-12);
        EXPECT_NEAR(result.before.rtp, 0.6, 1e-12);
        // The hit frequency is optional and may be read only where the case sets one.
        if (c.targets.hitFrequency) {
            EXPECT_NEAR(result.after.hitFrequency, *c.targets.hitFrequency, 1e-12);
        }
        EXPECT_EQ(engine::valueForKey(result.machine, "WinChance").asInt(), c.changes[0].second);
    }
}

// A value the file holds outside the searched range (WinChance 0 loads, but draws no win) is reported
// as the file has it, and the machine written holds the value found.
TEST_F(TunerTest, ReportsAValueOutsideTheRangeAsTheFileHasIt) {
    // The later winChance(0) takes the place of the 20 set in paperMachine(). The answer is still
    // 30, since the pays and their weights are the same.
    TuneRequest request = requestFor(paperMachine().winChance(0).build(), "Paper", 0.90);
    request.bet = 1;
    TuneResult result = tune(request);
    ASSERT_TRUE(result.met) << result.why;
    // Stops the test if the list differs, because the next check reads changes[0].
    ASSERT_EQ(changesOf(result), (std::vector<std::pair<std::string, int>>{{"WinChance", 30}}));
    EXPECT_EQ(result.changes[0].knob.inFile, 0);
    EXPECT_EQ(engine::valueForKey(result.machine, "WinChance").asInt(), 30);
    EXPECT_EQ(result.before.rtp, 0);
}

// Re-deriving the distributions for new chances gives what building the changed machine gives.
TEST_F(TunerTest, ReselectedModelMatchesARebuiltOne) {
    analysis::OpenedMachine opened = analysistest::openShipped("Flery");
    engine::VariantMap file = engine::FileUtils::getInstance().readValueMap("FlerySlotItems.plist").value();
    analysis::MachineModel model = analysistest::shippedModel("Flery");
    std::vector<int> chances;
    // Holds one chance for each reward key, in the order of model.keys(). reselect() takes the
    // whole list, so the keys that do not change must be in it with their present chance.
    for (const analysis::RewardKey& key : model.keys()) chances.push_back(key.chance);
    for (std::size_t k = 0; k < model.keys().size(); ++k) {
        if (model.keys()[k].key != "44_44_44") continue;
        chances[k] = 80;
        // The same chance goes into the list and into the file tables, as does WinChance 23 below.
        // If the two drifted apart, the comparison would be between two different machines.
        file["Rewards"].asMap()["44_44_44"].asMap()["chance"] = 80;
    }
    file["WinChance"] = 23;
    model.reselect(23, chances);

    analysis::CandidateRules rules;
    // An empty answer from check() means the changed tables are accepted, so a refusal shows up
    // here and not as a wrong figure later.
    ASSERT_TRUE(rules.check(file, "FlerySlotItems.plist", "Flery").empty());
    analysis::MachineModel rebuilt = rules.model(file, 25, "Flery").value();
    analysis::ExactFigures fast = analysis::analyseExactly(model).value();
    analysis::ExactFigures slow = analysis::analyseExactly(rebuilt).value();
    // The same sums in another order: equal to the last few bits.
    const std::pair<const char*, std::pair<double, double>> figures[] = {
        {"rtp", {fast.rtp, slow.rtp}},
        {"rtpFreeSpins", {fast.rtpFreeSpins, slow.rtpFreeSpins}},
        {"variance", {fast.variance, slow.variance}},
        {"nudgedWinFrequency", {fast.nudgedWinFrequency, slow.nudgedWinFrequency}},
        {"gameDrawsPerSpin", {fast.gameDrawsPerSpin, slow.gameDrawsPerSpin}},
        {"freeSpinHitFrequency", {fast.freeSpinHitFrequency, slow.freeSpinHitFrequency}},
    };
    // The tolerance is relative, since a variance and a frequency differ widely in size. Where the
    // rebuilt figure is 0 the two must be equal.
    for (const auto& [name, pair] : figures)
        EXPECT_NEAR(pair.first, pair.second, 1e-12 * std::abs(pair.second)) << name;
    EXPECT_NEAR(fast.hitFrequency, 0.23, 1e-12);
    // Shows that the new chances moved the return at all, so the agreement above is not between
    // two models that stayed as shipped.
    EXPECT_NE(fast.rtp, analysis::analyseExactly(analysistest::shippedModel("Flery")).value().rtp);
}

// Each shipped machine to 92 %, 95 % and its own return; the file written from the result loads
// through the game's own loading and its exact return is the one reported.
TEST_F(TunerTest, TunesEveryShippedMachineAndTheFileLoadsInTheGame) {
    for (const std::string& prefix : analysistest::kShippedMachines) {
        analysis::useDataFolder(kShippedData);
        const std::string original = testsupport::readFile(kShippedData + "/" + prefix + "SlotItems.plist");
        const engine::VariantMap file = engine::parsePropertyList(original).value().asMap();
        const double own = analysis::analyseExactly(analysistest::shippedModel(prefix)).value().rtp;
        for (double target : {0.92, 0.95, own}) {
            SCOPED_TRACE(prefix + " to " + std::to_string(target));
            // An earlier target of this machine leaves the folder pointing at its own temporary
            // data, so it is set back before each tuning.
            analysis::useDataFolder(kShippedData);
            TuneResult result = tune(requestFor(file, prefix, target));
            ASSERT_TRUE(result.met) << result.why;
            EXPECT_LE(std::abs(result.after.rtp - target), analysis::kReturnTolerance);
            EXPECT_LE(result.changes.size(), 2u);
            // An exact comparison works here because target is a copy of own. A machine that
            // already pays what is asked must come back untouched.
            if (target == own) {
                EXPECT_TRUE(result.changes.empty());
                EXPECT_EQ(result.machine, file);
            }
            for (const analysis::KnobChange& change : result.changes) {
                EXPECT_GE(change.to, change.knob.minimum);
                EXPECT_LE(change.to, change.knob.maximum);
            }

            // Each change becomes a path and a number for the file editor. When nothing changed
            // the list is empty, and the file must still come through the editor and load.
            std::vector<analysis::FileEdit> edits;
            for (const analysis::KnobChange& change : result.changes)
                edits.push_back({change.knob.path(), change.to});
            engine::Result<analysis::EditedFile> edited = analysis::editMachineFile(original, edits);
            ASSERT_TRUE(edited.ok()) << edited.error();
            TempDir data;
            // The shipped files go in first. When the machine being tuned is Delux, the edited
            // file written below replaces this copy; in the other order the shipped one would
            // overwrite the edit.
            for (const char* name : {"DeluxSlotItems.plist", "Levels.plist"}) {
                std::ofstream(data.path() + "/" + name) << testsupport::readFile(kShippedData + "/" + name);
            }
            // Binary mode keeps the bytes as the editor gave them. The stream is a temporary that
            // closes at the end of the statement, so the file is complete before openMachine()
            // reads it.
            std::ofstream(data.path() + "/" + prefix + "SlotItems.plist", std::ios::binary)
                << edited.value().bytes;
            analysis::useDataFolder(data.path());
            // Has to exist before the machine is opened, or warnings logged while loading would be
            // missed.
            engine::LogCapture log;
            engine::Result<analysis::OpenedMachine> opened = analysis::openMachine(prefix);
            ASSERT_TRUE(opened.ok()) << opened.error();
            for (const std::string& line : log.lines())
                EXPECT_EQ(line.find("warning"), std::string::npos) << line;
            analysis::MachineModel model =
                analysis::MachineModel::build(*opened.value().rules, opened.value().rewards, 25, prefix)
                    .value();
            analysis::ExactFigures loaded = analysis::analyseExactly(model).value();
            // Compares to within a few units in the last place, since the loaded file must
            // describe the very machine the tuner reported. The next check measures it against the
            // requested return, where the tuner's tolerance applies.
            EXPECT_DOUBLE_EQ(loaded.rtp, result.after.rtp);
            EXPECT_LE(std::abs(loaded.rtp - target), analysis::kReturnTolerance);
            // Empties the pool on each pass, so autoreleased objects do not pile up over three
            // targets for every machine.
            engine::AutoreleasePool::current().drain();
        }
    }
    // Puts the shipped folder back and opens a machine from it, so later tests in this process do
    // not start from the last temporary folder.
    analysis::useDataFolder(kShippedData);
    ASSERT_TRUE(analysis::openMachine("Delux").ok());
}

TEST_F(TunerTest, MeetsVolatilityAndVariesPaysAndCountsWhenAsked) {
    analysis::useDataFolder(kShippedData);
    struct Case {
        const char* machine;
        analysis::TuneTargets targets;
        const char* knobs;
        // The kinds of knob that the list in knobs lets the tuner turn; a change of any other kind
        // fails the case.
        std::vector<analysis::KnobKind> allowed;
    };
    const Case cases[] = {
        {"Delux",
         {0.95, 6.0, std::nullopt},
         "WinChance,chance",
         {analysis::KnobKind::WinChance, analysis::KnobKind::RewardChance}},
        {"TripleHundred",
         {0.92, std::nullopt, std::nullopt},
         "amounts,free-spins",
         {analysis::KnobKind::RewardAmount, analysis::KnobKind::FreeSpinCount}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        const engine::VariantMap file =
            engine::FileUtils::getInstance().readValueMap(std::string(c.machine) + "SlotItems.plist").value();
        TuneRequest request = requestFor(file, c.machine, c.targets.rtp);
        request.targets = c.targets;
        request.knobList = c.knobs;
        TuneResult result = tune(request);
        ASSERT_TRUE(result.met) << result.why;
        EXPECT_TRUE(analysis::meetsTargets(result.after, c.targets));
        // Checked relative to the target: with 6.0 asked for, the result may be off by 6 times the
        // tolerance.
        if (c.targets.volatilityIndex) {
            EXPECT_LE(std::abs(result.after.volatilityIndex / *c.targets.volatilityIndex - 1),
                      analysis::kVolatilityTolerance);
        }
        // Without a change the loop below would check nothing and the case would pass empty.
        ASSERT_FALSE(result.changes.empty());
        for (const analysis::KnobChange& change : result.changes) {
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), change.knob.kind), c.allowed.end())
                << change.knob.name();
            // Kinds stay whole numbers in the file.
            const std::vector<std::string> path = change.knob.path();
            // Follows the knob's path into the tuned machine with a pointer, as the steps are
            // references into nested maps. A path of one key, such as WinChance, is done before
            // the loop starts.
            const engine::Variant* value = &engine::valueForKey(result.machine, path[0]);
            for (std::size_t i = 1; i < path.size(); ++i)
                value = &engine::valueForKey(value->asMap(), path[i]);
            EXPECT_EQ(value->getType(), engine::Variant::Type::Int);
            EXPECT_EQ(value->asInt(), change.to);
        }
    }
}

// The return a machine has with one pay, multiplier or count changed is found again from the original
// with that knob alone, at that value.
TEST_F(TunerTest, FindsTheValueOfAStructuralKnobBack) {
    analysis::useDataFolder(kShippedData);
    struct Case {
        const char* machine;
        const char* knob;
        int value;
    };
    const Case cases[] = {
        {"TenGrand", "free-spins:78", 3}, {"Flery", "multiplier:42", 3}, {"Delux", "amount:2_2_2", 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        const engine::VariantMap file =
            engine::FileUtils::getInstance().readValueMap(std::string(c.machine) + "SlotItems.plist").value();
        analysis::CandidateRules rules;
        TuneRequest request = requestFor(file, c.machine, 1.0);
        // Naming a single knob leaves the tuner no other way to reach the return, so it has to
        // come back to the same value.
        request.knobList = c.knob;
        analysis::MachineModel model = analysistest::shippedModel(c.machine);
        // knobsOf() is given one share for each reward key, so the list is sized from the model.
        // Zeros will do, as only the one named knob is taken from the answer.
        std::vector<double> shares(model.keys().size(), 0.0);
        analysis::Knob knob = analysis::knobsOf(file, model, shares, c.knob).value().at(0);
        // Changes a copy, because file is compared with nothing but still stands for the machine
        // the request starts from.
        engine::VariantMap changed = file;
        analysis::setKnob(changed, knob, c.value);
        ASSERT_TRUE(rules.check(changed, request.fileName, c.machine).empty());
        // The target is the exact return of the changed machine, in place of the 1.0 passed to
        // requestFor(), so there is a value of the knob that meets it.
        request.targets.rtp =
            analysis::analyseExactly(rules.model(changed, 25, c.machine).value()).value().rtp;

        TuneResult result = tune(request);
        ASSERT_TRUE(result.met) << result.why;
        EXPECT_EQ(changesOf(result), (std::vector<std::pair<std::string, int>>{{c.knob, c.value}}));
        // Comparing the whole machine shows that the tuner left every other entry as it was.
        EXPECT_EQ(result.machine, changed);
        EXPECT_DOUBLE_EQ(result.after.rtp, request.targets.rtp);
    }
}

TEST_F(TunerTest, SaysWhenTargetsCannotBeMetOrTheRequestIsWrong) {
    analysis::useDataFolder(kShippedData);
    const engine::VariantMap delux =
        engine::FileUtils::getInstance().readValueMap("DeluxSlotItems.plist").value();

    // With WinChance held, 20 % of spins winning at most 4 x the bet cannot return 200 %; the closest
    // machine keeps 4_4_4 as rare as it can be: 0.2 x (2 x 1 + 4 x 100) / 101.
    TuneRequest unreachable = requestFor(paperMachine().build(), "Paper", 2.0);
    unreachable.bet = 1;
    unreachable.knobList = "chance";
    // A target out of reach is not an error: the run succeeds with met false, a reason in why and
    // the closest machine found. Only a wrong request, as in the cases below, gives a failed
    // Result.
    TuneResult result = tune(unreachable);
    EXPECT_FALSE(result.met);
    EXPECT_NE(result.why.find("return"), std::string::npos) << result.why;
    EXPECT_NE(result.why.find("chance:4_4_4 at its smallest value 1"), std::string::npos) << result.why;
    // About 0.796, just under the 0.8 that would need every win to be 6_6_6. The weight of 4_4_4
    // stops at 1 and cannot go to 0.
    EXPECT_NEAR(result.after.rtp, 0.2 * 402 / 101, 1e-12);

    engine::VariantMap refused = delux;
    refused["WinChance"] = 150;
    struct Case {
        const char* name;
        engine::VariantMap machine;
        std::string knobs;
        double rtp;
        const char* message;
    };
    // Each case spoils one part of a request. One unknown name fails the whole knob list although
    // WinChance beside it is valid, and "free-spins" is a known kind of which Delux has no knob.
    const Case cases[] = {
        {"refused machine", refused, analysis::kDefaultKnobList, 0.95, "refuses"},
        {"unknown knob", delux, "WinChance,chance:99_99_99", 0.95, "no knob \"chance:99_99_99\""},
        {"knob of a kind the machine lacks", delux, "free-spins", 0.95, "names no knob"},
        {"target return of zero", delux, analysis::kDefaultKnobList, 0.0, "above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuneRequest request = requestFor(c.machine, "Delux", c.rtp);
        request.knobList = c.knobs;
        analysis::CandidateRules rules;
        // Calls the tuner directly, because tune() records a failed Result as a test failure and
        // here the failure is what is wanted.
        engine::Result<TuneResult> failed = analysis::tuneMachine(request, rules);
        ASSERT_FALSE(failed.ok());
        EXPECT_NE(failed.error().find(c.message), std::string::npos) << failed.error();
    }
}

}  // namespace
