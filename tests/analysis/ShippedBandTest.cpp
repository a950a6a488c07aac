// The shipped machines' return as the slot screen plays them, worked out exactly over every stop
// combination: each must pay back between 88 % and 97 % of its bets at every bet step.

#include <gtest/gtest.h>

#include "AnalysisFixture.h"
#include "ExactAnalysis.h"

namespace {

using analysistest::AnalysisTest;
using analysistest::kShippedMachines;

constexpr double kLowestReturn = 0.88;
constexpr double kHighestReturn = 0.97;

class ShippedBandTest : public AnalysisTest {};

TEST_F(ShippedBandTest, EveryShippedMachineReturnsWithinTheBandAtEveryBet) {
    // The bet steps the screen offers; pays are whole multiples of the bet, so the return is the
    // same at each unless a pay would overflow.
    analysistest::openShipped(kShippedMachines.front());
    std::vector<int> bets;
    for (const engine::Variant& bet : *SlotsDataManager::sharedManager()->getBetsArray())
        bets.push_back(bet.asInt());
    ASSERT_FALSE(bets.empty());
    for (const std::string& prefix : kShippedMachines) {
        for (int bet : bets) {
            SCOPED_TRACE(prefix + " at bet " + std::to_string(bet));
            engine::Result<analysis::ExactFigures> figures =
                analysis::analyseExactly(analysistest::shippedModel(prefix, bet));
            ASSERT_TRUE(figures.ok()) << figures.error();
            const analysis::ExactFigures& f = figures.value();
            EXPECT_GE(f.rtp, kLowestReturn);
            EXPECT_LE(f.rtp, kHighestReturn);
            // The base game and the free spins make up the whole.
            EXPECT_NEAR(f.rtpBase + f.rtpFreeSpins, f.rtp, 1e-12);
        }
    }
}

}  // namespace
