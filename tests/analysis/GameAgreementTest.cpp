// The model against the game's own code: every combination evaluated by the rules' functions, and
// the outcome selection's draws (open, free and special with the middle held) against the
// distributions the exact analysis and the Monte Carlo use.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>

#include "AnalysisFixture.h"
#include "OutcomeSelection.h"
#include "ReelStrips.h"
#include "Statistics.h"
#include "engine/base/Log.h"

namespace {

using analysis::MachineModel;
using analysis::SpinKind;
using analysistest::AnalysisTest;
using analysistest::kShippedMachines;
using analysistest::kSpinScale;

// The screen's pay of a line: its key's amount at the bet times the symbols' multipliers, 32-bit.
int64_t screenPay(const SlotsDataManager& rules, const std::string& line, int bet) {
    std::string key = rules.getRewardKey(line);
    if (key.empty()) return 0;
    int64_t pay = static_cast<int64_t>(rules.getRewardAmount(key, bet)) * rules.getRewardMultiplier(line);
    return std::clamp<int64_t>(pay, INT_MIN, INT_MAX);
}

std::string drawnResult(const MachineModel& model, const analysis::Combination& c) {
    return ReelStrips::formatResult(model.strips()[0][c.stops[0]], model.strips()[1][c.stops[1]],
                                    model.strips()[2][c.stops[2]]);
}

// Checks every combination of a machine whose symbols all sit between blanks that cannot nudge, so
// that the screen's nudge phase ends where the nudge rule says.
void expectEvaluatedAsTheGame(const SlotsDataManager& rules, const MachineModel& model) {
    const ReelStripMap& strips = *rules.getRheelsSetupVector();
    int mismatches = 0;
    for (const analysis::Combination& c : model.combinations()) {
        const std::string drawn = drawnResult(model, c);
        const std::string nudged = ReelStrips::nudgedResultString(strips, rules, drawn);
        std::string key = rules.getRewardKey(drawn);
        if (key.empty()) key = rules.getRewardKey(nudged);
        const std::string modelKey = c.selectionKey < 0 ? std::string() : model.keys()[c.selectionKey].key;

        int64_t pay = screenPay(rules, drawn, model.bet());
        std::string final = drawn;
        if (pay == 0) {
            final = nudged;
            pay = screenPay(rules, final, model.bet());
        }
        const int64_t modelPay = c.line < 0 ? 0 : model.lines()[c.line].pay;
        const std::string modelLine = c.line < 0 ? std::string() : model.lines()[c.line].result;
        const int award = std::max(rules.getBonusFreeSpinsCount(final), 0);
        const bool special = award > 0 && rules.isSpecialFreeSpins(final);

        bool same = key == modelKey && std::max<int64_t>(pay, 0) == modelPay &&
                    (pay <= 0 || final == modelLine) && award == c.award &&
                    special == (c.award > 0 && c.awardSpecial);
        for (int reel = 0; reel < 3; ++reel) {
            const int id = model.strips()[reel][c.stops[reel]];
            same = same && rules.slotItemRecord(id).freeSpin == ((c.drawnFreeSpinReels >> reel & 1) != 0);
        }
        if (!same && ++mismatches <= 5) {
            ADD_FAILURE() << model.name() << " " << drawn << ": game key \"" << key << "\" pay " << pay
                          << " final " << final << " award " << award << "; model key \"" << modelKey
                          << "\" pay " << modelPay << " line " << modelLine << " award " << c.award;
        }
    }
    EXPECT_EQ(mismatches, 0) << model.name();
}

class GameAgreementTest : public AnalysisTest {};

TEST_F(GameAgreementTest, EveryCombinationOfTheShippedMachinesIsEvaluatedAsTheGameEvaluatesIt) {
    for (const std::string& prefix : kShippedMachines) {
        MachineModel model = analysistest::shippedModel(prefix, 25);
        expectEvaluatedAsTheGame(*SlotsDataManager::sharedManager(), model);
    }
}

TEST_F(GameAgreementTest, WildsBarsExactKeysAndMultipliersAreMatchedAsTheGameMatchesThem) {
    // Wilds of different multipliers, bars of two kinds, an exact key that a kind line also matches,
    // a kind triple without an entry, any bars, nudges both ways and a symbol of kind 0.
    testsupport::MachineBuilder machine;
    machine.winChance(40);
    machine.reel(0, {2, 4, 6, 8, 10, 12}).reel(1, {4, 2, 12, 8, 6, 14}).reel(2, {6, 8, 2, 14, 4, 12});
    machine.symbol(2, {{"type", 2}, {"wild", true}, {"multiplier", 2}});
    machine.symbol(14, {{"type", 14}, {"wild", true}, {"multiplier", 3}});
    machine.symbol(4, {{"type", 4}, {"isBar", true}, {"nudge", -1}});
    machine.symbol(6, {{"type", 6}, {"isBar", true}, {"nudge", 1}});
    machine.symbol(8, {{"type", 8}});
    machine.symbol(10, {{"multiplier", 5}});
    machine.plainSymbol(12);
    machine.reward("4_4_4", 10, 80)
        .reward("12_12_12", 30, 20)
        .reward("8_2_8", 7, 100)
        .reward("any_bars", 2, 60);
    analysistest::HandMade held = analysistest::holdMachine(machine);
    expectEvaluatedAsTheGame(*held.rules, analysistest::modelOf(held, 10));
}

// Draws n outcomes with the game's selection and tests their outcome classes against the model.
template <typename Select>
void expectSelectionMatches(const MachineModel& model, const std::vector<uint32_t>& drawable,
                            const std::vector<double>& probabilities, bool held, int64_t n, Select select,
                            const std::string& what) {
    // Outcomes told apart by what the game sees: the line, the free spins and the middle reel's move.
    // (A symbol repeated on the middle reel stands at several stops with the same outcome.)
    std::map<std::array<int, 4>, int> bins;
    std::map<std::string, int> classOfResult;
    std::vector<double> expected;
    for (std::size_t i = 0; i < drawable.size(); ++i) {
        const analysis::Combination& c = model.combinations()[drawable[i]];
        const analysis::OutcomeClass& o = model.classes()[held ? c.heldClass : c.openClass];
        auto bin = bins.emplace(std::array<int, 4>{o.line, o.award, o.special ? 1 : 0, o.middleMove},
                                static_cast<int>(bins.size()));
        if (bin.second) expected.push_back(0.0);
        auto [entry, added] = classOfResult.emplace(drawnResult(model, c), bin.first->second);
        ASSERT_EQ(entry->second, bin.first->second) << what << ": " << entry->first << " ends two ways";
        expected[bin.first->second] += probabilities[i];
    }
    std::vector<uint64_t> observed(expected.size(), 0);
    for (int64_t spin = 0; spin < n; ++spin) {
        SpinOutcome outcome = select();
        ASSERT_TRUE(outcome.settled) << what;
        auto found = classOfResult.find(outcome.result);
        ASSERT_NE(found, classOfResult.end())
            << what << ": the game drew " << outcome.result << ", which this kind of spin cannot draw";
        ++observed[found->second];
    }
    // A strict level: a model that draws otherwise than the game fails by far at these counts.
    analysis::ChiSquare test = analysis::chiSquareTest(observed, expected);
    EXPECT_GT(test.pValue, 1e-6) << what << ": chi-square " << test.statistic << " with "
                                 << test.degreesOfFreedom << " degrees of freedom";
}

TEST_F(GameAgreementTest, TheGamesSelectionDrawsPaidSpinsAsTheModelDoes) {
    for (const std::string& prefix : kShippedMachines) {
        MachineModel model = analysistest::shippedModel(prefix, 25);
        SlotsDataManager& rules = *SlotsDataManager::sharedManager();
        ReelStripMap strips = *rules.getRheelsSetupVector();
        testsupport::SeededRandomGuard seeded(11);
        expectSelectionMatches(
            model, model.drawableCombinations(SpinKind::Open, 0), model.drawProbabilities(SpinKind::Open, 0),
            false, static_cast<int64_t>(20000 / kSpinScale),
            [&] {
                return OutcomeSelection::selectOutcome(rules, [&](const std::string& r) {
                    return ReelStrips::nudgedResultString(strips, rules, r);
                });
            },
            prefix + " paid spins");
    }
}

TEST_F(GameAgreementTest, TheGamesSelectionDrawsFreeSpinsWithoutFreeSpinSymbolsAsTheModelDoes) {
    for (const char* prefix : {"SuperSpin", "TripleHundred"}) {
        MachineModel model = analysistest::shippedModel(prefix, 25);
        SlotsDataManager& rules = *SlotsDataManager::sharedManager();
        ReelStripMap strips = *rules.getRheelsSetupVector();
        rules.addFreeSpins(5, false);
        testsupport::SeededRandomGuard seeded(12);
        expectSelectionMatches(
            model, model.drawableCombinations(SpinKind::FreeRestricted, 0),
            model.drawProbabilities(SpinKind::FreeRestricted, 0), false,
            static_cast<int64_t>(20000 / kSpinScale),
            [&] {
                return OutcomeSelection::selectOutcome(rules, [&](const std::string& r) {
                    return ReelStrips::nudgedResultString(strips, rules, r);
                });
            },
            std::string(prefix) + " free spins");
        while (rules.isFreeSpin()) rules.useOneFreeSpin();
    }
}

// Special free spins of the shipped machine, held on the seven (only its lines can win), on the
// blank below the torch (wins come through the nudge) and on a blank that cannot win (drawn as a
// loss); and the hand-made machine whose held blank nudges onto a paying symbol.
TEST_F(GameAgreementTest, TheGamesSelectionHoldingTheMiddleReelDrawsAsTheModelDoes) {
    MachineModel flery = analysistest::shippedModel("Flery", 25);
    const std::vector<int>& middle = flery.strips()[1];
    std::vector<int> held;
    for (int stop = 0; stop < static_cast<int>(middle.size()); ++stop) {
        const int above = middle[(stop + 1) % middle.size()];
        if (middle[stop] == 12) held.push_back(stop);
        if (middle[stop] % 2 == 1 && above == 48) held.push_back(stop);  // torch drops onto the line
    }
    ASSERT_EQ(held.size(), 2u);
    for (int stop = 0; stop < static_cast<int>(middle.size()); ++stop) {
        if (flery.specialRestricted(stop).winDrawnAsLoss) {
            held.push_back(stop);
            break;
        }
    }
    ASSERT_EQ(held.size(), 3u) << "some held blank cannot win";

    SlotsDataManager& rules = *SlotsDataManager::sharedManager();
    ReelStripMap strips = *rules.getRheelsSetupVector();
    testsupport::SeededRandomGuard seeded(13);
    for (int stop : held) {
        const int identifier = middle[stop];
        expectSelectionMatches(
            flery, flery.drawableCombinations(SpinKind::SpecialRestricted, stop),
            flery.drawProbabilities(SpinKind::SpecialRestricted, stop), true,
            static_cast<int64_t>(3000 / kSpinScale),
            [&] {
                return OutcomeSelection::selectOutcomeHoldingReel(
                    rules,
                    [&](const std::string& r) { return ReelStrips::nudgedResultString(strips, rules, r); }, 1,
                    identifier);
            },
            "Flery held on " + std::to_string(identifier));
    }
}

TEST_F(GameAgreementTest, AHandMadeHeldBlankDrawsItsNudgedWinsAsTheModelDoes) {
    testsupport::MachineBuilder machine;
    machine.winChance(20).reel(0, {4}).reel(1, {4, 6}).reel(2, {4, 10});
    machine.plainSymbol(4).symbol(6, {{"type", 6}, {"nudge", -1}});
    machine.symbol(10, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 2}});
    machine.reward("4_4_4", 10, 100).reward("4_6_4", 20, 100).reward("4_3_10", 1, 100);
    analysistest::HandMade hand = analysistest::holdMachine(machine);
    MachineModel model = analysistest::modelOf(hand);
    ReelStripMap strips = *hand.rules->getRheelsSetupVector();
    testsupport::SeededRandomGuard seeded(14);
    for (int stop = 0; stop < 4; ++stop) {
        const int identifier = model.strips()[1][stop];
        expectSelectionMatches(
            model, model.drawableCombinations(SpinKind::SpecialRestricted, stop),
            model.drawProbabilities(SpinKind::SpecialRestricted, stop), true,
            static_cast<int64_t>(20000 / kSpinScale),
            [&] {
                return OutcomeSelection::selectOutcomeHoldingReel(
                    *hand.rules,
                    [&](const std::string& r) {
                        return ReelStrips::nudgedResultString(strips, *hand.rules, r);
                    },
                    1, identifier);
            },
            "held on " + std::to_string(identifier));
    }
}

}  // namespace
