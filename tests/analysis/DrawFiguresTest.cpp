// The draws the game expects when it loads a machine against the analysis of the same machine. The
// analysis weights the two decisions by their probability, so the game's figures are compared mixed
// the same way, and decision by decision against the model's own evaluation of the combinations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AnalysisFixture.h"
#include "ExactAnalysis.h"
#include "OutcomeSelection.h"

namespace {

using analysis::MachineModel;
using analysis::SpinKind;
using analysistest::AnalysisTest;
using testsupport::MachineBuilder;

constexpr double kRelative = 1e-9;

void expectRelativelyNear(double game, double model, const std::string& what) {
    if (std::isinf(model) || std::isinf(game)) {
        EXPECT_EQ(game, model) << what;
        return;
    }
    EXPECT_LE(std::abs(game - model), kRelative * std::max(std::abs(game), std::abs(model))) << what;
}

// Each decision's draws from the model's own evaluation of the combinations a kind of spin allows:
// `space` equally likely reel draws, of which the allowed ones reach the key test.
void expectDecisionsAsTheModel(const MachineModel& model, const SelectionDraws& game, SpinKind kind, int held,
                               double space, const std::string& what) {
    const std::vector<uint32_t> allowed = model.drawableCombinations(kind, held);
    double winWeight = 0, lossWeight = 0;
    for (uint32_t index : allowed) {
        const analysis::Combination& c = model.combinations()[index];
        if (c.selectionKey < 0) {
            lossWeight += 1;
        } else {
            winWeight += model.keys()[c.selectionKey].acceptance;
        }
    }
    const double count = static_cast<double>(allowed.size());
    if (game.win.drawn) {
        expectRelativelyNear(game.win.outcomeDraws, count / winWeight, what + ", win");
        expectRelativelyNear(game.win.reelDraws, space / winWeight, what + ", win reel draws");
    }
    if (game.loss.drawn) {
        expectRelativelyNear(game.loss.outcomeDraws, count / lossWeight, what + ", loss");
        expectRelativelyNear(game.loss.reelDraws, space / lossWeight, what + ", loss reel draws");
    }
}

// Every kind of spin the game plays, against the model.
void expectDrawsAsTheModel(const SlotsDataManager& rules, const MachineModel& model) {
    const std::vector<SelectionDraws> game = OutcomeSelection::expectedDraws(rules);
    const std::string& name = model.name();
    const double all = static_cast<double>(model.combinations().size());

    ASSERT_FALSE(game.empty()) << name;
    ASSERT_EQ(game[0].kind, SelectionKind::Paid) << name;
    engine::Result<analysis::ExactFigures> exact = analysis::analyseExactly(model);
    // The exact analysis covers every machine here but one whose free spins can turn special.
    const double paid = exact.ok() ? exact.value().gameDrawsPerSpin : model.open().gameDrawsPerSpin;
    expectRelativelyNear(game[0].reelDrawsPerSpin(), paid, name + " paid spins");
    expectDecisionsAsTheModel(model, game[0], SpinKind::Open, 0, all, name + " paid spins");

    auto free = std::find_if(game.begin(), game.end(),
                             [](const SelectionDraws& d) { return d.kind == SelectionKind::FreeSpin; });
    ASSERT_EQ(free != game.end(), model.hasFreeSpinSymbols()) << name;
    if (free != game.end()) {
        expectRelativelyNear(free->reelDrawsPerSpin(), model.freeRestricted().gameDrawsPerSpin,
                             name + " free spins");
        expectDecisionsAsTheModel(model, *free, SpinKind::FreeRestricted, 0, all, name + " free spins");
    }

    const auto held = std::count_if(game.begin(), game.end(), [](const SelectionDraws& d) {
        return d.kind == SelectionKind::SpecialFreeSpin;
    });
    ASSERT_EQ(held > 0, model.hasSpecialFreeSpinSymbols()) << name;
    if (held == 0) return;
    const double heldSpace = static_cast<double>(model.stripLength(0)) * model.stripLength(2);
    for (int stop = 0; stop < model.stripLength(1); ++stop) {
        const int identifier = model.strips()[1][stop];
        const std::string what = name + " special free spins holding " + std::to_string(identifier);
        auto figure = std::find_if(game.begin(), game.end(), [&](const SelectionDraws& d) {
            return std::count(d.heldIdentifiers.begin(), d.heldIdentifiers.end(), identifier) != 0;
        });
        ASSERT_NE(figure, game.end()) << what;
        const analysis::SpinDistribution& d = model.specialRestricted(stop);
        expectRelativelyNear(figure->reelDrawsPerSpin(), d.gameDrawsPerSpin, what);
        EXPECT_EQ(figure->unsettled, d.unsettled) << what;
        // A held reel turns a decision it cannot meet into the other one.
        if (!d.unsettled) {
            EXPECT_EQ(figure->winProbability, d.winProbability) << what;
        }
        expectDecisionsAsTheModel(model, *figure, SpinKind::SpecialRestricted, stop, heldSpace, what);
    }
}

class DrawFiguresTest : public AnalysisTest {};

TEST_F(DrawFiguresTest, TheShippedMachinesNeedTheDrawsTheAnalysisComputes) {
    for (const std::string& prefix : analysistest::kShippedMachines) {
        MachineModel model = analysistest::shippedModel(prefix, 25);
        expectDrawsAsTheModel(*SlotsDataManager::sharedManager(), model);
    }
}

TEST_F(DrawFiguresTest, HandMadeMachinesNeedTheDrawsTheAnalysisComputes) {
    // Wilds, bars, an exact key a kind line also matches, an exact key with a symbol of no kind, a kind
    // triple without an entry (it passes its chance), any bars and nudges both ways.
    MachineBuilder wildsAndNudges;
    wildsAndNudges.winChance(40);
    wildsAndNudges.reel(0, {2, 4, 6, 8, 10, 12}).reel(1, {4, 2, 12, 8, 6, 14}).reel(2, {6, 8, 2, 14, 4, 12});
    wildsAndNudges.symbol(2, {{"type", 2}, {"wild", true}, {"multiplier", 2}});
    wildsAndNudges.symbol(14, {{"type", 14}, {"wild", true}, {"multiplier", 3}});
    wildsAndNudges.symbol(4, {{"type", 4}, {"isBar", true}, {"nudge", -1}});
    wildsAndNudges.symbol(6, {{"type", 6}, {"isBar", true}, {"nudge", 1}});
    wildsAndNudges.symbol(8, {{"type", 8}}).symbol(10, {{"multiplier", 5}}).plainSymbol(12);
    wildsAndNudges.reward("4_4_4", 10, 80).reward("12_12_12", 30, 20).reward("8_2_8", 7, 100);
    wildsAndNudges.reward("10_8_6", 4, 90).reward("any_bars", 2, 60);

    // Free-spin symbols on two reels, one a bar, next to a symbol that drops onto the blank below it;
    // a key with chance 0.
    MachineBuilder freeSpins;
    freeSpins.winChance(25);
    freeSpins.reel(0, {2, 4, 20, 6, 12}).reel(1, {4, 2, 6, 12, 6}).reel(2, {20, 6, 2, 4, 12, 20});
    freeSpins.symbol(2, {{"type", 2}, {"nudge", -1}}).symbol(4, {{"type", 4}, {"isBar", true}});
    freeSpins.symbol(6, {{"type", 6}, {"isBar", true}}).plainSymbol(12);
    freeSpins.symbol(20, {{"isBar", true}, {"freeSpin", true}, {"freeSpinCount", 2}});
    freeSpins.reward("2_2_2", 5, 100).reward("4_4_4", 10, 0).reward("6_6_6", 8, 37);
    freeSpins.reward("any_bars", 2, 55);

    // Special free spins: held stops that win often, rarely, only as losses, and blanks that a nudge
    // fills; at a held 12 (and blank 1 below it) nothing can end the selection.
    MachineBuilder special;
    special.winChance(50);
    special.reel(0, {4, 12, 4}).reel(1, {12, 6, 8, 30}).reel(2, {4, 12, 4});
    special.symbol(4, {{"type", 4}, {"nudge", -1}}).symbol(12, {{"type", 4}, {"nudge", -1}});
    special.plainSymbol(6).plainSymbol(8);
    special.symbol(30, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 1}});
    special.reward("4_4_4", 5, 0).reward("4_6_4", 10, 100).reward("12_6_12", 20, 3);

    // Every spin wins; the one winning line is rare (the machine loading refuses).
    MachineBuilder rare;
    rare.winChance(100);
    const std::vector<int> symbols{2, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28};
    for (int reel = 0; reel < 3; ++reel) rare.reel(reel, symbols);
    rare.plainSymbol(2);
    for (int id : symbols)
        if (id != 2) rare.symbol(id, engine::VariantMap{});
    rare.reward("2_2_2", 10, 1);

    struct Case {
        const char* name;
        MachineBuilder machine;
    };
    const Case cases[] = {{"wilds and nudges", wildsAndNudges},
                          {"free spins", freeSpins},
                          {"special free spins", special},
                          {"one rare winning line", rare}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analysistest::HandMade held = analysistest::holdMachine(c.machine);
        expectDrawsAsTheModel(*held.rules, analysistest::modelOf(held));
    }
}

}  // namespace
