// A spin is checked by the rules of the machine it was played on, also when it is paid late: its
// settle refused once by the store as the player left machine A, it is paid as the next spin begins
// on machine B, which the game has loaded by then. The lines below are picked where the two
// machines' rules disagree, so checking A's spin by B's rules breaks the ledger or its figures.
// The private copies of a machine's rules the ledger reads for that leave the game's alone.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ReelStrips.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "SpinJournal.h"
#include "autoplay/AutoplayLedger.h"
#include "autoplay/AutoplayMachineRules.h"
#include "autoplay/AutoplayMachineTally.h"
#include "autoplay/AutoplayReport.h"
#include "engine/base/SettingsStore.h"
#include "support/GameFixtures.h"
#include "support/StoreFault.h"
#include "support/TestSupport.h"

namespace {

constexpr int kBet = 10;

int payOn(const SlotsDataManager& rules, const std::string& line) {
    const std::string key = rules.getRewardKey(line);
    return key.empty() ? 0 : rules.getRewardAmount(key, kBet) * rules.getRewardMultiplier(line);
}

// The line the screen shows for a draw: its nudges happen only when the draw pays nothing.
std::string shownOn(const SlotsDataManager& rules, const std::string& drawn) {
    if (payOn(rules, drawn) > 0) return drawn;
    return ReelStrips::nudgedResultString(*rules.getRheelsSetupVector(), rules, drawn);
}

// The first line the machine's reels can stop on that the test wants.
std::optional<std::string> findDraw(const SlotsDataManager& rules,
                                    const std::function<bool(const std::string&)>& wanted) {
    const ReelStripMap& strips = *rules.getRheelsSetupVector();
    for (int first : strips.at(0)) {
        for (int second : strips.at(1)) {
            for (int third : strips.at(2)) {
                const std::string line = ReelStrips::formatResult(first, second, third);
                if (wanted(line)) return line;
            }
        }
    }
    return std::nullopt;
}

// Two machines of one set of reels whose symbol 14 gives three free spins on the first and none on
// the second (the shipped machines never share a free-spin symbol).
testsupport::MachineBuilder fixtureMachine(bool freeSpins) {
    testsupport::MachineBuilder machine;
    machine.winChance(50);
    const std::vector<int> symbols{2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, symbols);
    // Only twos and fours make a line.
    for (int identifier : symbols) machine.symbol(identifier, {});
    machine.plainSymbol(2).plainSymbol(4);
    if (freeSpins) machine.symbol(14, {{"freeSpin", true}, {"freeSpinCount", 3}});
    machine.reward("4_4_4", 5, 100, "three fours");
    machine.reward("2_2_2", 8, 100, "three twos");
    for (int label = 1; label <= 7; ++label) machine.label(label, label % 2 ? "4_4_4" : "2_2_2");
    return machine;
}

// The game's rules put back on the first machine, whatever a test loaded.
class MachinesTest : public ::testing::Test {
protected:
    MachinesTest() {
        fixtureMachine(true).write(fixtures_, "FreeFourteen");
        fixtureMachine(false).write(fixtures_, "PlainFourteen");
    }
    ~MachinesTest() override {
        SlotsDataManager* game = SlotsDataManager::sharedManager();
        game->addFreeSpins(-game->getFreeSpinCount(), false);
        game->endSpecialFreeSpins();
        EXPECT_TRUE(game->loadSlots("Delux"));
    }

    testsupport::ResourcesGuard resources_;
    testsupport::TempDir fixtures_;
    testsupport::SearchPathGuard fixturePath_{fixtures_.path()};
    testsupport::FirstMachineGuard machine_;
};

using AutoplayMachineRulesTest = MachinesTest;

TEST_F(AutoplayMachineRulesTest, TheGamesMachineIsItsOwnAndAnotherIsAPrivateCopyLeftAsRead) {
    testsupport::StoreIsolation store;
    SlotsDataManager* game = SlotsDataManager::sharedManager();
    ASSERT_TRUE(game->loadSlots("SuperSpin"));
    game->addFreeSpins(2, false);
    engine::RefPtr<SlotsDataManager> fresh = SlotsDataManager::create();
    ASSERT_TRUE(fresh->loadSlots("TenGrand"));

    AutoplayMachineRules rules;
    engine::Result<const SlotsDataManager*> own = rules.rulesOf("SuperSpin");
    ASSERT_TRUE(own) << own.error();
    EXPECT_EQ(own.value(), game);
    engine::Result<const SlotsDataManager*> other = rules.rulesOf("TenGrand");
    ASSERT_TRUE(other) << other.error();
    EXPECT_NE(other.value(), game);
    EXPECT_EQ(*other.value()->getRheelsSetupVector(), *fresh->getRheelsSetupVector());
    EXPECT_EQ(rules.rulesOf("TenGrand").value(), other.value()) << "read once a run";
    // Reading another machine changes nothing of the game's.
    EXPECT_EQ(game->getSpinPrefix(), "SuperSpin");
    EXPECT_EQ(game->getFreeSpinCount(), 2);

    engine::Result<const SlotsDataManager*> missing = rules.rulesOf("NoSuchMachine");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("NoSuchMachine"), std::string::npos) << missing.error();
}

TEST_F(MachinesTest, ASpinPaidAfterAnotherMachineWasLoadedIsCheckedByItsOwn) {
    struct Case {
        const char* name;
        const char* played;
        const char* loadedWhenPaid;
        // Whether a draw on the played machine shows what the case needs, given both machines' rules.
        std::function<bool(const SlotsDataManager& played, const SlotsDataManager& other, const std::string&)>
            wanted;
    };
    const Case cases[] = {
        {"a line that pays otherwise on the other machine", "Delux", "Flery",
         [](const SlotsDataManager& a, const SlotsDataManager& b, const std::string& line) {
             return payOn(a, line) > 0 && payOn(b, line) != payOn(a, line);
         }},
        {"a draw that nudges otherwise on the other machine", "Flery", "TripleHundred",
         [](const SlotsDataManager& a, const SlotsDataManager& b, const std::string& line) {
             return payOn(a, line) == 0 && shownOn(a, line) != line && shownOn(b, line) != shownOn(a, line);
         }},
        {"a line whose free spins the other machine's symbols do not carry", "FreeFourteen", "PlainFourteen",
         [](const SlotsDataManager& a, const SlotsDataManager& b, const std::string& line) {
             const std::string shown = shownOn(a, line);
             // Shown and paid alike on both, so only the free spins tell the machines apart.
             return AutoplayMachineTally::freeSpinsOnLine(a, shown).count > 0 &&
                    AutoplayMachineTally::freeSpinsOnLine(b, shown).count == 0 && shownOn(b, line) == shown &&
                    payOn(b, shown) == payOn(a, shown);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::StoreIsolation store;
        SlotsDataManager* game = SlotsDataManager::sharedManager();
        // The other machine as the game holds it when loaded after the played one.
        engine::RefPtr<SlotsDataManager> other = SlotsDataManager::create();
        ASSERT_TRUE(other->loadSlots(c.played));
        ASSERT_TRUE(other->loadSlots(c.loadedWhenPaid));
        ASSERT_TRUE(game->loadSlots(c.played));
        const std::optional<std::string> drawn =
            findDraw(*game, [&](const std::string& line) { return c.wanted(*game, *other, line); });
        ASSERT_TRUE(drawn) << "no such draw on " << c.played;
        const std::string shown = shownOn(*game, *drawn);
        const int pay = payOn(*game, shown);
        const int freeSpins = AutoplayMachineTally::freeSpinsOnLine(*game, shown).count;

        AutoplayReport report;
        AutoplayLedger ledger(report);
        ledger.begin();
        SpinJournal& journal = *SpinJournal::getInstance();
        ledger.machineEntered();
        // The bot sees a spin start once its bet is taken.
        ASSERT_TRUE(journal.beginSpin(c.played, kBet, false, *drawn, shown, pay));
        ledger.spinStarted({true, kBet, c.played, 1});
        {
            // The player leaves the machine; the store refuses the settle, so the spin stays in flight.
            testsupport::StoreFault fault(store.path(), {SettingsKeys::SpinInFlight});
            ASSERT_TRUE(fault.installed());
            EXPECT_EQ(journal.settleInFlight(SettleReason::LeftScreen).status, SettleStatus::StoreFailed);
        }
        // The lobby loads the other machine; its first spin pays the one still in flight.
        ASSERT_TRUE(game->loadSlots(c.loadedWhenPaid));
        ledger.machineEntered();
        const std::string next = shownOn(*game, "12_12_12");
        ASSERT_TRUE(journal.beginSpin(c.loadedWhenPaid, kBet, false, "12_12_12", next, payOn(*game, next)));
        ledger.spinStarted({true, kBet, c.loadedWhenPaid, 2});
        EXPECT_EQ(ledger.settled(), 1);
        EXPECT_FALSE(ledger.failed()) << "drawn " << *drawn << ", shown " << shown << ":\n"
                                      << ledger.failure();
        ASSERT_TRUE(journal.settleInFlight(SettleReason::LeftScreen).settled());
        ledger.finish();
        EXPECT_FALSE(ledger.failed()) << ledger.failure();

        const AutoplayMachineFigures& played = report.machineFigures[c.played];
        EXPECT_EQ(played.paidSpins, 1);
        EXPECT_EQ(played.paysBeforeDoubling, pay);
        EXPECT_EQ(played.freeSpinTriggers, freeSpins > 0 ? 1 : 0);
        EXPECT_EQ(played.freeSpinTriggersLost, freeSpins > 0 ? 1 : 0) << "left before they came";
        EXPECT_EQ(report.machineFigures[c.loadedWhenPaid].paidSpins, 1);
    }
}

}  // namespace
