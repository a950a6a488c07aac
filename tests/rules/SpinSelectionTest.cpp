/*
 * Checks how one spin result is chosen: strip lookups, the nudge rule, the win-or-loss selection
 * and the check for machines that cannot satisfy it. The selection decides by the win chance
 * whether a spin must win, then draws lines until one fits that decision, counting a win that
 * appears only after nudging. Tests load tables either through the normal path or past its checks,
 * and pass the nudge rule in as a function. Seeded random numbers keep the draws repeatable. The
 * last tests compare long series of draws with their expected frequencies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "OutcomeSelection.h"
#include "RulesFixture.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"

namespace {

using testsupport::MachineBuilder;
using testsupport::SeededRandomGuard;

// Holds tables the loading checks would refuse (tiny strips, impossible decisions).
engine::RefPtr<SlotsDataManager> unchecked(const MachineBuilder& machine,
                                           const std::string& prefix = "Unchecked") {
    engine::RefPtr<SlotsDataManager> rules = SlotsDataManager::create();
    rules->applyMachineTables(prefix, machine.build(), false);
    return rules;
}

// Wraps the nudge rule of one manager as a function for the selection. The strips are copied,
// while symbol data is read from the manager at each call, so a rule must be built again after new
// tables are loaded or it would pair old strips with new symbols. The captured reference keeps the
// manager alive as long as the function.
NudgeRule nudgeRuleOf(SlotsDataManager& rules) {
    ReelStripMap copy = *rules.getRheelsSetupVector();
    engine::RefPtr<SlotsDataManager> held(&rules);
    return [copy, held](const std::string& result) {
        return ReelStrips::nudgedResultString(copy, *held, result);
    };
}

// |observed - n p| within five binomial standard deviations.
void expectBinomial(int64_t observed, int64_t n, double p, const std::string& what) {
    // Five deviations make a false alarm very rare; for n = 20000 and p = 0.3 the deviation is
    // about 64.8, so 6000 is accepted within about 324.
    double sigma = std::sqrt(static_cast<double>(n) * p * (1 - p));
    EXPECT_NEAR(static_cast<double>(observed), n * p, 5 * sigma)
        << what << " (n = " << n << ", p = " << p << ")";
}

class SpinSelectionTest : public RulesTest {};

TEST_F(SpinSelectionTest, PositionLookupsWrapAroundTheStrip) {
    MachineBuilder machine;
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {2, 4});  // [1, 2, 3, 4]
    engine::RefPtr<SlotsDataManager> rules = unchecked(machine);
    const ReelStripMap& strips = *rules->getRheelsSetupVector();
    struct Case {
        int identifier;
        int above;
        int below;
    };
    // Above means the next position and below the one before, both wrapping: above 4 comes 1 and
    // below 1 comes 4. An identifier that is not on the strip, 99, gives the same answers as the
    // first position.
    const Case cases[] = {{1, 2, 4}, {2, 3, 1}, {3, 4, 2}, {4, 1, 3}, {99, 2, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReelStrips::itemInReelAbove(strips, 1, c.identifier), c.above) << c.identifier;
        EXPECT_EQ(ReelStrips::itemInReelBelow(strips, 1, c.identifier), c.below) << c.identifier;
    }
    EXPECT_EQ(ReelStrips::itemInReelAbove(strips, 7, 1), 0) << "no such reel";
    EXPECT_EQ(ReelStrips::itemInReelBelow(strips, 7, 1), 0) << "no such reel";
}

TEST_F(SpinSelectionTest, NudgeRule) {
    struct Case {
        const char* name;
        // A nudge of -1 lets a symbol move down onto the blank below it, 1 lets it move up onto
        // the blank above it, and 0 keeps it still.
        int nudgeOf2;
        int nudgeOf4;
        const char* result;
        const char* nudged;
    };
    // Every reel is [1, 2, 3, 4]: 3 sits between 2 (below) and 4 (above); 1 between 4 (below, wrapped) and 2.
    const Case cases[] = {
        {"drop from above", 0, -1, "3_3_3", "4_4_4"},
        {"lift from below", 1, 0, "3_3_3", "2_2_2"},
        {"above wins over below", 1, -1, "3_3_3", "4_4_4"},
        {"wrong directions", -1, 1, "3_3_3", "3_3_3"},
        {"below blank 1 is the last position", 0, 1, "1_3_1", "4_3_4"},
        {"above blank 1", -1, 0, "1_1_1", "2_2_2"},
        {"symbols never move", -1, -1, "2_4_2", "2_4_2"},
        {"only blanks move", 0, -1, "2_3_4", "2_4_4"},
        {"no nudge symbols", 0, 0, "1_3_1", "1_3_1"},
    };
    // Each reel is nudged by itself. In 1_3_1 with nudge 1 on 4, the outer blanks take the 4 that
    // wraps round below them, while the middle 3 has 4 above it, which could only move away.
    for (const Case& c : cases) {
        MachineBuilder machine;
        for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {2, 4});
        machine.symbol(2, {{"type", 2}, {"nudge", c.nudgeOf2}})
            .symbol(4, {{"type", 4}, {"nudge", c.nudgeOf4}});
        engine::RefPtr<SlotsDataManager> rules = unchecked(machine);
        EXPECT_EQ(ReelStrips::nudgedResultString(*rules->getRheelsSetupVector(), *rules, c.result), c.nudged)
            << c.name;
    }
}

TEST_F(SpinSelectionTest, WinThatOnlyTheNudgeGivesReturnsTheDrawnResult) {
    // Reel 1 cannot show 2, so 2_2_2 comes only from this rule's nudge of 2_3_2.
    MachineBuilder machine;
    machine.winChance(100)
        .reel(0, {2})
        .reel(1, {4, 6})
        .reel(2, {2})
        .plainSymbol(2)
        .plainSymbol(4)
        .plainSymbol(6);
    machine.reward("2_2_2", 10);
    engine::RefPtr<SlotsDataManager> rules = unchecked(machine);
    // The strips are 2, 4 and 2 positions long, so one line in 16, 2_3_2, can be accepted, and
    // only through this rule: blank 3 lies between 4 and 6, and the strips themselves could never
    // bring a 2 there.
    NudgeRule rule = [](const std::string& result) {
        return result == "2_3_2" ? std::string("2_2_2") : result;
    };
    SeededRandomGuard seed(11);
    for (int spin = 0; spin < 50; ++spin) {
        SpinOutcome outcome = OutcomeSelection::selectOutcome(*rules, rule);
        ASSERT_TRUE(outcome.settled);
        EXPECT_TRUE(outcome.win);
        // The result stays as drawn, before the nudge, while the reward key names the line after
        // it.
        EXPECT_EQ(outcome.result, "2_3_2");
        EXPECT_EQ(outcome.rewardKey, "2_2_2");
    }
}

TEST_F(SpinSelectionTest, WinChanceZeroNeverPaysAndHundredAlwaysWins) {
    MachineBuilder machine = basicMachine();
    machine.symbol(4, {{"type", 4}, {"nudge", -1}});
    SeededRandomGuard seed(5);
    for (int chance : {0, 100}) {
        // The copy leaves the base machine's chance alone, and the rule is built after the load so
        // that it sees the strips just loaded.
        loadShared(MachineBuilder(machine).winChance(chance));
        SlotsDataManager& rules = *SlotsDataManager::sharedManager();
        NudgeRule rule = nudgeRuleOf(rules);
        for (int spin = 0; spin < 2000; ++spin) {
            SpinOutcome outcome = OutcomeSelection::selectOutcome(rules, rule);
            ASSERT_TRUE(outcome.settled);
            std::string drawnKey = rules.getRewardKey(outcome.result);
            std::string nudgedKey = rules.getRewardKey(rule(outcome.result));
            // A loss must pay neither as drawn nor after the nudge; for example 3_4_4 is no loss,
            // because the nudge makes it 4_4_4.
            if (chance == 0) {
                ASSERT_EQ(drawnKey, "") << outcome.result;
                ASSERT_EQ(nudgedKey, "") << outcome.result;
            } else {
                ASSERT_TRUE(!drawnKey.empty() || !nudgedKey.empty()) << outcome.result;
                ASSERT_GT(rules.getRewardAmount(outcome.rewardKey, 1), 0) << outcome.result;
            }
        }
    }
}

TEST_F(SpinSelectionTest, ChanceAboveHundredDecidesEveryDrawAsAWin) {
    engine::RefPtr<SlotsDataManager> rules = unchecked(basicMachine(150));
    SeededRandomGuard seed(3);
    for (int spin = 0; spin < 200; ++spin) {
        EXPECT_TRUE(OutcomeSelection::selectOutcome(*rules, nudgeRuleOf(*rules)).win);
    }
}

TEST_F(SpinSelectionTest, SelectionGivesUpAfterTheBoundAndSaysWhy) {
    struct Case {
        const char* name;
        int winChance;
        bool everyLineWins;
        const char* decision;
    };
    // The two cases ask for the opposite of what the machine can give: chance 0 where every line
    // wins, and 100 where none does.
    const Case cases[] = {{"no loss possible", 0, true, "\"loss\""},
                          {"no win possible", 100, false, "\"win\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineBuilder machine = basicMachine(c.winChance);
        if (c.everyLineWins) {
            machine.reward("any_bars", 1);
            // The nudge is what makes lines with blanks win too: above blanks 1, 3 and 5 lie 2, 4
            // and 12, so 1_3_5 becomes 2_4_12, three bars.
            for (int id : {2, 4, 12}) machine.symbol(id, {{"type", id}, {"isBar", true}, {"nudge", -1}});
        } else {
            machine.set("Rewards", engine::VariantMap{});
            machine.set("RewardLabel", engine::VariantMap{});
            for (int id : {2, 4, 12}) machine.symbol(id, engine::VariantMap{});  // no kinds: nothing can win
        }
        engine::RefPtr<SlotsDataManager> rules = unchecked(machine, "Hopeless");
        ASSERT_FALSE(OutcomeSelection::findSelectionFaults(*rules, "HopelessSlotItems.plist").empty());
        SeededRandomGuard seed(17);
        engine::LogCapture log;
        SpinOutcome outcome = OutcomeSelection::selectOutcome(*rules, nudgeRuleOf(*rules));
        EXPECT_FALSE(outcome.settled);
        // Giving up after a fixed number of draws keeps a machine that cannot be satisfied from
        // looping for ever; the unsettled outcome still carries its last draw.
        EXPECT_EQ(outcome.draws, OutcomeSelection::kMaxOutcomeDraws);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("\"Hopeless\""), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.decision), std::string::npos) << log.lines()[0];
        // The last draw is returned: a real stop combination of the strips.
        std::array<int, 3> stops = ReelStrips::splitResult(outcome.result);
        for (int reel = 0; reel < 3; ++reel) {
            const std::vector<int>& strip = rules->getRheelsSetupVector()->at(reel);
            EXPECT_NE(std::find(strip.begin(), strip.end(), stops[reel]), strip.end()) << outcome.result;
        }
    }
}

TEST_F(SpinSelectionTest, FeasibilityCheckNamesTheFileAndTheDecision) {
    struct Case {
        const char* name;
        MachineBuilder machine;
        std::vector<std::string> expected;  // fragments, one finding each
    };
    MachineBuilder everyLineWins = basicMachine(50);
    everyLineWins.reward("any_bars", 1);
    for (int id : {2, 4, 12}) everyLineWins.symbol(id, {{"type", id}, {"isBar", true}, {"nudge", -1}});
    MachineBuilder onlyZeroChances = basicMachine(50);
    // A reward chance of 0 turns down each win that is drawn, so the lines match but a decided win
    // can never be settled.
    for (const char* key : {"2_2_2", "4_4_4", "12_12_12"}) onlyZeroChances.reward(key, 10, 0);
    // While free spins run, symbol 20 cannot show, and without it no line pays (2 and 4 have no kind).
    MachineBuilder winsNeedFreeSpinSymbols;
    winsNeedFreeSpinSymbols.winChance(50).reward("20_20_20", 5);
    for (int reel = 0; reel < 3; ++reel) winsNeedFreeSpinSymbols.reel(reel, {20, 2, 4});
    winsNeedFreeSpinSymbols.symbol(20, {{"type", 20}, {"freeSpin", true}, {"freeSpinCount", 3}});
    winsNeedFreeSpinSymbols.symbol(2, engine::VariantMap{}).symbol(4, engine::VariantMap{});
    // Only tables a file could never give: the blanks 1, 3 and 5 defined as symbols of kind 2, so every
    // line without symbol 20 is a 2-kind line and only lines with it can lose.
    MachineBuilder lossesNeedFreeSpinSymbols;
    lossesNeedFreeSpinSymbols.winChance(50).reward("2_2_2", 1);
    for (int reel = 0; reel < 3; ++reel) lossesNeedFreeSpinSymbols.reel(reel, {20, 2, 4});
    lossesNeedFreeSpinSymbols.symbol(20, {{"type", 20}, {"freeSpin", true}, {"freeSpinCount", 3}});
    for (int id : {1, 2, 3, 4, 5}) lossesNeedFreeSpinSymbols.symbol(id, {{"type", 2}});

    // The first win met (20_20_20) shows the free-spin symbol; 2_2_2 wins while free spins run.
    MachineBuilder firstWinShowsFreeSpinSymbol(winsNeedFreeSpinSymbols);
    // The free-spin case has to look past the first winning line; judging by 20_20_20 alone would
    // report a fault for a playable machine.
    firstWinShowsFreeSpinSymbol.reward("2_2_2", 1).symbol(2, {{"type", 2}});

    // Only decisions the chance can produce are checked: a machine without losses is fine at 100,
    // and one whose wins are all turned down is fine at 0. The last two cases have a fault only
    // while free spins run, so they give one finding each and not two.
    const Case cases[] = {
        {"playable", basicMachine(50), {}},
        {"playable, first win with a free-spin symbol", firstWinShowsFreeSpinSymbol, {}},
        {"all wins at 100", MachineBuilder(everyLineWins).winChance(100), {}},
        {"no losses", everyLineWins, {"\"loss\""}},
        {"zero chances", onlyZeroChances, {"\"win\""}},
        {"zero chances at 0", MachineBuilder(onlyZeroChances).winChance(0), {}},
        {"wins only with free-spin symbols", winsNeedFreeSpinSymbols, {"\"win\" while free spins run"}},
        {"losses only with free-spin symbols", lossesNeedFreeSpinSymbols, {"\"loss\" while free spins run"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::RefPtr<SlotsDataManager> rules = unchecked(c.machine);
        std::vector<std::string> findings =
            OutcomeSelection::findSelectionFaults(*rules, "CaseSlotItems.plist");
        ASSERT_EQ(findings.size(), c.expected.size()) << (findings.empty() ? "" : findings[0]);
        for (std::size_t i = 0; i < findings.size(); ++i) {
            EXPECT_EQ(findings[i].rfind("CaseSlotItems.plist: \"WinChance\"", 0), 0u) << findings[i];
            EXPECT_NE(findings[i].find(c.expected[i]), std::string::npos) << findings[i];
        }
    }
}

// --- statistical behaviour over seeded draws ---------------------------------------------------

TEST_F(SpinSelectionTest, WinDecisionFollowsTheWinChance) {
    loadShared(basicMachine(30));
    SlotsDataManager& rules = *SlotsDataManager::sharedManager();
    NudgeRule rule = nudgeRuleOf(rules);
    SeededRandomGuard seed(2024);
    const int64_t spins = 20000;
    int64_t wins = 0;
    for (int64_t i = 0; i < spins; ++i) {
        SpinOutcome outcome = OutcomeSelection::selectOutcome(rules, rule);
        ASSERT_EQ(outcome.win, !outcome.rewardKey.empty());
        wins += outcome.win ? 1 : 0;
    }
    // Only 3 of the 216 lines pay, about 1.4 %, so 30 % wins shows that the decision is made once
    // per spin and the draws repeated until they fit it.
    expectBinomial(wins, spins, 0.30, "wins");
}

TEST_F(SpinSelectionTest, WinningKeysFollowDrawChanceTimesRewardChance) {
    // Each line of one kind is equally likely to be drawn; accepted with 100 %, 50 % and 100 %.
    MachineBuilder machine = basicMachine(100);
    machine.reward("4_4_4", 20, 50);
    loadShared(machine);
    SlotsDataManager& rules = *SlotsDataManager::sharedManager();
    NudgeRule rule = nudgeRuleOf(rules);
    SeededRandomGuard seed(99);
    const int64_t spins = 10000;
    std::map<std::string, int64_t> byKey;
    for (int64_t i = 0; i < spins; ++i) ++byKey[OutcomeSelection::selectOutcome(rules, rule).rewardKey];
    // Three keys and no more: an empty key, from a spin without a reward, would be a fourth. The
    // count is taken before the lookups below, which would add missing keys.
    ASSERT_EQ(byKey.size(), 3u);
    // The weights are 1, 0.5 and 1, together 2.5, which gives shares of 0.4, 0.2 and 0.4; for
    // 4_4_4 that is 2000 wins, give or take 200.
    expectBinomial(byKey["2_2_2"], spins, 0.4, "2_2_2");
    expectBinomial(byKey["4_4_4"], spins, 0.2, "4_4_4");
    expectBinomial(byKey["12_12_12"], spins, 0.4, "12_12_12");
}

TEST_F(SpinSelectionTest, ReelStopsAreUniformOverTheStrip) {
    MachineBuilder machine = basicMachine();
    // Strips of 6, 8 and 10 positions give 10000, 7500 and 6000 expected stops per position; the
    // different lengths would expose a draw that used one reel's length for another.
    machine.reel(1, {12, 6, 8, 10}).reel(2, {14, 12, 16, 18, 20});
    for (int id : {6, 8, 10, 14, 16, 18, 20}) machine.plainSymbol(id);
    loadShared(machine);
    SlotsDataManager& rules = *SlotsDataManager::sharedManager();
    SeededRandomGuard seed(7);
    const int64_t draws = 60000;
    std::array<std::map<int, int64_t>, 3> counts;
    for (int64_t i = 0; i < draws; ++i) {
        std::array<int, 3> stops = ReelStrips::splitResult(rules.getRandomSlotsResult());
        for (int reel = 0; reel < 3; ++reel) ++counts[reel][stops[reel]];
    }
    for (int reel = 0; reel < 3; ++reel) {
        const std::vector<int>& strip = rules.getRheelsSetupVector()->at(reel);
        ASSERT_EQ(counts[reel].size(), strip.size()) << "reel " << reel;
        for (int identifier : strip) {
            expectBinomial(counts[reel][identifier], draws, 1.0 / strip.size(),
                           "reel " + std::to_string(reel) + " position of " + std::to_string(identifier));
        }
    }
}

TEST_F(SpinSelectionTest, FreeSpinSymbolsStayOffTheLineOnlyWhileFreeSpinsRun) {
    MachineBuilder machine = basicMachine();
    machine.reel(0, {2, 20, 12}).reel(1, {20, 4, 12});
    machine.symbol(20, {{"type", 20}, {"freeSpin", true}, {"freeSpinCount", 5}});
    loadShared(machine);
    SlotsDataManager& rules = *SlotsDataManager::sharedManager();
    SeededRandomGuard seed(31);
    const int64_t draws = 60000;

    auto tally = [&](std::array<std::map<int, int64_t>, 3>& counts) {
        for (int64_t i = 0; i < draws; ++i) {
            std::array<int, 3> stops = ReelStrips::splitResult(rules.getRandomSlotsResult());
            for (int reel = 0; reel < 3; ++reel) ++counts[reel][stops[reel]];
        }
    };

    std::array<std::map<int, int64_t>, 3> natural;
    tally(natural);
    expectBinomial(natural[0][20], draws, 1.0 / 6, "reel 0 free-spin symbol, no free spins");
    expectBinomial(natural[1][20], draws, 1.0 / 6, "reel 1 free-spin symbol, no free spins");

    rules.addFreeSpins(5, false);
    std::array<std::map<int, int64_t>, 3> during;
    tally(during);
    rules.useOneFreeSpin();
    // One call takes 5 to 4, so the 60000 draws before it used up no free spins: drawing and
    // counting down are separate steps.
    EXPECT_EQ(rules.getFreeSpinCount(), 4);
    // A draw with the symbol on either reel is redrawn whole; each of those reels then stops
    // uniformly on its five other positions, and reel 2 keeps its natural distribution.
    for (int reel = 0; reel < 2; ++reel) {
        EXPECT_EQ(during[reel].count(20), 0u) << "reel " << reel;
        for (int identifier : rules.getRheelsSetupVector()->at(reel)) {
            if (identifier == 20) continue;
            // With 20 left out, each remaining stop rises from 10000 to 12000 of the 60000 draws.
            expectBinomial(during[reel][identifier], draws, 1.0 / 5,
                           "reel " + std::to_string(reel) + " position of " + std::to_string(identifier));
        }
    }
    for (int identifier : rules.getRheelsSetupVector()->at(2)) {
        expectBinomial(during[2][identifier], draws, 1.0 / 6,
                       "reel 2 position of " + std::to_string(identifier));
    }
    // The count lives in the shared manager and would keep free-spin symbols off the line in later
    // tests; adding the negative count brings it to 0.
    rules.addFreeSpins(-rules.getFreeSpinCount(), false);
}

}  // namespace
