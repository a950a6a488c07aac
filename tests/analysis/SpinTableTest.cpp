// The outcome selection on the compiled table against the string functions it replaces on the hot
// path: for a seed, every spin, and the random source afterwards, must come out the same.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AnalysisFixture.h"
#include "OutcomeSelection.h"
#include "ReelStrips.h"
#include "SlotsDataManager.h"
#include "SpinTable.h"
#include "engine/base/Random.h"
#include "support/TestSupport.h"

namespace {

struct Seen {
    std::string result;
    std::string rewardKey;
    bool win = false;
    bool settled = false;
    int64_t draws = 0;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.result << " key \"" << s.rewardKey << "\" win " << s.win << " settled " << s.settled
               << " draws " << s.draws;
}

Seen seen(const SpinOutcome& o) {
    return {o.result, o.rewardKey, o.win, o.settled, o.draws};
}

// The spins one selection makes from a seed, and the next draw of the source after them.
std::vector<Seen> play(uint64_t seed, int spins, const std::function<SpinOutcome()>& select) {
    testsupport::SeededRandomGuard seeded(seed);
    std::vector<Seen> out;
    for (int i = 0; i < spins; ++i) out.push_back(seen(select()));
    out.push_back({std::to_string(engine::arc4random()), "next draw", false, false, 0});
    return out;
}

// Both selections over every kind of spin the rules can play: paid, free with more to come, and
// special ones holding identifiers the middle reel shows (the first heldKinds of them).
void expectSameSpins(SlotsDataManager& rules, const std::string& what, int spins, std::size_t heldKinds) {
    const ReelStripMap strips = *rules.getRheelsSetupVector();
    const SpinTable table(rules, strips);
    ASSERT_TRUE(table.isCurrentFor(rules));
    NudgeRule nudge = [&](const std::string& r) { return ReelStrips::nudgedResultString(strips, rules, r); };
    struct Kind {
        std::string name;
        int freeSpins;
        int held;  // -1: no reel held
    };
    std::vector<Kind> kinds = {{"paid", 0, -1}, {"free", 5, -1}};
    for (int held : std::set<int>(table.strip(1).begin(), table.strip(1).end())) {
        if (kinds.size() < 2 + heldKinds) kinds.push_back({"held " + std::to_string(held), 0, held});
    }
    for (const Kind& kind : kinds) {
        if (kind.freeSpins > 0) rules.addFreeSpins(kind.freeSpins, false);
        for (uint64_t seed : {1u, 2u}) {
            const std::vector<Seen> expected = play(seed, spins, [&] {
                return kind.held < 0 ? OutcomeSelection::selectOutcome(rules, nudge)
                                     : OutcomeSelection::selectOutcomeHoldingReel(rules, nudge, 1, kind.held);
            });
            const std::vector<Seen> actual = play(seed, spins, [&] {
                SpinDraw draw = kind.held < 0
                                    ? OutcomeSelection::drawOutcome(rules, table)
                                    : OutcomeSelection::drawOutcomeHoldingReel(rules, table, 1, kind.held);
                return OutcomeSelection::outcomeOf(table, draw);
            });
            EXPECT_EQ(actual, expected) << what << ", " << kind.name << ", seed " << seed;
        }
        while (rules.isFreeSpin()) rules.useOneFreeSpin();
    }
}

class SpinTableTest : public analysistest::AnalysisTest {};

TEST_F(SpinTableTest, ShippedMachinesDrawTheSameSpinsOnTheTable) {
    for (const std::string& prefix : analysistest::kShippedMachines) {
        analysistest::openShipped(prefix);
        expectSameSpins(*SlotsDataManager::sharedManager(), prefix, 200, 26);
    }
}

// Strips too long to tabulate every line: the lines are worked out draw by draw, still the same.
TEST_F(SpinTableTest, MachinesTooLargeForTheTableDrawTheSameSpins) {
    testsupport::MachineBuilder machine;
    std::vector<int> symbols;
    for (int id = 2; id <= 140; id += 2) symbols.push_back(id);
    machine.winChance(30);
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, symbols);
    for (int id : symbols) machine.symbol(id, {{"type", 1 + id % 3}, {"nudge", id % 7 == 0 ? -1 : 0}});
    machine.symbol(14, {{"type", 1}, {"freeSpin", true}, {"freeSpinCount", 3}, {"nudge", -1}});
    machine.reward("1_1_1", 10, 60, "Ones").reward("2_2_2", 20, 100, "Twos");
    analysistest::HandMade held = analysistest::holdMachine(machine);
    ASSERT_GT(70u * 2 * 70 * 2 * 70 * 2, SpinTable::kMaxTableLines);
    SpinTable table(*held.rules, *held.rules->getRheelsSetupVector());
    EXPECT_FALSE(table.hasLineTable());
    expectSameSpins(*held.rules, "large machine", 40, 2);
}

TEST_F(SpinTableTest, ATableIsStaleOnceTheRulesLoadOtherTables) {
    testsupport::MachineBuilder machine;
    machine.winChance(30).reward("2_2_2", 10);
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {2, 4});
    machine.plainSymbol(2).plainSymbol(4);
    analysistest::HandMade held = analysistest::holdMachine(machine);
    SpinTable table(*held.rules, *held.rules->getRheelsSetupVector());
    EXPECT_TRUE(table.isCurrentFor(*held.rules));
    analysistest::HandMade other = analysistest::holdMachine(machine);
    EXPECT_FALSE(table.isCurrentFor(*other.rules)) << "built from other rules";
    held.rules->applyMachineTables("Again", held.file, false);
    EXPECT_FALSE(table.isCurrentFor(*held.rules));
}

}  // namespace
