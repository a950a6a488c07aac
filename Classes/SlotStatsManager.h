#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ReelStrips.h"
#include "engine/base/Ref.h"

/// Plays spins of the current machine without a screen and logs payout statistics, for tuning
/// machine files. Keeps its own counters and its own copy of the reel strips.
class SlotStatsManager : public engine::Ref {
public:
    /// The single instance, created on the first call; it lives until the program ends.
    static SlotStatsManager* sharedManager();

    SlotStatsManager() = default;
    ~SlotStatsManager() override = default;
    virtual bool init() { return true; }

    /// Plays the spins (plus the free spins won on the way, up to 100 times the spins asked for in all)
    /// at a bet of 25 and logs the report.
    void doSimulatiosn(int64_t spins = 10000);
    /// One spin's result by the shared outcome selection, with this class's nudge rule.
    std::string getRandomResult();
    /// Counts the pay and the free spins of a result; isDrawnResult is false for a nudged result.
    void checkResult(const std::string& result, bool isDrawnResult);
    std::string getNudgedResultString(const std::string& result);
    int getItemInReelAbove(int reel, int identifier);
    int getItemInReelBelow(int reel, int identifier);

    // The counters of the last run.
    int64_t getTotalRewardCoins() const { return totalRewardCoins; }
    int64_t getTotalSpins() const { return totalSpins; }
    int64_t getTotalFreeSpins() const { return totalFreeSpins; }
    int64_t getTotalCoinsSpent() const { return totalCoinsSpent; }
    int64_t getTotalNudgedWins() const { return totalNudgedWins; }
    const std::map<std::string, int64_t>& getRewardCounts() const { return rewardCounts; }

private:
    // 64-bit: long runs pass 2^31 coins (25 per spin) well before a hundred million spins.
    int64_t totalRewardCoins = 0;
    int64_t totalSpins = 10000;
    int64_t totalFreeSpins = 0;
    int betPerSpin = 25;
    int64_t totalCoinsSpent = 250000;
    int64_t totalNudgedWins = 0;
    std::map<std::string, int64_t> rewardCounts;
    ReelStripMap reelStrips;
};
