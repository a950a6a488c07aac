// Exact figures of small machines whose every figure is worked out by hand in the comments.

#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisFixture.h"
#include "ExactAnalysis.h"

namespace {

using analysis::ExactFigures;
using analysistest::AnalysisTest;
using analysistest::holdMachine;
using analysistest::modelOf;
using testsupport::MachineBuilder;

constexpr double kExact = 1e-12;

ExactFigures figuresOf(const MachineBuilder& machine) {
    analysistest::HandMade held = holdMachine(machine);
    engine::Result<ExactFigures> figures = analysis::analyseExactly(modelOf(held));
    EXPECT_TRUE(figures.ok()) << figures.error();
    return figures.ok() ? figures.value() : ExactFigures{};
}

double probabilityOfLine(const analysistest::HandMade& held, const std::string& result) {
    analysis::MachineModel model = modelOf(held);
    ExactFigures f = analysis::analyseExactly(model).value();
    for (const analysis::LineFigure& line : f.lines)
        if (model.lines()[line.line].result == result) return line.baseProbability;
    return 0;
}

class ExactFiguresTest : public AnalysisTest {};

// Reels [2, 4] (strips [1, 2, 3, 4]): 64 combinations, one each for 2_2_2 (10 x, chance 100) and
// 4_4_4 (20 x, chance 50). A win keeps 2_2_2 with weight 1 and 4_4_4 with 0.5: 2/3 and 1/3.
// Return 0.5 x (2/3 x 10 + 1/3 x 20) = 20/3; E[x^2] = 0.5 x (2/3 x 100 + 1/3 x 400) = 100.
TEST_F(ExactFiguresTest, WinDecisionAndChanceWeightTheLines) {
    MachineBuilder machine;
    machine.winChance(50);
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {2, 4});
    machine.plainSymbol(2).plainSymbol(4).reward("2_2_2", 10, 100).reward("4_4_4", 20, 50);
    analysistest::HandMade held = holdMachine(machine);
    ExactFigures f = analysis::analyseExactly(modelOf(held)).value();

    EXPECT_NEAR(f.rtp, 20.0 / 3, kExact);
    EXPECT_NEAR(f.rtpBase, 20.0 / 3, kExact);
    EXPECT_EQ(f.rtpFreeSpins, 0);
    EXPECT_NEAR(f.hitFrequency, 0.5, kExact);
    EXPECT_NEAR(f.variance, 100 - 400.0 / 9, 1e-10);
    EXPECT_NEAR(f.volatilityIndex, analysis::kZ90 * std::sqrt(100 - 400.0 / 9), 1e-10);
    EXPECT_EQ(f.largestPay, 20);
    EXPECT_EQ(f.largestPayLine, "4_4_4");
    EXPECT_NEAR(probabilityOfLine(held, "2_2_2"), 1.0 / 3, kExact);
    EXPECT_NEAR(probabilityOfLine(held, "4_4_4"), 1.0 / 6, kExact);
    // The game's draws: a win needs 64 / 1.5 draws on average, a loss 64 / 62.
    EXPECT_NEAR(f.gameDrawsPerSpin, 0.5 * 64 / 1.5 + 0.5 * 64 / 62.0, 1e-10);
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_NEAR(f.lines[0].share + f.lines[1].share, 1.0, kExact);
    // The 90 % interval after n spins is the return +- 1.645 sigma / sqrt(n).
    ASSERT_FALSE(f.intervals.empty());
    EXPECT_EQ(f.intervals.front().spins, 1000);
    EXPECT_NEAR(f.intervals.front().high - f.rtp, analysis::kZ90 * f.stdDev / std::sqrt(1000.0), 1e-12);
    EXPECT_EQ(f.intervals.back().spins, 1e8);
}

// Reels [4, 6] (strips [1, 4, 3, 6]); 4 drops onto the line (nudge -1), so blank 1 below it nudges to
// 4 and blank 3 stays. A reel shows 4 after its nudge at two of four stops: 8 combinations make
// 4_4_4 (10 x), one of them directly, 7 only through the nudge. 6_6_6 has no "Rewards" entry: it
// passes the chance test (1 combination) but pays 0, and the nudge phase cannot move a 6.
// Win (45 %): 8/9 pays 10. Hit 0.4, return 4, E[x^2] = 40, variance 24; nudged wins 0.45 x 7/9.
TEST_F(ExactFiguresTest, NudgeOnlyWinsPayAndAKeyWithoutEntryWinsNothing) {
    MachineBuilder machine;
    machine.winChance(45);
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {4, 6});
    machine.symbol(4, {{"type", 4}, {"nudge", -1}}).plainSymbol(6).reward("4_4_4", 10, 100);
    ExactFigures f = figuresOf(machine);

    EXPECT_NEAR(f.hitFrequency, 0.4, kExact);
    EXPECT_NEAR(f.rtp, 4.0, kExact);
    EXPECT_NEAR(f.variance, 24.0, 1e-10);
    EXPECT_NEAR(f.nudgedWinFrequency, 0.45 * 7 / 9, kExact);
    ASSERT_EQ(f.keys.size(), 1u);  // 6_6_6 pays nothing, so it is no paying line
}

// Reels 0 and 2: [4] (strips [1, 4]); reel 1: [8, 6] (strip [1, 8, 3, 6]) where 8 has no kind and the
// blank 3 above it is given kind 4 and nudge -1. Only 4_3_4 makes 4_4_4 (10 x) for the selection;
// the rule keeps the even 8, so 4_8_4 is drawn as a loss. The nudge phase moves any symbol without a
// kind, so 4_8_4 drops to 4_3_4 and pays. Win (25 %): 1 combination; loss: 15, one of them 4_8_4.
// Hit 0.25 + 0.75 / 15 = 0.3, return 3, E[x^2] = 30, variance 21; the nudge gives 0.05.
TEST_F(ExactFiguresTest, TheNudgePhaseMovesASymbolWithoutKindOffTheLine) {
    MachineBuilder machine;
    machine.winChance(25).reel(0, {4}).reel(1, {8, 6}).reel(2, {4});
    machine.plainSymbol(4).plainSymbol(6).symbol(8, {{"multiplier", 1}});
    machine.symbol(3, {{"type", 4}, {"nudge", -1}}).reward("4_4_4", 10, 100);
    ExactFigures f = figuresOf(machine);

    EXPECT_NEAR(f.hitFrequency, 0.3, kExact);
    EXPECT_NEAR(f.rtp, 3.0, kExact);
    EXPECT_NEAR(f.variance, 21.0, 1e-10);
    EXPECT_NEAR(f.nudgedWinFrequency, 0.05, kExact);
}

// Reels 0 and 1: [4]; reel 2: [4, 10] (strip [1, 4, 3, 10]), 10 giving 2 free spins. 16
// combinations: 4_4_4 (5 x) once; the 15 losses show 10 in 4 of them. Win chance 25 %: a paid spin
// pays 5 with 1/4 and triggers with 3/4 x 4/15 = 1/5. The first free spin has one more to come, so
// 10 is kept off its line (12 draws, still 5 with 1/4); the last draws openly and can retrigger.
// The last spin W has the law of a paid spin T: T = x + [trigger] (D + T'), D the first free spin.
// E[T] = 1.25 + 0.2 (1.25 + E[T]) = 1.875; E[T^2] = 6.25 + 0.2 (6.25 + 2 x 1.25 x 1.875 + E[T^2])
// = 10.546875; variance 7.03125. Free spins: 2 + 2 x 0.25 retriggers = 2.5 a trigger, 0.5 a spin.
TEST_F(ExactFiguresTest, FreeSpinsRetriggerOnTheirLastSpinOnly) {
    MachineBuilder machine;
    machine.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10});
    machine.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 2}}).reward("4_4_4", 5, 100);
    ExactFigures f = figuresOf(machine);

    EXPECT_NEAR(f.rtpBase, 1.25, kExact);
    EXPECT_NEAR(f.rtpFreeSpins, 0.625, kExact);
    EXPECT_NEAR(f.rtp, 1.875, kExact);
    EXPECT_NEAR(f.variance, 10.546875 - 1.875 * 1.875, 1e-10);
    EXPECT_NEAR(f.hitFrequency, 0.25, kExact);
    EXPECT_NEAR(f.freeSpinTriggerFrequency, 0.2, kExact);
    EXPECT_NEAR(f.meanFreeSpinRun, 2.5, kExact);
    EXPECT_NEAR(f.freeSpinsPerPaidSpin, 0.5, kExact);
    EXPECT_NEAR(f.freeSpinHitFrequency, 0.25, kExact);
    EXPECT_NEAR(f.rtpFreeSpinsByOccupancy, f.rtpFreeSpins, kExact);
    // The prize wheel's 6 free spins: five first spins and one last one.
    EXPECT_NEAR(f.normalFreeSpinRunValue(6), 5 * 1.25 + 1.875, kExact);
}

// Reels 0 and 1: [4, 6]; reel 2: [4, 6, 10], 10 giving 2 special free spins. 96 combinations; a win
// (30 %) is 4_4_4 (10 x, chance 100) with 2/3 or 6_6_6 (20 x, chance 50) with 1/3: base return 4,
// E[x^2] = 60. A loss shows 10 in 16 of 94, so triggers come with 0.7 x 16/94 = 28/235, and leave
// the middle reel on each of its four stops alike. Held on 4 each special spin pays 10 with 0.3,
// held on 6 it pays 20 with 0.3, held on a blank no win can be made: drawn as a loss.
// E[F | trigger] = (2 x 3 + 2 x 6) / 4 = 4.5; E[F^2 | trigger] = (78 + 312) / 4 = 97.5.
TEST_F(ExactFiguresTest, SpecialFreeSpinsHoldTheMiddleSymbolInTheDraw) {
    MachineBuilder machine;
    machine.winChance(30).reel(0, {4, 6}).reel(1, {4, 6}).reel(2, {4, 6, 10});
    machine.plainSymbol(4).plainSymbol(6);
    machine.symbol(10, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 2}});
    machine.reward("4_4_4", 10, 100).reward("6_6_6", 20, 50);
    ExactFigures f = figuresOf(machine);

    const double trigger = 28.0 / 235;
    const double rtp = 4 + trigger * 4.5;
    EXPECT_NEAR(f.rtpBase, 4.0, kExact);
    EXPECT_NEAR(f.rtpFreeSpins, trigger * 4.5, kExact);
    EXPECT_NEAR(f.specialTriggerFrequency, trigger, kExact);
    EXPECT_NEAR(f.freeSpinsPerPaidSpin, 2 * trigger, kExact);
    EXPECT_NEAR(f.meanFreeSpinRun, 2.0, kExact);
    EXPECT_NEAR(f.variance, 60 + trigger * 97.5 - rtp * rtp, 1e-10);
    EXPECT_NEAR(f.rtpFreeSpinsByOccupancy, f.rtpFreeSpins, kExact);
}

// The held stop moves with the nudge phase. Reel 0: [4]; reel 1: [4, 6] (strip [1, 4, 3, 6]), 6
// dropping onto the line; reel 2: [4, 10], 10 giving 2 special free spins. Keys 4_4_4 (10 x), 4_6_4
// (20 x) and 4_3_10 (1 x), all chance 100; win chance 20 %. A win is one of four combinations alike:
// 4_4_4, 4_6_4, 4_3_4 (nudged to 4_6_4) and 4_3_10, which pays at once and so leaves the middle on
// blank 3. Held there, 4_3_4 still wins through the nudge (20 with 0.2) and every spin's nudge phase
// drops 6 onto the line, which the last spin then holds (20 with 0.2): 8 credits-per-bet. A loss
// triggers with 7/28 and leaves the middle on blank 1 (2/7: nothing), on 4 (2/7: 4) or on 6 (3/7: 8).
// Return 0.2 x 51/4 + 0.05 x 8 + 0.2 x (2/7 x 4 + 3/7 x 8); E[T^2] = 55.45 + 19.2 (see below).
TEST_F(ExactFiguresTest, SpecialFreeSpinsFollowTheHeldStopThroughTheNudges) {
    MachineBuilder machine;
    machine.winChance(20).reel(0, {4}).reel(1, {4, 6}).reel(2, {4, 10});
    machine.plainSymbol(4).symbol(6, {{"type", 6}, {"nudge", -1}});
    machine.symbol(10, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 2}});
    machine.reward("4_4_4", 10, 100).reward("4_6_4", 20, 100).reward("4_3_10", 1, 100);
    ExactFigures f = figuresOf(machine);

    const double base = 0.2 * 51 / 4;
    const double free = 0.05 * 8 + 0.2 * (2.0 / 7 * 4 + 3.0 / 7 * 8);
    EXPECT_NEAR(f.rtpBase, base, kExact);
    EXPECT_NEAR(f.rtpFreeSpins, free, kExact);
    EXPECT_NEAR(f.freeSpinTriggerFrequency, 0.25, kExact);
    EXPECT_NEAR(f.hitFrequency, 0.2, kExact);
    // Win: (100 + 2 x 400 + E[(1 + F)^2] = 1 + 16 + 192) / 4 with 0.2 = 55.45; loss triggers:
    // (2/7 x 48 + 3/7 x 192) with 0.2 = 19.2. F of two spins paying 20 with 0.2: E[F^2] = 192.
    EXPECT_NEAR(f.variance, 55.45 + 19.2 - (base + free) * (base + free), 1e-10);
    EXPECT_NEAR(f.rtpFreeSpinsByOccupancy, f.rtpFreeSpins, kExact);
}

// A special free-spin symbol that nudges onto the line while normal free spins remain would turn
// them special part-way; the exact chain does not cover that and says so. Free spins that bring more
// than one free spin each on average never end.
TEST_F(ExactFiguresTest, FreeSpinChainsItCannotSolveAreRefusedWithAReason) {
    MachineBuilder turning;
    turning.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10, 12});
    turning.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 2}});
    turning.symbol(12, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 1}, {"nudge", -1}});
    turning.reward("4_4_4", 5, 100);
    engine::Result<ExactFigures> refused = analysis::analyseExactly(modelOf(holdMachine(turning)));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("turn special"), std::string::npos) << refused.error();

    MachineBuilder endless;
    endless.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10});
    endless.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 5}, {"nudge", -1}});
    endless.reward("4_4_4", 5, 100);
    refused = analysis::analyseExactly(modelOf(holdMachine(endless)));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("never end"), std::string::npos) << refused.error();
}

TEST_F(ExactFiguresTest, MachinesThatCannotBeEnumeratedAreRefused) {
    MachineBuilder missingReel;
    missingReel.winChance(25).reel(0, {4}).reel(1, {4}).plainSymbol(4).reward("4_4_4", 5, 100);
    analysistest::HandMade held = holdMachine(missingReel);
    engine::Result<analysis::MachineModel> model =
        analysis::MachineModel::build(*held.rules, engine::valueForKey(held.file, "Rewards").asMap(), 1, "M");
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error(), "M: reel 2 has no strip");

    MachineBuilder fine;
    fine.winChance(25);
    for (int reel = 0; reel < 3; ++reel) fine.reel(reel, {4});
    fine.plainSymbol(4).reward("4_4_4", 5, 100);
    held = holdMachine(fine);
    model =
        analysis::MachineModel::build(*held.rules, engine::valueForKey(held.file, "Rewards").asMap(), 0, "M");
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error(), "the bet must be at least 1");
}

}  // namespace
