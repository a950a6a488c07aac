// The outcome selection of a spin whose middle reel stands still: it keeps the held symbol, draws
// the other two reels without free-spin symbols, and draws a loss when no win can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "OutcomeSelection.h"
#include "ReelStrips.h"
#include "SlotsDataManager.h"
#include "support/TestSupport.h"

namespace {

class HeldReelSelection : public ::testing::Test {
protected:
    HeldReelSelection() {
        rules_ = SlotsDataManager::create();
        testsupport::MachineBuilder machine;
        machine.winChance(60);
        machine.reel(0, {4, 6, 8, 12, 14});
        machine.reel(1, {4, 6, 8, 12, 14});
        machine.reel(2, {4, 6, 8, 12, 16});
        for (int identifier : {4, 6, 8, 12}) machine.plainSymbol(identifier);
        machine.symbol(14, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 2}});
        machine.symbol(16, {{"freeSpin", true}, {"freeSpinCount", 5}});
        machine.reward("4_4_4", 5, 100);
        machine.reward("6_6_6", 7, 50);
        rules_->applyMachineTables("Hold", machine.build(), false);
        rules_->addFreeSpins(2, true);
        nudge_ = [this](const std::string& result) {
            return ReelStrips::nudgedResultString(*rules_->getRheelsSetupVector(), *rules_, result);
        };
    }

    engine::RefPtr<SlotsDataManager> rules_;
    NudgeRule nudge_;
    testsupport::SeededRandomGuard seed_{99};
};

}  // namespace

TEST_F(HeldReelSelection, TheHeldSymbolStaysAndNoFreeSpinSymbolIsDrawn) {
    std::map<std::string, int> keys;
    int wins = 0;
    constexpr int kSpins = 4000;
    for (int spin = 0; spin < kSpins; ++spin) {
        SpinOutcome outcome = OutcomeSelection::selectOutcomeHoldingReel(*rules_, nudge_, 1, 4);
        ASSERT_TRUE(outcome.settled);
        std::array<int, 3> line = ReelStrips::splitResult(outcome.result);
        ASSERT_EQ(line[1], 4) << outcome.result;
        ASSERT_NE(line[0], 14) << outcome.result;
        ASSERT_NE(line[2], 16) << outcome.result;
        // The key the selection reports is the key of the line the reels will show.
        EXPECT_EQ(outcome.rewardKey, rules_->getRewardKey(outcome.result).empty()
                                         ? rules_->getRewardKey(nudge_(outcome.result))
                                         : rules_->getRewardKey(outcome.result));
        ++keys[outcome.rewardKey];
        wins += outcome.win;
    }
    // With a 4 held only 4_4_4 can win; the decision keeps the machine's win chance.
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys["4_4_4"], wins);
    const double sigma = std::sqrt(kSpins * 0.6 * 0.4);
    EXPECT_NEAR(wins, kSpins * 0.6, 5 * sigma);
}

TEST_F(HeldReelSelection, AWinThatCannotBeMadeWithTheHeldSymbolIsDrawnAsALoss) {
    // Nothing pays through the special symbol held on the middle reel (it has no kind and is kept
    // off the other reels), nor through a held blank. (A held 8 could still make 8_8_8, a line
    // without an entry, which a win accepts.)
    for (int held : {14, 3}) {
        SCOPED_TRACE(held);
        for (int spin = 0; spin < 500; ++spin) {
            SpinOutcome outcome = OutcomeSelection::selectOutcomeHoldingReel(*rules_, nudge_, 1, held);
            ASSERT_TRUE(outcome.settled);
            EXPECT_FALSE(outcome.win);
            EXPECT_EQ(outcome.rewardKey, "");
            EXPECT_EQ(ReelStrips::splitResult(outcome.result)[1], held);
        }
    }
}

TEST_F(HeldReelSelection, ALossThatCannotBeMadeIsDrawnAsAWin) {
    testsupport::MachineBuilder machine;
    machine.winChance(0);
    // Every symbol is a wild of kind 4 that drops onto the blank below it: every line pays.
    machine.reel(0, {4, 4, 12});
    machine.reel(1, {4, 4, 12});
    machine.reel(2, {4, 4, 12});
    machine.symbol(4, {{"type", 4}, {"wild", true}, {"nudge", -1}});
    machine.symbol(12, {{"type", 4}, {"wild", true}, {"nudge", -1}});
    machine.reward("4_4_4", 5, 100);
    rules_->applyMachineTables("Hold", machine.build(), false);
    SpinOutcome outcome = OutcomeSelection::selectOutcomeHoldingReel(*rules_, nudge_, 1, 4);
    EXPECT_TRUE(outcome.settled);
    EXPECT_TRUE(outcome.win);
    EXPECT_FALSE(outcome.rewardKey.empty());
}

TEST_F(HeldReelSelection, OrdinarySpinsAreUnchanged) {
    // The ordinary selection still draws all three reels.
    std::map<int, int> middles;
    rules_->addFreeSpins(-rules_->getFreeSpinCount(), false);
    for (int spin = 0; spin < 400; ++spin)
        ++middles[ReelStrips::splitResult(OutcomeSelection::selectOutcome(*rules_, nudge_).result)[1]];
    EXPECT_GT(middles.size(), 3u);
}
