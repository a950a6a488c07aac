/*
 * Runs the bulk spin simulator against small machines and checks its log report and its counters.
 * A test loads a machine into the shared manager, runs a number of spins and reads the captured
 * lines by position: three heading lines, five totals, then the rewards won between two markers.
 * The counters sit in a shared statistics object and are reset by each run, so tests that check
 * single results first run zero spins. Coins spent follow the highest bet of the basic machine,
 * 25.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "RulesFixture.h"
#include "SlotStatsManager.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"

namespace {

using testsupport::MachineBuilder;
using testsupport::SeededRandomGuard;
using Lines = std::vector<std::string>;

class SimulatorTest : public RulesTest {
protected:
    SlotStatsManager* stats() { return SlotStatsManager::sharedManager(); }

    Lines run(int64_t spins) {
        engine::LogCapture log;
        stats()->doSimulatiosn(spins);
        return log.lines();
    }

    // The reward-list lines between the two markers.
    static Lines rewardList(const Lines& report) {
        Lines list;
        bool inside = false;
        for (const std::string& line : report) {
            if (line == "*******Reward List*******") {
                // The same text opens and closes the list, so the second one ends it; a report
                // without the closing marker gives back everything after the first.
                if (inside) return list;
                inside = true;
            } else if (inside) {
                list.push_back(line);
            }
        }
        return list;
    }
};

TEST_F(SimulatorTest, WinChanceZeroReportsNoRewards) {
    MachineBuilder machine = basicMachine(0);
    // With nudge -1 the 4 drops onto blank 3 below it, so 3_4_4 would become 4_4_4; chance 0 has
    // to rule out such nudged wins too.
    machine.symbol(4, {{"type", 4}, {"nudge", -1}});
    loadShared(machine);
    SeededRandomGuard seed(8);
    const Lines expected = {
        "*************************", "**********Stats**********", "*************************",
        "Total Spins: 10000",        "Total Free Spins: 0",       "Total Reward Coins: 0",
        "Total Coins Spent: 250000", "Total Nudged Wins: 0",      "*******Reward List*******",
        "*******Reward List*******",
    };
    EXPECT_EQ(run(10000), expected);
    EXPECT_EQ(stats()->getTotalCoinsSpent(), 250000);
}

TEST_F(SimulatorTest, SpinCountIsAParameter) {
    loadShared(basicMachine(0));
    Lines report = run(123);
    ASSERT_GE(report.size(), 7u);
    EXPECT_EQ(report[3], "Total Spins: 123");
    // 123 spins x 25 coins = 3075.
    EXPECT_EQ(report[6], "Total Coins Spent: 3075");
    EXPECT_EQ(run(0)[3], "Total Spins: 0");
}

TEST_F(SimulatorTest, FreeSpinsWonLengthenTheRunButCostNothing) {
    // Symbol 20 (12 free spins) is 1 stop in 26 on reel 0; nothing nudges, so no award counts twice.
    MachineBuilder machine = basicMachine(0);
    machine.reel(0, {2, 20, 4, 12, 6, 8, 10, 14, 16, 18, 22, 24, 26});
    for (int id : {6, 8, 10, 14, 16, 18, 22, 24, 26}) machine.plainSymbol(id);
    machine.symbol(20, {{"type", 20}, {"freeSpin", true}, {"freeSpinCount", 12}});
    loadShared(machine);
    SeededRandomGuard seed(42);
    Lines report = run(10000);
    int64_t free = stats()->getTotalFreeSpins();
    EXPECT_GT(free, 0);
    EXPECT_EQ(free % 12, 0);
    // Each free spin won adds one spin to the total, while the coins spent stay at 10000 x 25.
    EXPECT_EQ(report[3], "Total Spins: " + std::to_string(10000 + free));
    EXPECT_EQ(report[4], "Total Free Spins: " + std::to_string(free));
    EXPECT_EQ(report[6], "Total Coins Spent: 250000");
    // Every spin is a loss; losing lines are all but the 3 paying ones of 26 x 6 x 6.
    double spins = static_cast<double>(10000 + free);
    // Symbol 20 shows on 36 of the 936 lines, none of them paying, and paying lines are redrawn,
    // so p = 36 / 933, about 0.0386. That is about 0.46 free spins won per spin, below 1, so the
    // run ends by itself, at around 18,600 spins.
    double p = (1.0 / 26) / (1.0 - 3.0 / 936);
    EXPECT_NEAR(free / 12.0, spins * p, 5 * std::sqrt(spins * p * (1 - p)));
}

TEST_F(SimulatorTest, RunThatFreeSpinsWouldNeverEndStops) {
    // 12 free spins on 1 stop in 8 win 1.5 spins per spin on average.
    MachineBuilder machine = basicMachine(0);
    machine.reel(0, {2, 20, 4, 12}).symbol(20, {{"type", 20}, {"freeSpin", true}, {"freeSpinCount", 12}});
    loadShared(machine);
    SeededRandomGuard seed(42);
    Lines report = run(50);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report[0],
              "Simulation stopped after 5000 spins (100 times the spins asked for): the free spins won "
              "keep lengthening the run");
    // The stop message comes before the usual ten lines, so each total sits one index later than
    // in the other tests.
    ASSERT_EQ(report.size(), 11u);
    EXPECT_EQ(report[1], "*************************");
    EXPECT_EQ(report[5], "Total Free Spins: " + std::to_string(stats()->getTotalFreeSpins()));
    // The total counts free spins as soon as they are won, so it exceeds the 5000 at which the run
    // stopped.
    EXPECT_GT(stats()->getTotalSpins(), 5000);
    EXPECT_EQ(report[7], "Total Coins Spent: 1250");
}

TEST_F(SimulatorTest, FreeSpinSymbolKeptThroughANudgeCountsTwice) {
    // Reel 1 is [1, 4, 3, 2, 5, 12]: blank 3 lies under 2, which drops (nudge -1).
    MachineBuilder machine = basicMachine(30);
    machine.reel(1, {4, 2, 12}).symbol(2, {{"type", 2}, {"nudge", -1}});
    machine.symbol(20, {{"type", 20}, {"freeSpin", true}, {"freeSpinCount", 12}});
    machine.reel(0, {20, 4, 12});
    loadShared(machine);
    stats()->doSimulatiosn(0);  // resets the counters and copies the strips
    stats()->checkResult("20_3_4", true);
    EXPECT_EQ(stats()->getTotalFreeSpins(), 24) << "drawn 20_3_4 and nudged 20_2_4 both award";
    // No spins were asked for, so the total consists of the 24 awarded ones.
    EXPECT_EQ(stats()->getTotalSpins(), 24);
    EXPECT_EQ(stats()->getTotalNudgedWins(), 0);
}

TEST_F(SimulatorTest, WinOnlyTheNudgeGivesIsCountedUnderTheNudgedKey) {
    MachineBuilder machine = basicMachine(30);
    machine.reel(1, {4, 2, 12}).symbol(2, {{"type", 2}, {"nudge", -1}});
    loadShared(machine);
    stats()->doSimulatiosn(0);
    EXPECT_EQ(stats()->getNudgedResultString("2_3_2"), "2_2_2");
    EXPECT_EQ(stats()->getItemInReelAbove(1, 3), 2);
    EXPECT_EQ(stats()->getItemInReelBelow(1, 3), 4);
    stats()->checkResult("2_3_2", true);
    EXPECT_EQ(stats()->getTotalNudgedWins(), 1);
    EXPECT_EQ(stats()->getTotalRewardCoins(), 250);  // 10 x 25
    EXPECT_EQ(stats()->getRewardCounts(), (std::map<std::string, int64_t>{{"2_2_2", 1}}));
    stats()->checkResult("4_4_4", true);
    EXPECT_EQ(stats()->getTotalNudgedWins(), 1) << "a drawn win is no nudged win";
    // The 250 from before plus 20 x 25 = 500.
    EXPECT_EQ(stats()->getTotalRewardCoins(), 750);
}

TEST_F(SimulatorTest, RewardListIsInAscendingKeyOrderWithNames) {
    // Bytewise order: "12_12_12" < "2_2_2" < "4_4_4" < "any_bars".
    MachineBuilder machine = basicMachine(100);
    // Setting a reward again replaces its entry: 4_4_4 is given here without a name and so loses
    // "Fours", which the report must show as an empty name.
    machine.reward("12_12_12", 30, 100, "Twelves").reward("2_2_2", 10, 100, "Twos").reward("4_4_4", 20, 100);
    machine.reward("any_bars", 1, 100, "Bars");
    for (int id : {2, 4}) machine.symbol(id, {{"type", id}, {"isBar", true}});
    loadShared(machine);
    SeededRandomGuard seed(77);
    Lines list = rewardList(run(2000));
    ASSERT_EQ(list.size(), 4u);
    std::regex entry("(.*)   :   ([0-9]+)");
    const char* names[] = {"Twelves", "Twos", "", "Bars"};
    int64_t total = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(list[i], match, entry)) << list[i];
        EXPECT_EQ(match[1].str(), names[i]) << list[i];
        total += std::stoll(match[2].str());
    }
    EXPECT_EQ(total, 2000) << "every spin is a win at WinChance 100";
}

TEST_F(SimulatorTest, CountersHoldMoreThanThirtyTwoBits) {
    // Each spin wins 80,000,000 x 25 = 2,000,000,000 coins; three spins pass 2^31 twice over.
    MachineBuilder machine = basicMachine(100);
    machine.bets({25});
    // All three lines pay the same, so the total does not depend on which are drawn. One win still
    // fits a signed 32-bit integer (limit 2,147,483,647); only the sum does not.
    for (const char* key : {"2_2_2", "4_4_4", "12_12_12"}) machine.reward(key, 80'000'000);
    loadShared(machine);
    SeededRandomGuard seed(5);
    Lines report = run(3);
    EXPECT_EQ(report[5], "Total Reward Coins: 6000000000");
    EXPECT_EQ(stats()->getTotalRewardCoins(), 6'000'000'000);
}

}  // namespace
