/*
 * Checks how a result line such as 16_12_12 turns into a key, a pay, a multiplier and free spins,
 * and when the mini game is due. getRewardKey() takes the raw line and its key then goes to
 * getRewardAmount(), getRewardName() or isBigWin(), while the multiplier is worked out from the
 * raw line again. SetUp() applies the tables straight from a dictionary to a new manager, so free
 * spins do not carry over between tests. Results are given as text, not spun, so they may hold
 * symbols that are not on the reels.
 */
#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "engine/base/SettingsStore.h"

namespace {

using testsupport::MachineBuilder;

// Symbols: 12 and 14 plain kinds, 16 a wild of kind 99 and multiplier 2, 18 and 20 bars of their
// own kinds, 22 a bar that is also wild, 24 of kind 12 with multiplier 3, 26 free spins (5),
// 28 special free spins (8).
MachineBuilder rewardMachine() {
    MachineBuilder machine;
    machine.winChance(50).reel(0, {12, 14, 16}).reel(1, {12, 14, 16}).reel(2, {12, 14, 16});
    machine.plainSymbol(12).plainSymbol(14);
    machine.symbol(16, {{"type", 99}, {"wild", true}, {"multiplier", 2}});
    machine.symbol(18, {{"type", 18}, {"isBar", true}}).symbol(20, {{"type", 20}, {"isBar", true}});
    machine.symbol(22, {{"type", 22}, {"isBar", true}, {"wild", true}});
    machine.symbol(24, {{"type", 12}, {"multiplier", 3}});
    machine.symbol(26, {{"type", 26}, {"freeSpin", true}, {"freeSpinCount", 5}});
    machine.symbol(28, {{"type", 28}, {"freeSpin", true}, {"freeSpinCount", 8}, {"specialFreeSpin", true}});
    // After the key come the pay per unit of bet, the chance, the name and the big-win mark.
    // 12_16_12 has its own entry although the wild would also make it a line of twelves, and label
    // 3 points to a key the table lacks.
    machine.reward("12_12_12", 50, 100, "Twelves", true)
        .reward("12_16_12", 7)
        .reward("any_bars", 3, 100, "Bars");
    machine.label(1, "12_12_12").label(2, "any_bars").label(3, "14_14_14");
    return machine;
}

class RewardsTest : public RulesTest {
protected:
    void SetUp() override {
        rules_ = SlotsDataManager::create();
        rules_->applyMachineTables("Rewards", rewardMachine().build(), false);
    }
    engine::RefPtr<SlotsDataManager> rules_;
};

TEST_F(RewardsTest, RewardKeyMatchingOrder) {
    struct Case {
        const char* result;
        const char* key;
    };
    // An exact key wins first, so 12_16_12 keeps its own. Otherwise wilds are left out and the
    // other kinds must agree: 24 is of kind 12, so 24_12_12 gives 12_12_12. Bars of different
    // kinds fall to any_bars, equal ones keep their own key, and a blank gives no key. The key
    // need not be in the table: 99_99_99 and 14_14_14 are not.
    const Case cases[] = {
        {"12_12_12", "12_12_12"},
        {"16_12_12", "12_12_12"},
        {"12_16_12", "12_16_12"},
        {"16_16_12", "12_12_12"},
        {"24_12_12", "12_12_12"},
        {"12_16_14", ""},
        {"16_12_14", ""},
        {"16_16_16", "99_99_99"},
        {"14_14_14", "14_14_14"},
        {"18_16_20", "any_bars"},
        {"18_18_18", "18_18_18"},
        {"18_22_20", "any_bars"},
        {"22_22_22", "22_22_22"},
        {"18_3_20", ""},
        {"12_0_12", ""},
        {"3_5_7", ""},
        {"0_0_0", ""},
        {"012_12_12", "12_12_12"},
        {"1_12_12", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(rules_->getRewardKey(c.result), c.key) << c.result;
}

TEST_F(RewardsTest, PartsOfTheMatching) {
    EXPECT_EQ(rules_->getItemTypeString("012_0007_12"), "12_7_12");
    EXPECT_EQ(rules_->getSlotItemType(7), 7);
    EXPECT_EQ(rules_->getSlotItemType(24), 24) << "the identifier, not the kind";
    EXPECT_TRUE(rules_->hasExactRewardKey("12_16_12"));
    EXPECT_FALSE(rules_->hasExactRewardKey("12_16_12 "));
    EXPECT_EQ(rules_->getRewardType("16_12_14"), 0);
    EXPECT_EQ(rules_->getRewardType("14_16_16"), 14);
    EXPECT_EQ(rules_->getRewardType("3_5_7"), 0);
    EXPECT_TRUE(rules_->isRewardTypeBar("18_18_18"));
    EXPECT_TRUE(rules_->isRewardTypeBar("16_18_16"));
    EXPECT_FALSE(rules_->isRewardTypeBar("16_16_16")) << "wilds alone are no bars";
    EXPECT_FALSE(rules_->isRewardTypeBar("18_3_18"));
}

TEST_F(RewardsTest, LineMultiplier) {
    struct Case {
        const char* result;
        int multiplier;
    };
    // The multipliers of the three symbols are multiplied: 24, 16 and 12 give 3 x 2 x 1 = 6. A
    // line of wilds alone counts as 1, not 8, although three 24s give 27.
    const Case cases[] = {{"16_16_16", 1}, {"16_12_12", 2},  {"16_16_12", 4}, {"12_12_12", 1},
                          {"24_16_12", 6}, {"24_24_24", 27}, {"3_5_7", 1}};
    for (const Case& c : cases) EXPECT_EQ(rules_->getRewardMultiplier(c.result), c.multiplier) << c.result;
}

TEST_F(RewardsTest, PayOfAWildLine) {
    // wild (x2), 12, 12 at a bet of 4: no exact key, the 12 line pays 50 x 4, doubled by the wild.
    std::string key = rules_->getRewardKey("16_12_12");
    ASSERT_EQ(key, "12_12_12");
    EXPECT_EQ(rules_->getRewardAmount(key, 4), 200);
    EXPECT_EQ(rules_->getRewardMultiplier("16_12_12"), 2);
    EXPECT_EQ(rules_->getRewardAmount(key, 4) * rules_->getRewardMultiplier("16_12_12"), 400);
    EXPECT_EQ(rules_->getRewardAmount("99_99_99", 4), 0) << "a key the table lacks pays 0";
}

TEST_F(RewardsTest, NamesBigWinsAndLabels) {
    EXPECT_EQ(rules_->getRewardName("12_12_12"), "Twelves");
    EXPECT_EQ(rules_->getRewardName("12_16_12"), "");
    EXPECT_EQ(rules_->getRewardName("nothing"), "");
    EXPECT_TRUE(rules_->isBigWin("12_12_12"));
    EXPECT_FALSE(rules_->isBigWin("any_bars"));
    EXPECT_FALSE(rules_->isBigWin("nothing"));

    struct Case {
        const char* label;
        int bet;
        const char* text;
    };
    // A bet of 0 or less, a label whose key has no reward and an unknown label show the same 0, so
    // the text does not tell these cases apart.
    const Case cases[] = {{"1", 4, "200"}, {"1", 1000, "50,000"}, {"2", 5, "15"}, {"1", 0, "0"},
                          {"1", -3, "0"},  {"3", 10, "0"},        {"9", 10, "0"}, {"", 10, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(rules_->getRewardLabel(c.label, c.bet), c.text) << c.label << " @ " << c.bet;
}

TEST_F(RewardsTest, ChanceTest) {
    testsupport::SeededRandomGuard seed(1);
    MachineBuilder machine = rewardMachine();
    machine.reward("14_14_14", 1, 0).reward("18_18_18", 1, 100);
    rules_->applyMachineTables("Rewards", machine.build(), false);
    for (int i = 0; i < 1000; ++i) {
        // Chance 100 has to pass and chance 0 has to fail on each of the 1000 draws; a key without
        // an entry passes, so absence does not block a reward.
        ASSERT_TRUE(rules_->shouldGiveReward("18_18_18"));
        ASSERT_TRUE(rules_->shouldGiveReward("absent_key"));
        ASSERT_FALSE(rules_->shouldGiveReward("14_14_14"));
    }
    EXPECT_TRUE(rules_->canGiveReward("absent_key"));
    EXPECT_FALSE(rules_->canGiveReward("14_14_14"));
}

TEST_F(RewardsTest, FreeSpinAwards) {
    struct Case {
        const char* result;
        int count;
        bool special;
    };
    // The leftmost free-spin symbol sets the count, with no adding up: 12_26_28 gives 5, not 13.
    // The special mark can come from a later place, so the 28 at the end still sets it.
    const Case cases[] = {{"12_26_28", 5, true},
                          {"28_26_12", 8, true},
                          {"26_12_12", 5, false},
                          {"12_14_12", 0, false},
                          {"26_26_26", 5, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(rules_->getBonusFreeSpinsCount(c.result), c.count) << c.result;
        EXPECT_EQ(rules_->isSpecialFreeSpins(c.result), c.special) << c.result;
    }
    rules_->addFreeSpins(8, true);
    EXPECT_EQ(rules_->getBonusFreeSpinsCount("26_26_26"), 0) << "special free spins award nothing";
    rules_->endSpecialFreeSpins();
    EXPECT_EQ(rules_->getBonusFreeSpinsCount("26_26_26"), 5);
}

TEST_F(RewardsTest, FreeSpinCounter) {
    EXPECT_FALSE(rules_->isFreeSpin());
    rules_->useOneFreeSpin();
    EXPECT_EQ(rules_->getFreeSpinCount(), 0);
    rules_->addFreeSpins(5, true);
    // Counts add up, 5 + 3 = 8, but the flag is taken from the latest call, so ordinary spins
    // added now end the special state.
    rules_->addFreeSpins(3, false);
    EXPECT_EQ(rules_->getFreeSpinCount(), 8);
    EXPECT_FALSE(rules_->isSpecialFreeSpin());
    EXPECT_TRUE(rules_->isFreeSpin());
    for (int i = 0; i < 8; ++i) rules_->useOneFreeSpin();
    EXPECT_EQ(rules_->getFreeSpinCount(), 0);
    EXPECT_FALSE(rules_->isFreeSpin());
    rules_->addFreeSpins(-4, true);
    EXPECT_EQ(rules_->getFreeSpinCount(), 0) << "a negative count reads as none";
    EXPECT_FALSE(rules_->isFreeSpin());
    EXPECT_TRUE(rules_->isSpecialFreeSpin());
    rules_->endSpecialFreeSpins();
    EXPECT_FALSE(rules_->isSpecialFreeSpin());
}

TEST_F(RewardsTest, MiniGameEveryFortyFiveSpins) {
    struct Case {
        double spins;
        bool due;
    };
    // Fractions are dropped before the test for a multiple of 45: 45.7 counts as 45 and is due,
    // 89.99 counts as 89 and is not. 0 is excluded although it divides evenly.
    const Case cases[] = {{0, false}, {44, false}, {45, true},   {46, false},
                          {90, true}, {135, true}, {45.7, true}, {89.99, false}};
    for (const Case& c : cases) {
        engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, c.spins);
        EXPECT_EQ(rules_->shouldShowMiniGame(), c.due) << c.spins;
    }
}

}  // namespace
