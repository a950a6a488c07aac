/*
 * Picks the reel result of a spin by deciding win or loss first and then drawing results until one
 * agrees with the decision. A result's reward key is looked up directly and, if there is none,
 * again after the nudge; a loss needs both lookups to come back empty. One variant keeps a reel
 * fixed and bars free-spin symbols from the other two, correcting a decision that no combination
 * can meet. The fault finder walks the combinations of a machine beforehand and reports decisions
 * its win chance can call for but its reels cannot deliver.
 */
#include "OutcomeSelection.h"

#include <algorithm>
#include <array>

#include "ReelStrips.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"

namespace {

// Both compared as unsigned numbers, so a negative chance would decide every spin as a win.
bool decidesWin(uint32_t draw, int winChance) {
    // The remainder runs from 0 to 99, so a chance of 30 wins on 0 to 29, a chance of 0 never wins
    // and 100 always does.
    return draw % 100u < static_cast<uint32_t>(winChance);
}

// What a set of combinations can deliver. A combination whose reward key can never be granted
// counts for neither side.
struct Reachable {
    bool win = false;
    bool loss = false;
};

}  // namespace

SpinOutcome OutcomeSelection::selectOutcome(SlotsDataManager& rules, const NudgeRule& nudge) {
    SpinOutcome outcome;
    outcome.win = decidesWin(engine::arc4random(), rules.getWinChance());
    while (outcome.draws < kMaxOutcomeDraws) {
        outcome.result = rules.getRandomSlotsResult();
        ++outcome.draws;
        outcome.rewardKey = rules.getRewardKey(outcome.result);
        // Only the key comes from the nudged result; outcome.result keeps the stop as drawn,
        // before the nudge.
        if (outcome.rewardKey.empty()) outcome.rewardKey = rules.getRewardKey(nudge(outcome.result));
        // A draw with a key that shouldGiveReward turns down suits neither decision: it is no win,
        // and it is no loss because it shows a rewarded line. It is simply drawn again.
        bool agrees = outcome.win ? !outcome.rewardKey.empty() && rules.shouldGiveReward(outcome.rewardKey)
                                  : outcome.rewardKey.empty();
        if (agrees) {
            outcome.settled = true;
            return outcome;
        }
    }
    // The draw limit keeps an unreachable decision from looping forever. The last draw is returned
    // without being marked settled, and win still holds the decision, not what the result shows.
    engine::log(
        "Outcome selection for machine \"%s\" stopped after %lld draws: no draw met the decision \"%s\"",
        rules.getSpinPrefix().c_str(), static_cast<long long>(outcome.draws), outcome.win ? "win" : "loss");
    return outcome;
}

SpinOutcome OutcomeSelection::selectOutcomeHoldingReel(SlotsDataManager& rules, const NudgeRule& nudge,
                                                       int heldReel, int heldIdentifier) {
    if (heldReel < 0 || heldReel > 2) return selectOutcome(rules, nudge);
    SpinOutcome outcome;
    outcome.win = decidesWin(engine::arc4random(), rules.getWinChance());

    // The positions each drawn reel may stop on: every one without a free-spin symbol.
    const ReelStripMap& strips = *rules.getRheelsSetupVector();
    std::array<std::vector<int>, 3> allowed;
    std::array<std::size_t, 3> lengths{0, 0, 0};
    for (int reel = 0; reel < 3; ++reel) {
        if (reel == heldReel) continue;
        auto strip = strips.find(reel);
        if (strip == strips.end() || strip->second.empty()) {
            allowed[reel] = {0};
            // Length zero marks a reel without a strip: it shows identifier 0, and the draw below
            // must not take a remainder by zero.
            lengths[reel] = 0;
            continue;
        }
        lengths[reel] = strip->second.size();
        for (int identifier : strip->second) {
            if (!rules.slotItemRecord(identifier).freeSpin) allowed[reel].push_back(identifier);
        }
    }
    auto keyOf = [&](const std::string& result) {
        std::string key = rules.getRewardKey(result);
        return key.empty() ? rules.getRewardKey(nudge(result)) : key;
    };
    // The two reels still to draw, in ascending order: holding 0 leaves 1 and 2, holding 1 leaves
    // 0 and 2, holding 2 leaves 0 and 1.
    const int firstFree = heldReel == 0 ? 1 : 0;
    const int secondFree = heldReel == 2 ? 1 : 2;
    auto resultOf = [&](int first, int second) {
        std::array<int, 3> identifiers{0, 0, 0};
        identifiers[heldReel] = heldIdentifier;
        identifiers[firstFree] = first;
        identifiers[secondFree] = second;
        return ReelStrips::formatResult(identifiers);
    };

    Reachable reachable;
    // Tries every permitted pair beside the held symbol. It asks canGiveReward, whether a reward
    // is possible at all, where the drawing loop asks shouldGiveReward for the draw in hand.
    for (int first : allowed[firstFree]) {
        for (int second : allowed[secondFree]) {
            std::string key = keyOf(resultOf(first, second));
            reachable.win |= !key.empty() && rules.canGiveReward(key);
            reachable.loss |= key.empty();
        }
    }
    if (!reachable.win && !reachable.loss) {
        engine::log(
            "Outcome selection for machine \"%s\": no stop of the drawn reels avoids a free-spin symbol",
            rules.getSpinPrefix().c_str());
        outcome.result = resultOf(allowed[firstFree].empty() ? 0 : allowed[firstFree].front(),
                                  allowed[secondFree].empty() ? 0 : allowed[secondFree].front());
        outcome.rewardKey = keyOf(outcome.result);
        return outcome;
    }
    // At least one side is reachable here, so these two lines cannot undo each other: a win turned
    // into a loss happens only when a loss can be drawn.
    if (outcome.win && !reachable.win) outcome.win = false;
    if (!outcome.win && !reachable.loss) outcome.win = true;

    // Draws from the whole strip and flags free-spin symbols for rejection, so a symbol filling
    // three positions stays three times as likely as one filling a single position.
    auto draw = [&](int reel) -> std::pair<int, bool> {
        if (lengths[reel] == 0) return {0, true};
        int identifier = strips.at(reel)[engine::arc4random() % lengths[reel]];
        return {identifier, !rules.slotItemRecord(identifier).freeSpin};
    };
    while (outcome.draws < kMaxOutcomeDraws) {
        auto [first, firstAllowed] = draw(firstFree);
        auto [second, secondAllowed] = draw(secondFree);
        // Rejected pairs do not count towards the draw limit. The loop still gets past them,
        // because a reachable decision means both reels have at least one permitted symbol.
        if (!firstAllowed || !secondAllowed) continue;
        outcome.result = resultOf(first, second);
        ++outcome.draws;
        outcome.rewardKey = keyOf(outcome.result);
        bool agrees = outcome.win ? !outcome.rewardKey.empty() && rules.shouldGiveReward(outcome.rewardKey)
                                  : outcome.rewardKey.empty();
        if (agrees) {
            outcome.settled = true;
            return outcome;
        }
    }
    engine::log(
        "Outcome selection for machine \"%s\" stopped after %lld draws: no draw met the decision \"%s\"",
        rules.getSpinPrefix().c_str(), static_cast<long long>(outcome.draws), outcome.win ? "win" : "loss");
    return outcome;
}

std::vector<std::string> OutcomeSelection::findSelectionFaults(const SlotsDataManager& rules,
                                                               const std::string& fileName) {
    const ReelStripMap& strips = *rules.getRheelsSetupVector();
    // A reel without a strip shows the null symbol, as the reel draw does. A line depends only on the
    // identifiers it shows, so each reel's identifiers are visited once.
    std::array<std::vector<int>, 3> reels;
    bool hasFreeSpinSymbols = false;
    for (int reel = 0; reel < 3; ++reel) {
        auto strip = strips.find(reel);
        const std::vector<int> shown =
            strip != strips.end() && !strip->second.empty() ? strip->second : std::vector<int>{0};
        for (int identifier : shown) {
            if (std::find(reels[reel].begin(), reels[reel].end(), identifier) != reels[reel].end()) continue;
            reels[reel].push_back(identifier);
            hasFreeSpinSymbols |= rules.slotItemRecord(identifier).freeSpin;
        }
    }

    const int winChance = rules.getWinChance();
    // The same unsigned reading as decidesWin: a chance of 30 needs both decisions to be
    // reachable, 0 needs only losses and 100 only wins.
    const bool needsWin = static_cast<uint32_t>(winChance) > 0;
    const bool needsLoss = static_cast<uint32_t>(winChance) < 100;
    // The first covers every combination visited, the second only those without a free-spin
    // symbol, so whatever the second reaches the first reaches too.
    Reachable always;
    Reachable duringFreeSpins;
    // Once every decision asked for is reachable, no further combination can change the findings.
    auto settled = [&] {
        auto met = [&](const Reachable& r) { return (r.win || !needsWin) && (r.loss || !needsLoss); };
        return met(always) && (!hasFreeSpinSymbols || met(duringFreeSpins));
    };
    for (int first : reels[0]) {
        for (int second : reels[1]) {
            for (int third : reels[2]) {
                std::string result = ReelStrips::formatResult(first, second, third);
                std::string key = rules.getRewardKey(result);
                if (key.empty())
                    key = rules.getRewardKey(ReelStrips::nudgedResultString(strips, rules, result));
                bool win = !key.empty() && rules.canGiveReward(key);
                bool loss = key.empty();
                bool showsFreeSpin = rules.slotItemRecord(first).freeSpin ||
                                     rules.slotItemRecord(second).freeSpin ||
                                     rules.slotItemRecord(third).freeSpin;
                always.win |= win;
                always.loss |= loss;
                if (!showsFreeSpin) {
                    duringFreeSpins.win |= win;
                    duringFreeSpins.loss |= loss;
                }
                // A break leaves one loop only, so the test is repeated at each level to end the
                // whole search.
                if (settled()) break;
            }
            if (settled()) break;
        }
        if (settled()) break;
    }

    const char* file = fileName.c_str();
    std::vector<std::string> findings;
    auto report = [&](const char* decision, const char* when, const char* what) {
        // snprintf cuts a longer message to fit the buffer, so a very long file name shortens the
        // finding instead of overrunning it.
        char line[512];
        std::snprintf(line, sizeof line, "%s: \"WinChance\" %d needs the decision \"%s\"%s, but %s", file,
                      winChance, decision, when, what);
        findings.emplace_back(line);
    };
    constexpr char kNoWin[] =
        "no stop combination earns a reward key (directly or after the nudge) whose \"chance\" can pass";
    constexpr char kNoLoss[] = "every stop combination earns a reward key (directly or after the nudge)";
    constexpr char kFreeSpins[] = " while free spins run (free-spin symbols excluded)";
    // With a chance of 100 and no reachable win this gives one finding, and the loss is not
    // examined because it is never asked for.
    if (needsWin && !always.win) report("win", "", kNoWin);
    if (needsLoss && !always.loss) report("loss", "", kNoLoss);
    // A check that fails without the exclusion fails with it too; report it once.
    if (hasFreeSpinSymbols && needsWin && always.win && !duringFreeSpins.win)
        report("win", kFreeSpins, kNoWin);
    if (hasFreeSpinSymbols && needsLoss && always.loss && !duringFreeSpins.loss)
        report("loss", kFreeSpins, kNoLoss);
    return findings;
}
