#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "ContentFixture.h"
#include "SlotStatsManager.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"

namespace {

// Pays ÷ bets over paid and free spins, as the simulator counts them, must lie in this band.
constexpr double kLowestReturn = 0.88;
constexpr double kHighestReturn = 0.97;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build checks memory, not the figures: a shorter run with the same tolerance
// rule, too short to rank the machines' spreads (the normal build does that).
constexpr int64_t kPaidSpins = 10000;
constexpr bool kRankSpreads = false;
#else
constexpr int64_t kPaidSpins = 100000;
constexpr bool kRankSpreads = true;
#endif
constexpr uint64_t kSeed = 1;
constexpr double kSigmas = 5.0;

struct Measured {
    double returned = 0;      // pays ÷ bets
    double returnError = 0;   // standard error of that ratio
    double hitRate = 0;       // share of spins (paid and free) that pay
    double winChance = 0;     // the machine's "WinChance" as a share
    int64_t spins = 0;        // paid and free
    double payDeviation = 0;  // standard deviation of one spin's pay, in bets
    double freeSpinsPerSpin = 0;
};

// Plays spins exactly as the simulator's run does (draw, then count), keeping each spin's pay
// and free spins so the error of the return can be estimated from the same run.
Measured simulate(const std::string& prefix) {
    content::ShippedDataPaths paths;
    content::FrameEnd frameEnd;
    engine::LogCapture quiet;
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    EXPECT_TRUE(rules->loadSlots(prefix).ok());
    content::SeededRandom seeded(kSeed);
    SlotStatsManager* stats = SlotStatsManager::sharedManager();
    stats->doSimulatiosn(0);  // resets the counters and copies the strips

    const double bet = 25.0;
    double sumPay = 0, sumPay2 = 0, sumFree = 0, sumFree2 = 0, sumPayFree = 0;
    int64_t hits = 0, spins = 0;
    for (; spins < kPaidSpins + stats->getTotalFreeSpins(); ++spins) {
        int64_t coinsBefore = stats->getTotalRewardCoins();
        int64_t freeBefore = stats->getTotalFreeSpins();
        stats->checkResult(stats->getRandomResult(), true);
        double pay = static_cast<double>(stats->getTotalRewardCoins() - coinsBefore) / bet;
        double free = static_cast<double>(stats->getTotalFreeSpins() - freeBefore);
        sumPay += pay;
        sumPay2 += pay * pay;
        sumFree += free;
        sumFree2 += free * free;
        sumPayFree += pay * free;
        hits += pay > 0;
    }

    Measured m;
    m.spins = spins;
    double n = static_cast<double>(spins);
    double meanPay = sumPay / n, meanFree = sumFree / n;
    m.returned = static_cast<double>(stats->getTotalRewardCoins()) / (bet * kPaidSpins);
    // The return is meanPay / (1 - meanFree); its linearised per-spin term is
    // (pay + return x free) / (1 - meanFree).
    double varPay = sumPay2 / n - meanPay * meanPay;
    double varFree = sumFree2 / n - meanFree * meanFree;
    double covPayFree = sumPayFree / n - meanPay * meanFree;
    double r = m.returned;
    double varTerm = (varPay + r * r * varFree + 2 * r * covPayFree) / ((1 - meanFree) * (1 - meanFree));
    m.returnError = std::sqrt(varTerm / n);
    m.hitRate = static_cast<double>(hits) / n;
    m.winChance = rules->getWinChance() / 100.0;
    m.payDeviation = std::sqrt(varPay);
    m.freeSpinsPerSpin = meanFree;
    return m;
}

TEST(MachineReturn, EachMachineReturnsWithinItsBandFromLowToHighVolatility) {
    std::map<std::string, Measured> measured;
    for (const auto& prefix : content::kMachines) {
        SCOPED_TRACE(prefix);
        Measured m = simulate(prefix);
        measured[prefix] = m;
        std::printf(
            "%-14s return %6.2f %% (+/- %.2f)  hits %5.2f %%  pay sd %6.2f bets  free spins/1000 %6.1f\n",
            prefix.c_str(), 100 * m.returned, 100 * m.returnError, 100 * m.hitRate, m.payDeviation,
            1000 * m.freeSpinsPerSpin);
        ASSERT_EQ(m.spins, kPaidSpins + SlotStatsManager::sharedManager()->getTotalFreeSpins());
        EXPECT_GE(m.returned, kLowestReturn - kSigmas * m.returnError);
        EXPECT_LE(m.returned, kHighestReturn + kSigmas * m.returnError);
        // Every win pays, so the share of paying spins is the win chance, within binomial noise.
        double hitSigma = std::sqrt(m.winChance * (1 - m.winChance) / static_cast<double>(m.spins));
        EXPECT_NEAR(m.hitRate, m.winChance, kSigmas * hitSigma);
        // Free spins must not feed themselves without end.
        EXPECT_LT(m.freeSpinsPerSpin, 0.5);
    }
    // From frequent small wins to rare big ones.
    EXPECT_GT(measured["Delux"].hitRate, measured["Flery"].hitRate);
    EXPECT_GT(measured["Flery"].hitRate, measured["TripleHundred"].hitRate);
    if (kRankSpreads) {
        EXPECT_LT(measured["Delux"].payDeviation, measured["Flery"].payDeviation);
        EXPECT_LT(measured["Flery"].payDeviation, measured["TripleHundred"].payDeviation);
    }
}

}  // namespace
