// Machines whose selection needs too many draws on average, in any kind of spin, are refused when
// they load; the figures follow from the stop probabilities.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutcomeSelection.h"
#include "RulesFixture.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"

namespace {

using testsupport::MachineBuilder;

// Thirteen different symbols a reel (26 stops, 17,576 combinations); only 2 has a kind, so the one
// line 2_2_2 wins, with the chance given, and every other line loses.
MachineBuilder oneRareLine(int winChance, int chance) {
    MachineBuilder machine;
    machine.winChance(winChance);
    const std::vector<int> symbols{2, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28};
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, symbols);
    machine.plainSymbol(2);
    for (int id : symbols)
        if (id != 2) machine.symbol(id, engine::VariantMap{});
    machine.reward("2_2_2", 10, chance, "Twos").label(1, "2_2_2");
    return machine;
}

// Paid spins win mostly with bars that need the free-spin symbol 20 on the last reel: 4 x 4 x 2 lines
// at chance 100 and 2_2_2 at chance 1 weigh 3201, so a win needs 17,576 x 100 / 3201 = 549 draws.
// Free spins keep 20 off the line: of the 26 x 26 x 24 = 16,224 draws left only 2_2_2 wins, 1,622,400
// draws tested and 1,757,600 reel draws with the redrawn ones.
MachineBuilder winsNeedTheFreeSpinSymbol() {
    MachineBuilder machine;
    machine.winChance(50);
    const std::vector<int> bars{2, 4, 4, 4, 4, 6, 8, 10, 12, 14, 16, 18, 22};
    machine.reel(0, bars).reel(1, bars).reel(2, {2, 20, 20, 6, 8, 10, 12, 14, 16, 18, 22, 24, 26});
    machine.plainSymbol(2).symbol(4, {{"isBar", true}});
    machine.symbol(20, {{"isBar", true}, {"freeSpin", true}, {"freeSpinCount", 1}});
    for (int id : {6, 8, 10, 12, 14, 16, 18, 22, 24, 26}) machine.symbol(id, engine::VariantMap{});
    machine.reward("2_2_2", 10, 1, "Twos").reward("any_bars", 2, 100, "Bars");
    return machine;
}

// Special free spins hold the middle reel. Held on 6, only 6_6_6 wins (one line of the 26 x 25 the
// outer reels draw without the fireball 30, at chance 1): 65,000 draws, 67,600 reel draws. Every other
// figure is small: paid wins weigh 4 x 4 x 4 x 100 + 1, and a middle reel held on 2 wins 16 lines in
// 650 at chance 100.
MachineBuilder rareWinsWithAHeldSix() {
    MachineBuilder machine;
    machine.winChance(20);
    machine.reel(0, {2, 2, 2, 2, 6, 8, 10, 12, 14, 16, 18, 22, 24});
    machine.reel(1, {2, 2, 2, 2, 6, 8, 10, 12, 14, 16, 18, 22, 24});
    machine.reel(2, {2, 2, 2, 2, 6, 8, 10, 12, 14, 16, 18, 22, 30});
    machine.plainSymbol(2).plainSymbol(6);
    machine.symbol(30, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 1}});
    for (int id : {8, 10, 12, 14, 16, 18, 22, 24}) machine.symbol(id, engine::VariantMap{});
    machine.reward("2_2_2", 10, 100, "Twos").reward("6_6_6", 50, 1, "Sixes");
    return machine;
}

// On the outer reels every symbol drops onto the blank below it and has kind 4, so with 12 held in
// the middle (or blank 1, which 12 drops onto) every line is 4_4_4, whose chance is 0: neither a win
// nor a loss can be drawn. Paid spins win with 4_6_4 and lose with 8 or a blank in the middle.
MachineBuilder heldTwelveEndsNothing() {
    MachineBuilder machine;
    machine.winChance(50);
    machine.reel(0, {4, 12, 4}).reel(1, {12, 6, 8, 30}).reel(2, {4, 12, 4});
    machine.symbol(4, {{"type", 4}, {"nudge", -1}}).symbol(12, {{"type", 4}, {"nudge", -1}});
    machine.plainSymbol(6).plainSymbol(8);
    machine.symbol(30, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 1}});
    machine.reward("4_4_4", 5, 0, "Fours").reward("4_6_4", 10, 100, "Four six four");
    return machine;
}

class DrawLimitTest : public RulesTest {};

TEST_F(DrawLimitTest, MachinesWhoseSpinsNeedTooManyDrawsAreRefused) {
    struct Case {
        const char* name;
        MachineBuilder machine;
        std::vector<std::string> refusals;  // empty: the machine loads
    };
    const std::string file = "DrawsSlotItems.plist: ";
    const std::string limit = "; at most 25,000 are allowed";
    const Case cases[] = {
        {"every spin must win, the one winning line almost impossible",
         oneRareLine(100, 1),
         {file + "paid spins need 1,757,600 draws a spin on average for a win" + limit}},
        {"just under the limit: 17,576 x 100 / 71 = 24,755 draws", oneRareLine(100, 71), {}},
        {"just over the limit: 17,576 x 100 / 70 = 25,109 draws",
         oneRareLine(30, 70),
         {file + "paid spins need 25,109 draws a spin on average for a win" + limit}},
        {"over only in free spins, which keep the free-spin symbol off",
         winsNeedTheFreeSpinSymbol(),
         {file +
          "free spins with more to come (free-spin symbols redrawn) need 1,622,400 draws (1,757,600 reel "
          "draws) a spin on average for a win" +
          limit}},
        {"over only in special free spins holding one stop",
         rareWinsWithAHeldSix(),
         {file +
          "special free spins holding the middle reel on 6 need 65,000 draws (67,600 reel draws) a spin "
          "on average for a win" +
          limit}},
        {"special free spins that can never end at two held stops",
         heldTwelveEndsNothing(),
         {file + "special free spins holding the middle reel on 1 can never end their selection",
          file + "special free spins holding the middle reel on 12 can never end their selection"}},
        {"the basic machine", basicMachine(30), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.machine.write(dir_, "Draws");
        engine::RefPtr<SlotsDataManager> rules;
        {
            engine::LogCapture quiet;  // the first machine's warnings
            rules = SlotsDataManager::create();
        }
        const ReelStripMap stripsBefore = *rules->getRheelsSetupVector();
        engine::LogCapture log;
        engine::Status loaded = rules->loadSlots("Draws");
        if (c.refusals.empty()) {
            EXPECT_TRUE(loaded.ok()) << loaded.error();
            EXPECT_EQ(rules->getSpinPrefix(), "Draws");
            continue;
        }
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().rfind(c.refusals.front(), 0), 0u) << loaded.error();
        // One log line a refusal, in order; warnings may follow.
        ASSERT_GE(log.lines().size(), c.refusals.size());
        for (std::size_t i = 0; i < c.refusals.size(); ++i)
            EXPECT_EQ(log.lines()[i].rfind(c.refusals[i], 0), 0u) << log.lines()[i];
        if (log.lines().size() > c.refusals.size()) {
            EXPECT_EQ(log.lines()[c.refusals.size()].rfind("warning: ", 0), 0u)
                << log.lines()[c.refusals.size()];
        }
        // Refused: the first machine stays.
        EXPECT_EQ(rules->getSpinPrefix(), "Delux");
        EXPECT_EQ(*rules->getRheelsSetupVector(), stripsBefore);
    }
}

}  // namespace
