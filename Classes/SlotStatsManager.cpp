/*
 * Simulates a run of spins on the current machine and logs what it paid, cost and awarded. The run
 * copies the reel strips, builds a spin table from them, then settles each drawn line by key
 * index, trying the nudged line only when the drawn one pays nothing. Free spins won extend the
 * run while it is going. The string-based methods settle a single result by the same order of pay,
 * nudge and bonus, sharing the bet, strips and totals with the run, so the strips must be loaded
 * before nudges mean anything.
 */
#include "SlotStatsManager.h"

#include <cinttypes>
#include <limits>

#include "OutcomeSelection.h"
#include "SlotsDataManager.h"
#include "SpinTable.h"
#include "engine/base/Log.h"

namespace {

constexpr int64_t kMaxRunLengthFactor = 100;

}  // namespace

SlotStatsManager* SlotStatsManager::sharedManager() {
    // Built and initialised once, on the first call, and never deleted, so the pointer stays valid
    // for the life of the program.
    static SlotStatsManager* instance = [] {
        SlotStatsManager* created = new SlotStatsManager();
        created->init();
        return created;
    }();
    return instance;
}

void SlotStatsManager::doSimulatiosn(int64_t spins) {
    rewardCounts.clear();
    totalRewardCoins = 0;
    totalSpins = spins;
    totalFreeSpins = 0;
    totalNudgedWins = 0;
    betPerSpin = 25;
    // Copied before the table is built from it; the nudge and neighbour methods keep reading this
    // copy after the run.
    reelStrips = *SlotsDataManager::sharedManager()->getRheelsSetupVector();
    // Computed before any free spins are added, so only the spins asked for cost a bet: 1000 spins
    // at 25 cost 25000, however long the run becomes.
    totalCoinsSpent = static_cast<int64_t>(betPerSpin) * totalSpins;

    // Free spins won lengthen the run; when a machine wins more than one free spin per spin on
    // average the run would never end, so it stops at a fixed multiple of the spins asked for.
    const int64_t limit = spins > std::numeric_limits<int64_t>::max() / kMaxRunLengthFactor
                              ? std::numeric_limits<int64_t>::max()
                              : spins * kMaxRunLengthFactor;
    SlotsDataManager& rules = *SlotsDataManager::sharedManager();
    const SpinTable table(rules, reelStrips);
    // Pays at this run's bet and win counts, by key index; the report names them at the end. Lines
    // worked out per draw (strips too long for a table) may bring keys the table did not list yet.
    std::vector<int64_t> amounts;
    // Grows in step with amounts, so any key that payOf has priced also has a counter.
    std::vector<int64_t> wins;
    auto payOf = [&](int key, int multiplier) -> int64_t {
        // A negative key marks a line with no reward; it must not reach the vector index below.
        if (key < 0) return 0;
        // Fills every gap up to the key: with two amounts known, key 4 prices 2, 3 and 4. Each key
        // is priced once, then only multiplied.
        while (amounts.size() <= static_cast<std::size_t>(key)) {
            amounts.push_back(
                rules.getRewardAmount(table.keyText(static_cast<int>(amounts.size())), betPerSpin));
            wins.push_back(0);
        }
        return amounts[static_cast<std::size_t>(key)] * multiplier;
    };
    int64_t played = 0;
    // Both bounds are needed because totalSpins grows inside the loop. Asking for 1000 spins that
    // win 50 free ones plays 1050, and no run passes 100000.
    for (; played < totalSpins && played < limit; ++played) {
        // checkResult on the drawn line's figures.
        const LineFigures& line = OutcomeSelection::drawOutcome(rules, table).figures;
        // While the rules report a special free spin, neither the drawn nor the nudged award
        // lengthens the run.
        const bool awards = !rules.isSpecialFreeSpin();
        const int64_t pay = payOf(line.key, line.multiplier);
        if (pay > 0) {
            totalRewardCoins += pay;
            ++wins[line.key];
        } else if (line.nudgeMoves) {
            // Reached only when the drawn line paid nothing, so one spin never collects both pays.
            const int64_t nudgedPay = payOf(line.nudgedKey, line.nudgedMultiplier);
            if (nudgedPay > 0) {
                ++totalNudgedWins;
                totalRewardCoins += nudgedPay;
                ++wins[line.nudgedKey];
            }
            // Independent of the nudged pay: a nudge can award free spins without winning coins,
            // and the drawn line's own award is still added afterwards.
            if (awards) {
                totalFreeSpins += line.nudgedAward;
                totalSpins += line.nudgedAward;
            }
        }
        if (awards) {
            totalFreeSpins += line.award;
            totalSpins += line.award;
        }
    }
    for (std::size_t key = 0; key < wins.size(); ++key) {
        // Keys without a win are left out, so the report lists only rewards that occurred.
        if (wins[key] > 0) rewardCounts[table.keyText(static_cast<int>(key))] += wins[key];
    }
    // Only the limit can end the loop with spins still owed.
    if (played < totalSpins) {
        engine::log("Simulation stopped after %" PRId64 " spins (%" PRId64
                    " times the spins asked for): the free spins won keep lengthening the run",
                    played, kMaxRunLengthFactor);
    }

    engine::log("*************************");
    engine::log("**********Stats**********");
    engine::log("*************************");
    engine::log("Total Spins: %" PRId64, totalSpins);
    engine::log("Total Free Spins: %" PRId64, totalFreeSpins);
    engine::log("Total Reward Coins: %" PRId64, totalRewardCoins);
    engine::log("Total Coins Spent: %" PRId64, totalCoinsSpent);
    engine::log("Total Nudged Wins: %" PRId64, totalNudgedWins);
    engine::log("*******Reward List*******");
    for (const auto& [key, count] : rewardCounts) {
        engine::log("%s   :   %" PRId64, rules.getRewardName(key).c_str(), count);
    }
    engine::log("*******Reward List*******");
}

std::string SlotStatsManager::getRandomResult() {
    return OutcomeSelection::selectOutcome(
               *SlotsDataManager::sharedManager(),
               [this](const std::string& result) { return getNudgedResultString(result); })
        .result;
}

void SlotStatsManager::checkResult(const std::string& result, bool isDrawnResult) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    std::string key = rules->getRewardKey(result);
    int64_t pay = 0;
    if (!key.empty()) {
        // Widened to 64 bits before multiplying, so a large amount times its multiplier does not
        // overflow an int.
        pay = static_cast<int64_t>(rules->getRewardAmount(key, betPerSpin)) *
              rules->getRewardMultiplier(result);
    }
    if (pay > 0) {
        // The flag is false only for the nudged retry, so a win there is a nudged win; it also
        // stops that retry from nudging again.
        if (!isDrawnResult) ++totalNudgedWins;
        totalRewardCoins += pay;
        ++rewardCounts[key];
    } else if (isDrawnResult) {
        std::string nudged = getNudgedResultString(result);
        // An unchanged result is not retried: it would pay nothing again and its bonus would be
        // counted twice.
        if (nudged != result) checkResult(nudged, false);
    }
    // Runs in the nudged call as well as the drawn one, so a spin can add both bonuses, whether or
    // not either result paid.
    int64_t bonus = rules->getBonusFreeSpinsCount(result);
    totalFreeSpins += bonus;
    totalSpins += bonus;
}

std::string SlotStatsManager::getNudgedResultString(const std::string& result) {
    return ReelStrips::nudgedResultString(reelStrips, *SlotsDataManager::sharedManager(), result);
}

int SlotStatsManager::getItemInReelAbove(int reel, int identifier) {
    return ReelStrips::itemInReelAbove(reelStrips, reel, identifier);
}

int SlotStatsManager::getItemInReelBelow(int reel, int identifier) {
    return ReelStrips::itemInReelBelow(reelStrips, reel, identifier);
}
