// The Monte Carlo run against the exact figures, against figures worked out by hand, and its
// determinism: a seed gives the same counts whatever the thread count.

#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisFixture.h"
#include "ExactAnalysis.h"
#include "MonteCarlo.h"
#include "Statistics.h"

namespace {

using analysis::MonteCarlo;
using analysis::RunOptions;
using analysis::RunResult;
using analysistest::AnalysisTest;
using analysistest::kShippedMachines;
using analysistest::kSpinScale;
using testsupport::MachineBuilder;

RunResult play(const MonteCarlo& monteCarlo, uint64_t spins, uint64_t seed, unsigned threads = 0) {
    RunOptions options;
    options.spins = spins;
    options.seed = seed;
    options.threads = threads;
    return monteCarlo.run(options);
}

void expectSameCounts(const RunResult& a, const RunResult& b, const std::string& what) {
    EXPECT_EQ(a.counters.spins, b.counters.spins) << what;
    EXPECT_EQ(a.counters.freeSpins, b.counters.freeSpins) << what;
    EXPECT_EQ(a.counters.triggers, b.counters.triggers) << what;
    EXPECT_EQ(a.counters.hits, b.counters.hits) << what;
    EXPECT_EQ(a.counters.freeHits, b.counters.freeHits) << what;
    EXPECT_EQ(a.counters.basePay, b.counters.basePay) << what;
    EXPECT_EQ(a.counters.freePay, b.counters.freePay) << what;
    EXPECT_TRUE(a.counters.sumSquares == b.counters.sumSquares) << what;
    EXPECT_EQ(a.counters.baseLines, b.counters.baseLines) << what;
    EXPECT_EQ(a.counters.freeLines, b.counters.freeLines) << what;
    EXPECT_EQ(a.trace, b.trace) << what;
}

class MonteCarloTest : public AnalysisTest {};

// Every way of picking paid spins the processor runs.
std::vector<std::pair<MonteCarlo::Picks, std::string>> pickPaths() {
    std::vector<std::pair<MonteCarlo::Picks, std::string>> paths = {
        {MonteCarlo::Picks::Scalar, "scalar picks"}};
    if (MonteCarlo::runs(MonteCarlo::Picks::Avx2))
        paths.emplace_back(MonteCarlo::Picks::Avx2, "256-bit picks");
    if (MonteCarlo::runs(MonteCarlo::Picks::Avx512))
        paths.emplace_back(MonteCarlo::Picks::Avx512, "512-bit picks");
    return paths;
}
const std::vector<std::pair<MonteCarlo::Picks, std::string>> kPickPaths = pickPaths();

// Ten million paid spins a machine (a million under the sanitizer) on every core.
TEST_F(MonteCarloTest, EachShippedMachinesRunAgreesWithItsExactFigures) {
    const uint64_t spins = 10'000'000 / kSpinScale;
    for (const std::string& prefix : kShippedMachines) {
        analysis::MachineModel model = analysistest::shippedModel(prefix, 25);
        analysis::ExactFigures exact = analysis::analyseExactly(model).value();
        RunResult run = play(MonteCarlo(model), spins, 20260101);

        EXPECT_NEAR(run.rtp(), exact.rtp, 4 * run.stdError()) << prefix;
        const double hitSigma = std::sqrt(exact.hitFrequency * (1 - exact.hitFrequency) / spins);
        EXPECT_NEAR(run.hitFrequency(), exact.hitFrequency, 5 * hitSigma) << prefix;

        // The paid spins' own lines, and no pay, against their exact probabilities.
        std::vector<double> probabilities(model.lines().size() + 1, 0.0);
        probabilities[0] = 1 - exact.hitFrequency;
        for (const analysis::LineFigure& line : exact.lines)
            probabilities[line.line + 1] = line.baseProbability;
        analysis::ChiSquare test = analysis::chiSquareTest(run.counters.baseLines, probabilities);
        EXPECT_GT(test.pValue, 0.01) << prefix << ": chi-square " << test.statistic << " with "
                                     << test.degreesOfFreedom << " degrees of freedom";
        EXPECT_GT(test.degreesOfFreedom, 10) << prefix;
    }
}

TEST_F(MonteCarloTest, TheSameSeedGivesTheSameCountsWithOneTwoAndEightThreads) {
    // Flery: free spins, special ones, the held middle stop; several chunks and a partial one.
    analysis::MachineModel model = analysistest::shippedModel("Flery", 25);
    MonteCarlo monteCarlo(model);
    RunOptions options;
    options.spins = 8 * analysis::kChunkSpins + 12345;
    options.seed = 77;
    options.checkpoints = {1000, analysis::kChunkSpins, analysis::kChunkSpins + 1, options.spins};
    options.threads = 1;
    RunResult one = monteCarlo.run(options);
    options.threads = 2;
    RunResult two = monteCarlo.run(options);
    options.threads = 8;
    RunResult eight = monteCarlo.run(options);
    EXPECT_EQ(one.threads, 1u);
    EXPECT_EQ(eight.threads, 8u);
    expectSameCounts(one, two, "1 and 2 threads");
    expectSameCounts(one, eight, "1 and 8 threads");
    EXPECT_GT(one.counters.triggers, 0u);
    ASSERT_EQ(one.trace.size(), 4u);
    EXPECT_EQ(one.trace.back().second, one.counters.basePay + one.counters.freePay);

    options.seed = 78;
    RunResult other = monteCarlo.run(options);
    EXPECT_NE(other.counters.basePay + other.counters.freePay, one.counters.basePay + one.counters.freePay);
}

TEST_F(MonteCarloTest, AShorterRunPlaysTheFirstSpinsOfALongerOne) {
    analysis::MachineModel model = analysistest::shippedModel("TripleHundred", 25);
    MonteCarlo monteCarlo(model);
    RunOptions options;
    options.seed = 5;
    options.spins = 2 * analysis::kChunkSpins + 999;
    const uint64_t cut = analysis::kChunkSpins + 4321;
    options.checkpoints = {cut};
    RunResult whole = monteCarlo.run(options);
    RunResult part = play(monteCarlo, cut, 5, 3);
    ASSERT_EQ(whole.trace.size(), 1u);
    EXPECT_EQ(whole.trace[0].first, cut);
    EXPECT_EQ(whole.trace[0].second, part.counters.basePay + part.counters.freePay);
}

// Machines of the exact-figures tests, played: the free-spin state of the run (count used before
// the draw, retriggers on the last spin, the held stop moving with the nudges) gives the figures
// worked out by hand, independently of the exact chain.
TEST_F(MonteCarloTest, RunsOfHandMadeMachinesGiveTheFiguresWorkedOutByHand) {
    struct Case {
        const char* name;
        MachineBuilder machine;
        double rtp;
        double freeSpinsPerPaidSpin;
    };
    MachineBuilder retrigger;
    retrigger.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10});
    retrigger.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 2}}).reward("4_4_4", 5, 100);
    MachineBuilder chain;
    chain.winChance(20).reel(0, {4}).reel(1, {4, 6}).reel(2, {4, 10});
    chain.plainSymbol(4).symbol(6, {{"type", 6}, {"nudge", -1}});
    chain.symbol(10, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 2}});
    chain.reward("4_4_4", 10, 100).reward("4_6_4", 20, 100).reward("4_3_10", 1, 100);
    const Case cases[] = {
        {"retrigger", retrigger, 1.875, 0.5},
        {"held chain", chain, 0.2 * 51 / 4 + 0.05 * 8 + 0.2 * (2.0 / 7 * 4 + 3.0 / 7 * 8), 0.5},
    };
    const uint64_t spins = 4'000'000 / kSpinScale;
    for (const Case& c : cases) {
        analysistest::HandMade held = analysistest::holdMachine(c.machine);
        RunResult run = play(MonteCarlo(analysistest::modelOf(held)), spins, 99);
        EXPECT_NEAR(run.rtp(), c.rtp, 4 * run.stdError()) << c.name;
        // Both machines' free-spin count of one paid spin spreads by less than sqrt(2).
        EXPECT_NEAR(static_cast<double>(run.counters.freeSpins) / spins, c.freeSpinsPerPaidSpin,
                    5 * std::sqrt(2.0 / spins))
            << c.name;
    }
}

// Free spins that turn special part-way have no exact figures, but the run plays them.
TEST_F(MonteCarloTest, FreeSpinsTurningSpecialPartWayArePlayed) {
    MachineBuilder turning;
    turning.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10, 12});
    turning.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 2}});
    turning.symbol(12, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 1}, {"nudge", -1}});
    turning.reward("4_4_4", 5, 100);
    analysistest::HandMade held = analysistest::holdMachine(turning);
    RunResult run = play(MonteCarlo(analysistest::modelOf(held)), 200000, 3);
    EXPECT_GT(run.counters.freeSpins, run.counters.triggers);
    EXPECT_EQ(run.counters.cutRuns, 0u);
    EXPECT_GT(run.rtp(), 0);
}

uint64_t sum(const std::vector<uint64_t>& counts) {
    uint64_t total = 0;
    for (uint64_t n : counts) total += n;
    return total;
}

// Every spin lands in exactly one line bin (no pay included): paid spins that free runs took from a
// block of paid picks must leave the paid bins and enter the free ones, runs that go on past a block
// included. Chunks of several blocks, a partial chunk and one spin.
TEST_F(MonteCarloTest, EverySpinIsCountedOnceAsPaidOrFree) {
    for (const std::string& prefix : kShippedMachines) {
        const MonteCarlo monteCarlo(analysistest::shippedModel(prefix, 25));
        for (uint64_t spins : {uint64_t{1}, 1001 + analysis::kChunkSpins / kSpinScale}) {
            const RunResult run = play(monteCarlo, spins, 4242, 2);
            EXPECT_EQ(sum(run.counters.baseLines), spins) << prefix << ", " << spins << " spins";
            EXPECT_EQ(sum(run.counters.freeLines), run.counters.freeSpins)
                << prefix << ", " << spins << " spins";
            EXPECT_LE(run.counters.hits, spins) << prefix;
            EXPECT_LE(run.counters.freeHits, run.counters.freeSpins) << prefix;
        }
    }
}

// Free spins that bring five more with one chance in two mostly never end: such a run stops at the
// cap, and the paid spins after it are played from where it stopped. The counts are pinned: they are
// what the run gave when it still played spin by spin.
TEST_F(MonteCarloTest, FreeSpinsThatNeverEndAreCutAtTheCap) {
    MachineBuilder endless;
    endless.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10});
    endless.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 5}, {"nudge", -1}});
    endless.reward("4_4_4", 5, 100);
    analysistest::HandMade held = analysistest::holdMachine(endless);
    const MonteCarlo monteCarlo(analysistest::modelOf(held));
    const uint64_t spins = 40;
    const RunResult run = play(monteCarlo, spins, 8, 1);
    EXPECT_EQ(run.counters.triggers, 12u);
    EXPECT_EQ(run.counters.cutRuns, 10u);
    EXPECT_EQ(run.counters.freeSpins, 10 * analysis::kMaxFreeSpinRun + 25);
    EXPECT_EQ(run.counters.hits, 13u);
    EXPECT_EQ(run.counters.basePay, 65);
    EXPECT_EQ(run.counters.freeHits, 2497613u);
    EXPECT_EQ(run.counters.freePay, 12488065);
    EXPECT_EQ(sum(run.counters.baseLines), spins);
    EXPECT_EQ(sum(run.counters.freeLines), run.counters.freeSpins);
}

// A block's paid spins are drawn from several generator states at once and its free runs replayed
// after, so the counts of chunks ending anywhere around a block's places (every spin's free run
// crossing into the next block included) are pinned: they are what the run gave when it still drew
// every block's spins from one state, and any misplaced draw or trigger changes them.
TEST_F(MonteCarloTest, ChunksEndingAnywhereInABlockPlayTheSameSpins) {
    struct Pinned {
        uint64_t spins;
        uint64_t freeSpins, triggers, hits, freeHits;
        int64_t basePay, freePay;
    };
    MachineBuilder retrigger;
    retrigger.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10});
    retrigger.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 2}}).reward("4_4_4", 5, 100);
    analysistest::HandMade held = analysistest::holdMachine(retrigger);
    const analysis::MachineModel handMade = analysistest::modelOf(held);
    const analysis::MachineModel superSpin = analysistest::shippedModel("SuperSpin", 25);
    const struct {
        const char* name;
        const analysis::MachineModel& model;
        std::vector<Pinned> pinned;
    } cases[] = {
        {"a fifth of the spins trigger",
         handMade,
         {{1, 2, 1, 0, 1, 0, 5},
          {2, 6, 2, 0, 2, 0, 10},
          {3, 10, 3, 0, 2, 0, 10},
          {255, 148, 58, 59, 37, 295, 185},
          {256, 148, 58, 60, 37, 300, 185},
          {257, 148, 58, 60, 37, 300, 185},
          {511, 272, 103, 124, 67, 620, 335},
          {512, 274, 104, 124, 68, 620, 340},
          {513, 274, 104, 124, 68, 620, 340},
          {1025, 514, 203, 251, 128, 1255, 640},
          {100003, 50816, 20246, 24925, 12599, 124625, 62995}}},
        {"SuperSpin",
         superSpin,
         {{1, 0, 0, 0, 0, 0, 0},
          {255, 65, 13, 52, 8, 3525, 675},
          {257, 65, 13, 53, 8, 3575, 675},
          {512, 95, 19, 111, 16, 9525, 1375},
          {513, 95, 19, 112, 16, 9575, 1375},
          {100003, 15715, 3059, 20929, 3255, 1915025, 295850}}},
    };
    for (const auto& [picks, path] : kPickPaths) {
        for (const auto& c : cases) {
            const MonteCarlo monteCarlo(c.model, picks);
            for (const Pinned& p : c.pinned) {
                const analysis::RunCounters got = monteCarlo.playChunk(31, 2, p.spins);
                const std::string what =
                    std::string(c.name) + ", " + std::to_string(p.spins) + " spins, " + path;
                EXPECT_EQ(got.spins, p.spins) << what;
                EXPECT_EQ(got.freeSpins, p.freeSpins) << what;
                EXPECT_EQ(got.triggers, p.triggers) << what;
                EXPECT_EQ(got.hits, p.hits) << what;
                EXPECT_EQ(got.freeHits, p.freeHits) << what;
                EXPECT_EQ(got.basePay, p.basePay) << what;
                EXPECT_EQ(got.freePay, p.freePay) << what;
                EXPECT_EQ(sum(got.baseLines), p.spins) << what;
                EXPECT_EQ(sum(got.freeLines), got.freeSpins) << what;
            }
        }
    }
}

// The vector picks (512-bit, or 256-bit holding the lanes in two halves) draw eight lanes of a block
// at once and keep their draws for the free runs; the scalar ones two lanes, drawing free runs again.
// Chunks ending around a lane's and a block's last place, where a trigger's run starts in the next
// lane, in the places after the lanes or in the next block, count the same every way on every shipped
// machine.
TEST_F(MonteCarloTest, VectorAndScalarPicksCountTheSame) {
    if (kPickPaths.size() < 2) GTEST_SKIP() << "this processor has no vector picks";
    MachineBuilder retrigger;
    retrigger.winChance(25).reel(0, {4}).reel(1, {4}).reel(2, {4, 10});
    retrigger.plainSymbol(4).symbol(10, {{"freeSpin", true}, {"freeSpinCount", 2}}).reward("4_4_4", 5, 100);
    analysistest::HandMade held = analysistest::holdMachine(retrigger);
    std::vector<std::pair<std::string, analysis::MachineModel>> models;
    models.emplace_back("a fifth of the spins trigger", analysistest::modelOf(held));
    for (const std::string& prefix : kShippedMachines)
        models.emplace_back(prefix, analysistest::shippedModel(prefix, 25));
    for (const auto& [name, model] : models) {
        const MonteCarlo scalar(model, MonteCarlo::Picks::Scalar);
        for (const auto& [picks, path] : kPickPaths) {
            if (picks == MonteCarlo::Picks::Scalar) continue;
            const MonteCarlo vector(model, picks);
            for (const uint64_t spins :
                 std::vector<uint64_t>{1, 7, 8, 9, 63, 64, 65, 511, 512, 513, 4103, 200003}) {
                for (const uint64_t chunk : {uint64_t{0}, uint64_t{5}}) {
                    const analysis::RunCounters a = vector.playChunk(11, chunk, spins);
                    const analysis::RunCounters b = scalar.playChunk(11, chunk, spins);
                    const std::string what = name + ", " + path + ", " + std::to_string(spins) +
                                             " spins, chunk " + std::to_string(chunk);
                    EXPECT_EQ(a.freeSpins, b.freeSpins) << what;
                    EXPECT_EQ(a.triggers, b.triggers) << what;
                    EXPECT_EQ(a.cutRuns, b.cutRuns) << what;
                    EXPECT_EQ(a.hits, b.hits) << what;
                    EXPECT_EQ(a.freeHits, b.freeHits) << what;
                    EXPECT_EQ(a.basePay, b.basePay) << what;
                    EXPECT_EQ(a.freePay, b.freePay) << what;
                    EXPECT_TRUE(a.sumSquares == b.sumSquares) << what;
                    EXPECT_EQ(a.baseLines, b.baseLines) << what;
                    EXPECT_EQ(a.freeLines, b.freeLines) << what;
                }
            }
        }
    }
}

TEST_F(MonteCarloTest, NoSpinsGiveAnEmptyRun) {
    analysis::MachineModel model = analysistest::shippedModel("Delux", 25);
    RunResult run = play(MonteCarlo(model), 0, 1);
    EXPECT_EQ(run.counters.spins, 0u);
    EXPECT_EQ(run.rtp(), 0);
    EXPECT_EQ(run.stdError(), 0);
}

}  // namespace
