/*
 * Turns a machine's exact figures into expected credits per paid spin from bonus games, the gift
 * box and level rewards. A single function fills the result in order: the bonus-game rate and mean
 * prizes, the gift box, the level tables when they are given, then the total and the text of its
 * assumptions. Level credits stay separate figures, outside the total.
 */
#include "Economy.h"

#include <algorithm>
#include <cstdio>

namespace analysis {

namespace {

constexpr int kSpinsPerMiniGame = 45;
constexpr int kPointsPerSpin = 100;
constexpr double kPointsPerLevelBeyondTable = 100000;
constexpr double kRewardBeyondTable = 50000;
constexpr double kGiftBoxHours = 3;

std::string format(const char* pattern, double a, double b = 0) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

}  // namespace

EconomyFigures economyOf(const ExactFigures& figures, const std::optional<engine::VariantMap>& levels,
                         const EconomyAssumptions& assumptions) {
    EconomyFigures e;
    e.bet = figures.bet;
    const double bet = figures.bet;

    // Bonus games: one is due when the spin count reaches a multiple of 45 at a spin end without
    // free spins pending. Each paid spin's run has one such end, and a prize-wheel run of free spins
    // (a third of the wheels) one more.
    const double extraEndsPerGame = (1.0 / 3.0) * (2.0 / 6.0);
    // Solves g = (1 + g / 9) / 45 for the games g per paid spin, 1/9 being the extra ends per
    // game: 1 / (45 - 1/9) is about 0.0223.
    e.miniGamesPerPaidSpin = 1.0 / (kSpinsPerMiniGame - extraEndsPerGame);
    e.randomBoxMeanPrize = 15 * bet;  // two of {2, 4, 6, 8, 10, 15}: mean 15
    e.wheelFreeSpinsMeanPrize =
        (figures.normalFreeSpinRunValue(6) + figures.normalFreeSpinRunValue(3)) / 6 * bet;
    e.wheelMeanPrize = (10 + 20 + 25 + 5) / 6.0 * bet + e.wheelFreeSpinsMeanPrize;
    e.matchThreeMeanPrize = (2 + 4 + 5 + 7 + 10 + 15) / 6.0 * bet;
    e.miniGameCredits =
        e.miniGamesPerPaidSpin * (e.randomBoxMeanPrize + e.wheelMeanPrize + e.matchThreeMeanPrize) / 3;

    // Integer division steps the base every five levels: levels 1 to 4 give 1000, level 5 gives
    // 2000. The mean adds (base - 1) / 2, as for a whole number drawn evenly from 0 to base - 1,
    // so 1000 gives 1499.5.
    const double base = (assumptions.level / 5 + 1) * 1000.0;
    e.giftBoxMeanPrize = base + (base - 1) / 2;
    e.giftBoxCredits = e.giftBoxMeanPrize / (assumptions.paidSpinsPerHour * kGiftBoxHours);

    e.countedSpinsPerPaidSpin = 1 + figures.freeSpinsPerPaidSpin;
    if (levels) {
        const engine::VariantMap& points = engine::valueForKey(*levels, "LevelPoints").asMap();
        const engine::VariantMap& rewards = engine::valueForKey(*levels, "LevelReward").asMap();
        const int pointLevels = static_cast<int>(points.size());
        const int rewardLevels = static_cast<int>(rewards.size());
        const int last = std::max(pointLevels, rewardLevels);
        double reached = 0, credits = 0;
        for (int n = 1; n <= last; ++n) {
            const std::string key = std::to_string(n);
            // The points of level 1 are added although its reward is skipped below. Past the end
            // of either table its fixed figure is used, so both sums run to the same last level.
            reached +=
                n <= pointLevels ? engine::valueForKey(points, key).asInt64() : kPointsPerLevelBeyondTable;
            if (n == 1) continue;  // a new player starts at level 1
            if (n <= rewardLevels) {
                const engine::VariantMap& reward = engine::valueForKey(rewards, key).asMap();
                if (engine::valueForKey(reward, "type").asString() == "credit")
                    credits += engine::valueForKey(reward, "value").asInt64();
            } else {
                credits += kRewardBeyondTable;
            }
        }
        e.hasLevels = true;
        e.tableLevels = last;
        e.spinsThroughTable = reached / kPointsPerSpin;
        // The quotient is per counted spin and the factor makes it per paid spin. With no points
        // in the sum the figure stays 0.
        if (e.spinsThroughTable > 0)
            e.levelCreditsInTable = credits / e.spinsThroughTable * e.countedSpinsPerPaidSpin;
        // 50000 credits per 1000 counted spins is 50 each; at 1.5 counted spins per paid spin that
        // makes 75.
        e.levelCreditsBeyondTable =
            kRewardBeyondTable / (kPointsPerLevelBeyondTable / kPointsPerSpin) * e.countedSpinsPerPaidSpin;
    }
    e.machineCredits = figures.rtp * bet + e.miniGameCredits + e.giftBoxCredits;

    // These texts repeat 45, three hours and 100 points as literals, so they must change together
    // with the constants above.
    e.assumptions = {
        "double earnings are off",
        "a bonus game opens at every 45th counted spin that ends without free spins pending; level-ups "
        "falling on those spins (which skip the game) are neglected",
        "bonus games rotate random box, prize wheel, match-three; the match-three is played one tile at a "
        "time, so each of its six prizes is equally likely",
        "the prize wheel's free spins are normal free spins valued at this machine's exact figures",
        format("the gift box is collected every three hours at level %.0f, playing %.0f paid spins an hour",
               assumptions.level, assumptions.paidSpinsPerHour),
        "level rewards are spread over the spins that earn them (100 points each, free spins included); "
        "machine unlocks pay nothing",
    };
    return e;
}

}  // namespace analysis
