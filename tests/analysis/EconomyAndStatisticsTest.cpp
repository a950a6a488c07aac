// The side credits (bonus games, gift box, level rewards) and the chi-square test the checks use.

#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisFixture.h"
#include "Economy.h"
#include "ExactAnalysis.h"
#include "Statistics.h"

namespace {

using analysistest::AnalysisTest;
using testsupport::MachineBuilder;

class EconomyTest : public AnalysisTest {};

// The retriggering machine of the exact-figures tests: a paid spin returns 1.875 bets, a run of n
// normal free spins (n - 1) x 1.25 + 1.875 bets, and 0.5 free spins come with each paid spin.
TEST_F(EconomyTest, SideCreditsFollowTheBonusGamesGiftBoxAndLevelsFile) {
    MachineBuilder machine;
    machine.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10});
    machine.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 2}}).reward("4_4_4", 5, 100);
    analysis::ExactFigures exact =
        analysis::analyseExactly(analysistest::modelOf(analysistest::holdMachine(machine), 20)).value();
    analysis::EconomyAssumptions assumptions;
    assumptions.level = 7;  // gift box base 2000: prizes 2000 to 3999
    assumptions.paidSpinsPerHour = 600;
    analysis::EconomyFigures e =
        analysis::economyOf(exact, testsupport::LevelsBuilder::standard().build(), assumptions);

    const double bet = 20;
    // One game at each of 45 counted spin ends without free spins pending, plus one more end after
    // a third of the wheels (those that give free spins, two segments of six).
    EXPECT_NEAR(e.miniGamesPerPaidSpin, 1 / (45 - 1.0 / 9), 1e-15);
    EXPECT_NEAR(e.randomBoxMeanPrize, 15 * bet, 1e-12);
    EXPECT_NEAR(e.matchThreeMeanPrize, 43.0 / 6 * bet, 1e-12);
    const double wheelFreeSpins = ((5 * 1.25 + 1.875) + (2 * 1.25 + 1.875)) / 6 * bet;
    EXPECT_NEAR(e.wheelFreeSpinsMeanPrize, wheelFreeSpins, 1e-12);
    EXPECT_NEAR(e.wheelMeanPrize, 10 * bet + wheelFreeSpins, 1e-12);
    EXPECT_NEAR(e.miniGameCredits,
                e.miniGamesPerPaidSpin * (15 * bet + 10 * bet + wheelFreeSpins + 43.0 / 6 * bet) / 3, 1e-12);
    EXPECT_NEAR(e.giftBoxMeanPrize, 2999.5, 1e-12);
    EXPECT_NEAR(e.giftBoxCredits, 2999.5 / (600 * 3), 1e-12);

    // Standard levels: widths 0, 1000, 2000, then 100000 points; 20 rewards, unlocks at 5, 10, 15
    // and 20, 100 x level credits elsewhere. Level 20 needs 1703000 points (17030 counted spins) and
    // the credits of levels 2 to 19 without 5, 10, 15 sum to 15900. Free spins count: 1.5 a paid spin.
    ASSERT_TRUE(e.hasLevels);
    EXPECT_EQ(e.tableLevels, 20);
    EXPECT_NEAR(e.spinsThroughTable, 17030, 1e-9);
    EXPECT_NEAR(e.countedSpinsPerPaidSpin, 1.5, 1e-12);
    EXPECT_NEAR(e.levelCreditsInTable, 15900.0 / 17030 * 1.5, 1e-12);
    EXPECT_NEAR(e.levelCreditsBeyondTable, 50.0 * 1.5, 1e-12);
    EXPECT_NEAR(e.machineCredits, 1.875 * bet + e.miniGameCredits + e.giftBoxCredits, 1e-12);

    analysis::EconomyFigures noLevels = analysis::economyOf(exact, std::nullopt, assumptions);
    EXPECT_FALSE(noLevels.hasLevels);
    EXPECT_EQ(noLevels.levelCreditsInTable, 0);
}

TEST(StatisticsTest, ChiSquareTailsMatchTheTablesAt99Percent) {
    struct Case {
        double statistic;
        double degrees;
        double tail;
    };
    const Case cases[] = {{6.634897, 1, 0.01},     {9.210340, 2, 0.01}, {23.209251, 10, 0.01},
                          {135.806723, 100, 0.01}, {0.0, 5, 1.0},       {2.0, 2, std::exp(-1.0)}};
    for (const Case& c : cases)
        EXPECT_NEAR(analysis::chiSquareUpperTail(c.statistic, c.degrees), c.tail, 2e-6) << c.statistic;
}

TEST(StatisticsTest, ChiSquareTestPoolsSmallBinsAndRejectsImpossibleCounts) {
    // Expected 50, 30, 15, 3, 2 of 100: the last two are pooled into one bin of 5.
    const std::vector<double> p = {0.5, 0.3, 0.15, 0.03, 0.02};
    analysis::ChiSquare exact = analysis::chiSquareTest({50, 30, 15, 3, 2}, p);
    EXPECT_EQ(exact.degreesOfFreedom, 3);
    EXPECT_NEAR(exact.statistic, 0, 1e-12);
    EXPECT_NEAR(exact.pValue, 1, 1e-12);

    analysis::ChiSquare shifted = analysis::chiSquareTest({40, 40, 15, 3, 2}, p);
    EXPECT_NEAR(shifted.statistic, 100.0 / 50 + 100.0 / 30, 1e-12);

    analysis::ChiSquare impossible = analysis::chiSquareTest({50, 30, 15, 5, 1}, {0.5, 0.3, 0.15, 0.05, 0.0});
    EXPECT_EQ(impossible.pValue, 0);
}

}  // namespace
