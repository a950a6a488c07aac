/*
 * Checks what SlotsDataManager takes from a machine file, what it keeps from before and what it
 * does when the file cannot be used. loadSlots() replaces the reel strips and the win chance,
 * merges the symbol records and clears the free spins, while the bets are read at creation only.
 * Tests write a machine with MachineBuilder and load it by name, so the file must exist before the
 * load. A refused load returns an error and leaves the earlier state in place; if the very first
 * machine is refused, the tables are empty but still answer.
 */
#include <gtest/gtest.h>

#include "OutcomeSelection.h"
#include "RulesFixture.h"
#include "SlotsDataManager.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"

namespace {

using testsupport::MachineBuilder;
using Strip = std::vector<int>;

class MachineLoadingTest : public RulesTest {};

// The blank before the symbol at place i, counted from 0, is 2 * i + 1, so a list of n symbols
// gives 2 * n stops. In {8, 8} the symbols are equal but their blanks are 1 and 3. Blanks are thus
// odd, and the symbols configured in these tests are even.
TEST(ReelStripBuilding, EveryConfiguredSymbolFollowsItsOwnBlank) {
    auto list = [](std::vector<int> ids) {
        engine::VariantList out;
        for (int id : ids) out.emplace_back(id);
        return out;
    };
    EXPECT_EQ(ReelStrips::buildReelStrip(list({2, 4, 6})), (Strip{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ReelStrips::buildReelStrip(list({8, 8})), (Strip{1, 8, 3, 8}));
    EXPECT_EQ(ReelStrips::buildReelStrip(list({})), Strip{});
    // Integers written as text are read as their value.
    EXPECT_EQ(ReelStrips::buildReelStrip(engine::VariantList{"14", 2}), (Strip{1, 14, 3, 2}));
}

TEST_F(MachineLoadingTest, LoadBuildsStripsFromTheReelLists) {
    MachineBuilder machine = basicMachine();
    machine.reel(1, {8, 8, 12}).reel(2, {12, 4, 2, 4}).plainSymbol(8);
    engine::RefPtr<SlotsDataManager> rules = loadFresh(machine);
    const auto& strips = *rules->getRheelsSetupVector();
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips.at(0), (Strip{1, 2, 3, 4, 5, 12}));
    EXPECT_EQ(strips.at(1), (Strip{1, 8, 3, 8, 5, 12}));
    EXPECT_EQ(strips.at(2), (Strip{1, 12, 3, 4, 5, 2, 7, 4}));
    EXPECT_EQ(rules->getSpinPrefix(), "Fixture");
    EXPECT_EQ(rules->getWinChance(), 30);
}

TEST_F(MachineLoadingTest, SymbolRecordsCarryTheFileFieldsAndDefaults) {
    MachineBuilder machine = basicMachine();
    // The type 40 differs from the identifier 4 so that a mix-up of the two shows, and the
    // multiplier is text to check that it is read as the number 3.
    machine.symbol(4, {{"type", 40},
                       {"wild", true},
                       {"multiplier", "3"},
                       {"nudge", -1},
                       {"freeSpin", true},
                       {"specialFreeSpin", true},
                       {"freeSpinCount", 7},
                       {"isBar", true},
                       {"sound", "bell"}});
    engine::RefPtr<SlotsDataManager> rules = loadFresh(machine);
    SlotItemModel* full = rules->getSlotItemModelWithID(4);
    EXPECT_EQ(full->identifier, 4);
    EXPECT_EQ(full->type, 40);
    EXPECT_TRUE(full->wild);
    EXPECT_EQ(full->multiplier, 3);
    EXPECT_EQ(full->nudge, -1);
    EXPECT_TRUE(full->freeSpin);
    EXPECT_TRUE(full->specialFreeSpin);
    EXPECT_EQ(full->freeSpinCount, 7);
    EXPECT_TRUE(full->isBar);
    EXPECT_EQ(full->sound, "bell");

    SlotItemModel* plain = rules->getSlotItemModelWithID(2);
    EXPECT_EQ(plain->type, 2);
    EXPECT_EQ(plain->multiplier, 1);
    EXPECT_FALSE(plain->wild || plain->freeSpin || plain->specialFreeSpin || plain->isBar);
    EXPECT_EQ(plain->nudge, 0);
    EXPECT_EQ(plain->sound, "");
}

TEST_F(MachineLoadingTest, BlanksAndUndefinedIdentifiersGetDefaultRecordsOutsideTheTable) {
    engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine());
    // Taken before the lookups, because asking for an unknown identifier makes a record; the
    // second reading shows that such records stay out of the table. 7 and 9 are blanks, 1000 is
    // simply not defined.
    std::size_t tableSize = rules->getSymbolTableSize();
    EXPECT_EQ(tableSize, 4u);  // 2, 4, 12 and the null symbol 0
    for (int identifier : {7, 9, 1000}) {
        SlotItemModel* record = rules->getSlotItemModelWithID(identifier);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->identifier, identifier);
        EXPECT_EQ(record->type, 0);
        EXPECT_EQ(record->multiplier, 1);
        EXPECT_FALSE(record->wild || record->freeSpin || record->specialFreeSpin || record->isBar);
        EXPECT_EQ(rules->getSlotItemModelWithID(identifier), record) << "asked twice";
    }
    EXPECT_EQ(rules->getSymbolTableSize(), tableSize);
    EXPECT_EQ(rules->getSlotItemModelWithID(0)->identifier, 0);
}

TEST_F(MachineLoadingTest, RecordsTheNewFileDoesNotDefineStay) {
    MachineBuilder first = basicMachine();
    first.reel(0, {2, 4, 6, 8, 10, 12})
        .plainSymbol(6)
        .plainSymbol(8)
        .symbol(10, {{"type", 10}, {"multiplier", 5}});
    engine::RefPtr<SlotsDataManager> rules = loadFresh(first, "First");
    basicMachine().write(dir_, "Second");
    // Symbol records are merged while strips are replaced: 6, 8 and 10 are defined only in the
    // first file and keep their records, yet the reel shrinks to 2, 4, 12. A lookup can therefore
    // find a symbol that the current machine does not use.
    ASSERT_TRUE(rules->loadSlots("Second").ok());
    EXPECT_EQ(rules->getSlotItemModelWithID(8)->type, 8);
    EXPECT_EQ(rules->getSlotItemModelWithID(10)->multiplier, 5);
    EXPECT_EQ(rules->getRheelsSetupVector()->at(0), (Strip{1, 2, 3, 4, 5, 12}));
}

TEST_F(MachineLoadingTest, LoadingClearsTheFreeSpinCountAndTheSpecialFlag) {
    engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine());
    // Left during special free spins, with some to go or after the last one was used.
    for (int remaining : {5, 0}) {
        SCOPED_TRACE(remaining);
        // Adding 0 spins still sets the flag, so the second round starts with the flag up and a
        // count of 0. A load that cleared the flag only when it found spins left would fail there.
        rules->addFreeSpins(remaining, true);
        ASSERT_TRUE(rules->isSpecialFreeSpin());
        ASSERT_TRUE(rules->loadSlots("Fixture").ok());
        EXPECT_EQ(rules->getFreeSpinCount(), 0);
        EXPECT_FALSE(rules->isFreeSpin());
        EXPECT_FALSE(rules->isSpecialFreeSpin());
    }
}

TEST_F(MachineLoadingTest, CreationReadsBetsButNotTheWinChance) {
    // The environment's Delux file: WinChance 30, bets 1, 5, 25.
    engine::RefPtr<SlotsDataManager> rules = SlotsDataManager::create();
    EXPECT_EQ(rules->getSpinPrefix(), "Delux");
    // The win chance stays 0 until the first loadSlots(), although the file says 30, so a machine
    // has to be loaded before this value is relied on.
    EXPECT_EQ(rules->getWinChance(), 0);
    EXPECT_EQ(*rules->getBetsArray(), (engine::VariantList{1, 5, 25}));
    EXPECT_FALSE(rules->isSpecialFreeSpin());

    MachineBuilder other = basicMachine(70);
    other.bets({7, 8});
    other.write(dir_, "Other");
    ASSERT_TRUE(rules->loadSlots("Other").ok());
    EXPECT_EQ(rules->getWinChance(), 70);
    EXPECT_EQ(*rules->getBetsArray(), (engine::VariantList{1, 5, 25}));

    // A later machine may lack Bets, since loading does not take them over; at creation the same
    // gap gets the file refused.
    basicMachine(10).remove("Bets").write(dir_, "NoBets");
    ASSERT_TRUE(rules->loadSlots("NoBets").ok());
    EXPECT_EQ(*rules->getBetsArray(), (engine::VariantList{1, 5, 25}));
}

TEST_F(MachineLoadingTest, SlotsItemMapRereadsTheCurrentFile) {
    engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine(30));
    basicMachine(55).write(dir_, "Fixture");
    // The file on disk is newer than the loaded tables here. The call reads it again and returns
    // 55, while the win chance in use stays 30 until a load.
    engine::VariantMap* cache = rules->getSlotsItemMap();
    EXPECT_EQ(engine::valueForKey(*cache, "WinChance").asInt(), 55);
    EXPECT_EQ(rules->getWinChance(), 30) << "reading the file does not load it";
}

TEST_F(MachineLoadingTest, EmptySpinPrefixIsReported) {
    engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine());
    rules->setSpinPrefix("");
    engine::LogCapture log;
    EXPECT_EQ(rules->getSpinPrefix(), "");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Assert failed: spin prefix is empty"}));
}

// Every way a machine can be refused leaves the previous machine in place.
TEST_F(MachineLoadingTest, RefusedMachineChangesNothing) {
    MachineBuilder before = basicMachine(30);
    // These values differ from what a new load would leave: multiplier 2 instead of 1, and 3
    // special free spins, which a successful load resets. A load that stopped halfway would thus
    // leave a trace.
    before.symbol(4, {{"type", 4}, {"multiplier", 2}});
    engine::RefPtr<SlotsDataManager> rules = loadFresh(before, "Before");
    rules->addFreeSpins(3, true);
    const ReelStripMap stripsBefore = *rules->getRheelsSetupVector();

    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        const char* logged;
    };
    auto file = [](const MachineBuilder& machine) {
        return engine::writeXmlPropertyList(engine::Variant(machine.build()));
    };
    // A WinChance of 50 needs losing lines as well as winning ones. Here each reel symbol is a bar
    // with a nudge and any_bars pays, so no losing line is left.
    MachineBuilder everyLineWins = basicMachine(50);
    everyLineWins.reward("any_bars", 1);
    for (int id : {2, 4, 12}) everyLineWins.symbol(id, {{"type", id}, {"isBar", true}, {"nudge", -1}});
    MachineBuilder nothingCanWin = basicMachine(50);
    // The third argument is the chance of giving the reward. At 0 for each key no win can be
    // handed out, so a WinChance of 50 cannot be met either.
    for (const char* key : {"2_2_2", "4_4_4", "12_12_12"}) nothingCanWin.reward(key, 10, 0);
    const Case cases[] = {
        {"missing file", "", "BrokenSlotItems.plist"},
        {"not a property list", "<<< definitely not a plist", "BrokenSlotItems.plist"},
        {"no WinChance", file(basicMachine().remove("WinChance")), "\"WinChance\""},
        {"reel too short", file(basicMachine().reel(1, {12, 2})), "\"ReelMap\""},
        {"ReelMap not a dictionary", file(basicMachine().set("ReelMap", 5)), "\"ReelMap\""},
        {"every line wins", file(everyLineWins), "\"WinChance\""},
        {"no key can pass its chance", file(nothingCanWin), "\"WinChance\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        // Declared after the folder, so the search path is restored before the folder is removed.
        // A new folder for each case keeps one case's file from being found by the next.
        testsupport::SearchPathGuard front(folder.path());
        if (!c.bytes.empty()) folder.write("BrokenSlotItems.plist", c.bytes);
        engine::LogCapture log;
        engine::Status loaded = rules->loadSlots("Broken");
        EXPECT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().find("BrokenSlotItems.plist"), std::string::npos) << loaded.error();
        ASSERT_FALSE(log.lines().empty());
        for (const std::string& line : log.lines()) {
            EXPECT_NE(line.find("BrokenSlotItems.plist"), std::string::npos) << line;
        }
        EXPECT_TRUE(log.contains(c.logged));

        EXPECT_EQ(rules->getSpinPrefix(), "Before");
        EXPECT_EQ(rules->getWinChance(), 30);
        EXPECT_EQ(*rules->getRheelsSetupVector(), stripsBefore);
        EXPECT_EQ(rules->getFreeSpinCount(), 3);
        EXPECT_TRUE(rules->isSpecialFreeSpin());
        EXPECT_EQ(rules->getSlotItemModelWithID(4)->multiplier, 2);
        EXPECT_EQ(rules->getRewardAmount("4_4_4", 1), 20);
    }
}

// A label the pay table cannot fill shows 0; the machine still loads, with one warning naming it.
TEST_F(MachineLoadingTest, LabelsWithoutARewardLoadAndShowZero) {
    // Labels 1 to 7 but the one skipped.
    auto labelled = [](int skipped) {
        // Numbering starts at 1, so a skipped value of 0 leaves no label out.
        MachineBuilder machine = basicMachine();
        const char* keys[] = {"12_12_12", "4_4_4", "2_2_2", "12_12_12", "4_4_4", "2_2_2", "12_12_12"};
        for (int n = 1; n <= 7; ++n) {
            if (n != skipped) machine.label(n, keys[n - 1]);
        }
        return machine;
    };
    struct Case {
        const char* name;
        MachineBuilder machine;
        const char* label;
        const char* warning;
    };
    MachineBuilder missingKey = labelled(0);
    missingKey.label(3, "16_16_16");
    const Case cases[] = {
        {"label 3 names a key the table lacks", missingKey, "3",
         "warning: FixtureSlotItems.plist: \"RewardLabel\".\"3\": \"16_16_16\" is not a key of \"Rewards\""},
        {"no label 5", labelled(5), "5", "warning: FixtureSlotItems.plist: \"RewardLabel\".\"5\": missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        engine::RefPtr<SlotsDataManager> rules = loadFresh(c.machine);
        EXPECT_TRUE(log.contains(c.warning));
        EXPECT_EQ(rules->getRewardLabel(c.label, 10), "0");
        // The other labels show their pays: the file was loaded, not left out.
        EXPECT_EQ(rules->getRewardLabel("1", 10), "300");
        EXPECT_EQ(rules->getRewardLabel("2", 10), "200");
        // Label 7 shares the key of label 1, which pays 30 times the bet; 30 x 1000 also shows the
        // thousands separator.
        EXPECT_EQ(rules->getRewardLabel("7", 1000), "30,000");
    }
}

TEST_F(MachineLoadingTest, BrokenFirstMachineLeavesEmptyTablesThatStillWork) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing", ""},
        {"without bets",
         engine::writeXmlPropertyList(engine::Variant(basicMachine().remove("Bets").build()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        testsupport::LevelsBuilder::standard().write(folder);
        if (!c.bytes.empty()) folder.write("DeluxSlotItems.plist", c.bytes);
        std::vector<std::string> saved = engine::FileUtils::getInstance().getSearchPaths();
        // Only the temporary folder is searched, so a DeluxSlotItems.plist elsewhere cannot step
        // in. The old paths come back right after create(), before the first ASSERT, which would
        // leave the test at once on failure.
        engine::FileUtils::getInstance().setSearchPaths({folder.path()});
        engine::LogCapture log;
        engine::RefPtr<SlotsDataManager> rules = SlotsDataManager::create();
        engine::FileUtils::getInstance().setSearchPaths(saved);

        ASSERT_NE(rules.get(), nullptr);
        EXPECT_TRUE(log.contains("DeluxSlotItems.plist"));
        EXPECT_TRUE(rules->getRheelsSetupVector()->empty());
        EXPECT_TRUE(rules->getBetsArray()->empty());
        EXPECT_EQ(rules->getRandomSlotsResult(), "0_0_0");
        // The callback hands each result back unchanged. Without strips the draw is 0_0_0, and a
        // draw count of 1 shows that the selection accepts it instead of drawing on in hope of
        // another line.
        SpinOutcome outcome =
            OutcomeSelection::selectOutcome(*rules, [](const std::string& result) { return result; });
        EXPECT_TRUE(outcome.settled);
        EXPECT_EQ(outcome.result, "0_0_0");
        EXPECT_EQ(outcome.draws, 1);
        EXPECT_EQ(rules->getRewardKey("0_0_0"), "");
        EXPECT_EQ(rules->getRewardLabel("1", 5), "0");
    }
}

}  // namespace
