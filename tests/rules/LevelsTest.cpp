/*
 * Checks how the levels file decides which machines are unlocked, what a level-up pays and which
 * level a spin total stands for. A test uses the fixture's standard file or writes its own with
 * LevelsBuilder, and that write has to come before loadFresh() or UserData::create(), which read
 * the file. SlotsDataManager answers for unlocks and rewards, UserData for level and progress, and
 * both draw on one LevelsTable parse. The player's progress lives outside the rules object, so it
 * is set before a check. A refused file is dropped whole and both readers follow an empty table.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "LevelsTable.h"
#include "RulesFixture.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/base/SettingsStore.h"

namespace {

using testsupport::LevelsBuilder;

class LevelsTest : public RulesTest {};

TEST_F(LevelsTest, UnlockLevelsFollowTheMachineUnlockEntries) {
    // Standard levels file: unlocks at 5, 10, 15 and 20 with credit levels between them.
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // The file only says that a level unlocks a machine, not which one: the first such level goes
    // to SuperSpin, the second to FlerySpin, then TenGrand and TripleHundred.
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameSuperSpin), 5);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameFlerySpin), 10);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameTenGrand), 15);
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameTripleHundred), 20);

    struct Case {
        int level;
        bool superSpin, flery, tenGrand, tripleHundred;
    };
    // Levels at and just below an unlock point (4 and 5, 14 and 15, 19 and 20) catch a comparison
    // that is off by one; 60 shows that machines stay unlocked.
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
    // Calls number the levels from 1, so the credits land on 1, 2, 4, 5, 6 and 9 and the unlocks
    // on 3, 7, 8 and 10.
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
    // Levels start at 1, so 0 gets no reward at all instead of the 50000 paid above the table.
    EXPECT_TRUE(rules->getLevelUpReward(0).empty());
    // A copy: changing it leaves the table alone.
    engine::VariantMap copy = rules->getLevelUpReward(1);
    copy["value"] = 5;
    EXPECT_EQ(engine::valueForKey(rules->getLevelUpReward(1), "value").asInt(), 100);
}

TEST_F(LevelsTest, UnusableLevelsFileLocksEveryMachine) {
    LevelsBuilder tooFewUnlocks;
    // Each of the four machines needs an unlock entry, and three leave the last one without a
    // level. The refusal takes the good entries too: level 1 loses its credit of 10, hence the
    // 50000 checked below.
    tooFewUnlocks.points({0, 1000}).credit(10).machineUnlock().machineUnlock().machineUnlock();
    tooFewUnlocks.write(dir_);
    engine::LogCapture log;
    engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine());
    EXPECT_TRUE(log.contains("Levels.plist"));
    setSharedLevel(60);
    EXPECT_FALSE(rules->isSuperSpinUnlocked());
    EXPECT_FALSE(rules->isTripleHundredUnlocked());
    // Here 0 stands for no unlock level, not for a very low one. The machines are locked even at
    // level 60, so comparing the player's level with this 0 would give the wrong answer.
    EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameSuperSpin), 0);
    EXPECT_EQ(engine::valueForKey(rules->getLevelUpReward(1), "value").asInt(), 50000);
    EXPECT_EQ(rules->getSpinPrefix(), "Fixture") << "the machine itself still loads";
}

// Levels of widths 100, 200, ... (level n is n * 100 points wide, level 1 none), unlocks at levels 2
// to 5 and credits of the level's number elsewhere.
LevelsBuilder longLevels(int count) {
    LevelsBuilder levels;
    // Widths follow level % 7 and so repeat: level 6 is 600 wide, level 7 has no width and level 8
    // is 100. Entry level - 1 holds the points that lead up to that level; entry 0 stays 0 because
    // a player starts at level 1.
    std::vector<int> points(static_cast<std::size_t>(count));
    for (int level = 2; level <= count; ++level)
        points[static_cast<std::size_t>(level) - 1] = 100 * (level % 7);
    levels.points(points);
    for (int level = 1; level <= count; ++level) {
        if (level >= 2 && level <= 5) {
            levels.machineUnlock();
        } else {
            levels.credit(level);
        }
    }
    return levels;
}

// One spin is worth 100 points, so a caller who wants 200 points stores 2 spins.
void setSpins(double spins) {
    engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, spins);
}

// Levels of no width and rewards of nothing, as short as XML allows: the count is looked at first,
// so a long file is refused before anything else in it is.
std::string bareLevels(int count) {
    // The rewards hold no machineUnlock, so this table would be unusable at any length. A test has
    // to look at the logged reason, not only at the refusal.
    std::string points, rewards;
    for (int level = 1; level <= count; ++level) {
        const std::string key = "<key>" + std::to_string(level) + "</key>";
        points += key + "<integer>0</integer>";
        rewards += key + "<dict/>";
    }
    return "<plist><dict><key>LevelPoints</key><dict>" + points + "</dict><key>LevelReward</key><dict>" +
           rewards + "</dict></dict></plist>";
}

TEST_F(LevelsTest, ALevelsFileBeyondTheLimitIsRefusedWholeWithOneLine) {
    struct Case {
        int levels;
        std::string bytes;
        bool used;
    };
    const Case cases[] = {
        {10000, engine::writeXmlPropertyList(engine::Variant(longLevels(10000).build())), true},
        {10001, bareLevels(10001), false},
        {100000, bareLevels(100000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        dir_.write("Levels.plist", c.bytes);
        engine::LogCapture log;
        engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine());
        engine::RefPtr<UserData> profile = UserData::create();
        // The fixture machine's short pay table only warns; this test is about the levels file.
        std::vector<std::string> lines;
        for (const std::string& line : log.lines())
            if (line.rfind("warning: ", 0) != 0) lines.push_back(line);
        if (c.used) {
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(lines.empty()) << lines.front();
            EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameSuperSpin), 2);
            EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameTripleHundred), 5);
            EXPECT_EQ(engine::valueForKey(rules->getLevelUpReward(c.levels), "value").asInt(), c.levels);
            EXPECT_FALSE(profile->getLevels().empty());
            continue;
        }
        const std::string tooMany = "\": " + std::to_string(c.levels) + " levels, at most 10000";
        const std::vector<std::string> allowed = {
            "Levels.plist: \"LevelPoints" + tooMany, "Levels.plist: \"LevelReward" + tooMany,
            "Levels.plist: not used; level rewards follow an empty table",
            "Levels.plist: not used; levels follow an empty table"};
        // Each reader of the file says why it is refused, and what it does instead; nothing else.
        for (const std::string& line : allowed) EXPECT_TRUE(log.contains(line)) << line;
        for (const std::string& line : lines)
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), line), allowed.end()) << line;
        EXPECT_TRUE(profile->getLevels().empty());
        EXPECT_EQ(rules->levelReuireToUnlockSlot(SlotGameSuperSpin), 0);
        EXPECT_EQ(engine::valueForKey(rules->getLevelUpReward(2), "value").asInt(), 50000);
    }
}

TEST_F(LevelsTest, ALongTableIsParsedOnceAndEachLevelFoundAsTheWidthsAddUp) {
    const int count = LevelsTable::kMaxLevels;
    const LevelsBuilder levels = longLevels(count);
    levels.write(dir_);
    // The running totals, added up the slow way.
    std::vector<int64_t> reach(static_cast<std::size_t>(count) + 1, 0);  // reach[n]: points of level n
    for (int level = 2; level <= count; ++level) reach[level] = reach[level - 1] + 100 * (level % 7);

    // The counter is shared by the whole process and other tests may have raised it, so only the
    // difference from this value counts.
    const int parsedBefore = LevelsTable::parseCount();
    engine::RefPtr<UserData> profile = UserData::create();
    engine::RefPtr<SlotsDataManager> rules = loadFresh(basicMachine());
    EXPECT_EQ(LevelsTable::parseCount(), parsedBefore + 1) << "the profile and the rules share one read";

    struct Case {
        int64_t points;
        int level;
    };
    // Level 2 is 200 wide, so 100 points are still level 1. In the middle, with a count of 10000,
    // 5000 % 7 is 2 and reach[5000] - 100 lies halfway through level 4999. Past the last entry the
    // next level takes 100000 points: 99900 more stay at 10000, 100000 more give 10001.
    const Case cases[] = {
        {0, 1},
        {reach[2] - 100, 1},
        {reach[2], 2},
        {reach[count / 2] - 100, count / 2 - 1},
        {reach[count / 2], count / 2},
        {reach[count], count},
        {reach[count] + 99900, count},
        {reach[count] + 100000, count + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        setSpins(static_cast<double>(c.points) / 100.0);
        EXPECT_EQ(profile->getCurrentLevel(), c.level);
        // Progress is the share of the way to the next level: 100 of 200 points at level 1 give
        // 50. From the last level on, reach has no next total to compare with.
        if (c.level < count) {
            const float expected = static_cast<float>(c.points - reach[c.level]) * 100.0f /
                                   static_cast<float>(reach[c.level + 1] - reach[c.level]);
            EXPECT_FLOAT_EQ(profile->getCurrentProgressPercent(), expected);
        }
    }

    // Spins, level-ups and machine loads ask the table again and again; none reads it anew. (Each
    // load reads the file's bytes to see they are unchanged.)
    setSpins(0);
    for (int spin = 0; spin < 150; ++spin) {
        const int before = profile->getCurrentLevel();
        profile->incrementTotlalSpinsCount();
        const int after = profile->getCurrentLevel();
        if (after > before) (void)rules->getLevelUpReward(after);
        (void)profile->getCurrentProgressPercent();
        if (spin % 50 == 0) {
            ASSERT_TRUE(rules->loadSlots("Fixture").ok());
        }
    }
    // Guards the loop itself: without a level-up the reward lookup would not have run, and the
    // unchanged parse count would prove less.
    EXPECT_GT(profile->getCurrentLevel(), 1);
    engine::RefPtr<UserData> another = UserData::create();
    EXPECT_EQ(LevelsTable::parseCount(), parsedBefore + 1);

    // A changed file is read again.
    longLevels(count - 1).write(dir_);
    engine::RefPtr<UserData> changed = UserData::create();
    EXPECT_EQ(LevelsTable::parseCount(), parsedBefore + 2);
    // The same points give two answers. The shorter table ends at 9999, and the 400 points beyond
    // its end are far below the 100000 that one more level takes.
    setSpins(static_cast<double>(reach[count]) / 100.0);
    EXPECT_EQ(changed->getCurrentLevel(), count - 1);
    EXPECT_EQ(profile->getCurrentLevel(), count) << "a profile keeps the table it was made with";
}

}  // namespace
