#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "SlotsDataManager.h"
#include "engine/core/Log.h"

namespace {

using testsupport::LevelsBuilder;

class LevelsTest : public RulesTest {};

TEST_F(LevelsTest, UnlockLevelsFollowTheMachineUnlockEntries) {
    // Standard levels file: unlocks at 5, 10, 15 and 20 with credit levels between them.
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameSuperSpin), 5);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameFlerySpin), 10);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameTenGrand), 15);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameTripleHundred), 20);

    struct Case {
        int level;
        bool superSpin, flery, tenGrand, tripleHundred;
    };
    const Case cases[] = {
        {1, false, false, false, false}, {4, false, false, false, false}, {5, true, false, false, false},
        {10, true, true, false, false},  {14, true, true, false, false},  {15, true, true, true, false},
        {19, true, true, true, false},   {20, true, true, true, true},    {60, true, true, true, true}};
    for (const Case& c : cases) {
        setSharedLevel(c.level);
        EXPECT_EQ(rules->isSuperSpinUnlocked(), c.superSpin) << c.level;
        EXPECT_EQ(rules->isFlerySpinUnlocked(), c.flery) << c.level;
        EXPECT_EQ(rules->isTenGrandUnlocked(), c.tenGrand) << c.level;
        EXPECT_EQ(rules->isTripleHundredUnlocked(), c.tripleHundred) << c.level;
    }
}

TEST_F(LevelsTest, CreditLevelsDoNotShiftTheMachineNumbering) {
    LevelsBuilder levels;
    levels.points({0, 1000});
    levels.credit(10).credit(20).machineUnlock().credit(30).credit(40).credit(50).machineUnlock();
    levels.machineUnlock().credit(60).machineUnlock();
    levels.write(dir_);
    engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine());
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameSuperSpin), 3);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameFlerySpin), 7);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameTenGrand), 8);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameTripleHundred), 10);
}

TEST_F(LevelsTest, LevelUpRewards) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    struct Case {
        int level;
        const char* type;
        int value;  // -1: no "value" key
    };
    const Case cases[] = {{1, "credit", 100},        {4, "credit", 400},    {5, "machineUnlock", -1},
                          {20, "machineUnlock", -1}, {21, "credit", 50000}, {1000, "credit", 50000}};
    for (const Case& c : cases) {
        engine::VariantMap reward = rules->getLevelUpReward(c.level);
        EXPECT_EQ(engine::valueForKey(reward, "type").asString(), c.type) << c.level;
        if (c.value < 0) {
            EXPECT_EQ(reward.count("value"), 0u) << c.level;
        } else {
            EXPECT_EQ(engine::valueForKey(reward, "value").asInt(), c.value) << c.level;
            EXPECT_EQ(engine::valueForKey(reward, "value").getType(), engine::Variant::Type::Int) << c.level;
        }
    }
    EXPECT_TRUE(rules->getLevelUpReward(0).empty());
    // A copy: changing it leaves the table alone.
    engine::VariantMap copy = rules->getLevelUpReward(1);
    copy["value"] = 5;
    EXPECT_EQ(engine::valueForKey(rules->getLevelUpReward(1), "value").asInt(), 100);
}

TEST_F(LevelsTest, UnusableLevelsFileLocksEveryMachine) {
    LevelsBuilder tooFewUnlocks;
    tooFewUnlocks.points({0, 1000}).credit(10).machineUnlock().machineUnlock().machineUnlock();
    tooFewUnlocks.write(dir_);
    engine::LogCapture log;
    engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine());
    EXPECT_TRUE(log.contains("Levels.plist"));
    setSharedLevel(60);
    EXPECT_FALSE(rules->isSuperSpinUnlocked());
    EXPECT_FALSE(rules->isTripleHundredUnlocked());
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameSuperSpin), 0);
    EXPECT_EQ(engine::valueForKey(rules->getLevelUpReward(1), "value").asInt(), 50000);
    EXPECT_EQ(rules->getSpinPrefix(), "Fixture") << "the machine itself still loads";
}

}  // namespace
