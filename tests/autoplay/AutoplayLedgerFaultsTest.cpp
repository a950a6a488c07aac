// Every check of the autoplay ledger broken once on purpose: the ledger over the journal and a
// fresh store, one thing made wrong, and the ledger must name that very check. Most faults are
// planted where a run would meet them (the store written behind the game's back, the bot seeing
// another bet than the journal took); the few the journal itself never hands over are given to the
// ledger as made-up records.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ReelStrips.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "SpinJournal.h"
#include "UI/CountLabel.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "autoplay/AutoplayLedger.h"
#include "autoplay/AutoplayReport.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Node.h"
#include "engine/testing/TestDriver.h"
#include "support/GameFixtures.h"
#include "support/TestSupport.h"

// Calls the ledger's two record handlers directly, with no journal in between. It stands outside
// the unnamed namespace because a class in there would belong to this file alone and no header
// could name it.
class AutoplayLedgerProbe {
public:
    static void settled(AutoplayLedger& ledger, const SpinRecord& record) { ledger.onSettled(record); }
    static void credited(AutoplayLedger& ledger, const PrizeRecord& prize) { ledger.onPrize(prize); }
};

namespace {

// The journal's bet, the bet the bot reports and the slot screen's bet all start from this one
// value, so a fault has to change just one of them.
constexpr int kBet = 10;
constexpr const char* kMachine = "Delux";

int payOn(const SlotsDataManager& rules, const std::string& line) {
    // An empty key means the line pays nothing. Otherwise the pay is the amount at this bet times
    // the line's multiplier, so an amount of 50 with a multiplier of 2 gives 100.
    const std::string key = rules.getRewardKey(line);
    return key.empty() ? 0 : rules.getRewardAmount(key, kBet) * rules.getRewardMultiplier(line);
}

// A line the machine's reels can stop on that pays.
std::string payingLine(const SlotsDataManager& rules) {
    // Only symbols found on the strips are combined, in strip order, so the same strips give the
    // same line each time.
    const ReelStripMap& strips = *rules.getRheelsSetupVector();
    for (int first : strips.at(0)) {
        for (int second : strips.at(1)) {
            for (int third : strips.at(2)) {
                const std::string line =
                    std::to_string(first) + "_" + std::to_string(second) + "_" + std::to_string(third);
                if (payOn(rules, line) > 0) return line;
            }
        }
    }
    // No line pays; play() asserts against this before it uses the line.
    return {};
}

// One run of the ledger, with what its faults are planted through.
struct Rig {
    // Must stay above the ledger, which is built from it: members are constructed in the order
    // they are declared.
    AutoplayReport report;
    AutoplayLedger ledger{report};
    // The shared journal, not one of the rig's own, so a test sets up its StoreIsolation before it
    // makes a rig.
    SpinJournal& journal = *SpinJournal::getInstance();
    std::string win;  // a paying line of the machine, shown as drawn
    // What `win` pays at kBet, filled in by play() together with it.
    int pay = 0;
    // This and `screens` are null until play() sets them, so slotScreen() works only within the
    // steps.
    engine::testing::TestDriver* driver = nullptr;
    testsupport::SlotScreenAtBet* screens = nullptr;

    // The bet taken by the journal (a free spin takes none); its id.
    int64_t take(bool freeSpin = false, const std::string& machine = kMachine, std::string shown = {}) {
        if (shown.empty()) shown = win;
        // The draw is `win` and the pay is that of `win` whatever is shown. A caller that names
        // another shown line thus gets a record whose draw and shown line disagree.
        engine::Result<SpinRecord> begun = journal.beginSpin(machine, kBet, freeSpin, win, shown, pay);
        // A refused bet fails the test without stopping it, and the id is then 0.
        EXPECT_TRUE(begun) << begun.error();
        return begun ? begun.value().id : 0;
    }
    // The bot sees a spin start.
    void saw(bool paid = true, int bet = kBet, const std::string& machine = kMachine) {
        // The defaults agree with those of take(), so a fault spells out only what the bot saw
        // differently.
        ledger.spinStarted({paid, bet, machine, 1});
    }
    // A spin settled as left is paid without a slot screen being open. Faults that concern the
    // reels call settleSpin without a reason instead.
    void leave() { EXPECT_TRUE(journal.settleInFlight(SettleReason::LeftScreen).settled()); }
    // A paid spin played as the bot sees it, paid as the player leaves.
    void spin() {
        take();
        saw();
        leave();
    }
    // The spin settled by the journal but handed to the ledger as `change` makes it.
    void settledAs(const std::function<void(SpinRecord&)>& change) {
        take();
        saw();
        std::optional<SpinRecord> settled;
        // Catches the record as the journal settles the spin, so that `change` can alter it before
        // the ledger is given it.
        journal.setSettleObserver([&settled](const SpinRecord& record) { settled = record; });
        leave();
        // Must be cleared before this method returns, as the lambda refers to the local `settled`.
        journal.setSettleObserver(nullptr);
        ASSERT_TRUE(settled);
        change(*settled);
        AutoplayLedgerProbe::settled(ledger, *settled);
    }
    // Store writes behind the journal's back.
    static void moveBalance(double by) {
        // No meter moves along, so the balance and the meters disagree by this amount until a
        // matching moveMeter evens them out.
        UserData::getInstance()->updateMyCredit(UserData::getInstance()->getMyCredit() + by);
    }
    static void moveMeter(const char* key, double by) {
        engine::SettingsStore& store = engine::SettingsStore::getInstance();
        // A meter not yet stored counts as 0, and a negative amount lowers it.
        store.setDoubleForKey(key, store.getDoubleForKey(key, 0.0) + by);
    }
    CustomSlotsUI& slotScreen() {
        CustomSlotsUI* slots = screens->open(*driver, kBet);
        EXPECT_NE(slots, nullptr);
        // The ledger looks at the credits label once it has stopped counting, as the driver waits for.
        for (int frame = 0; frame < 1000 && slots->getCreditCountLabel()->isCounting(); ++frame)
            driver->step();
        // Tells a count that finished from one that was cut off by the loop's limit of 1000
        // frames.
        EXPECT_FALSE(slots->getCreditCountLabel()->isCounting());
        return *slots;
    }
    // Opens the screen after the fault was planted. A fault that needs a screen already open when
    // it strikes calls slotScreen() itself and passes the result to the ledger.
    void quietPoint() { ledger.quietPoint(slotScreen()); }
};

// The check that broke: the failure's line between the spin numbers and what was expected.
std::string checkThatBroke(const std::string& failure) {
    // From "...): the spin was recorded as paid\n  expected: ..." this leaves "the spin was
    // recorded as paid"; the 3 skips the marker itself. A failure of another shape comes back
    // whole, so the comparison shows it in full.
    const std::size_t from = failure.find("): ");
    const std::size_t to = failure.find("\n  expected:");
    if (from == std::string::npos || to == std::string::npos || to < from) return failure;
    return failure.substr(from + 3, to - from - 3);
}

// One row of the table. `beforeBegin` acts on the store before the ledger begins, `plant` acts
// between machineEntered() and finish(), and `check` is the exact text that checkThatBroke() must
// return.
struct PlantedFault {
    const char* name;
    std::function<void(Rig&)> beforeBegin;  // may be empty
    std::function<void(Rig&)> plant;
    std::string check;
};

class AutoplayLedgerFaultsTest : public ::testing::Test {
protected:
    // The ledger's run around the steps; the rules' paying line found first.
    void play(Rig& rig, const std::function<void(Rig&)>& beforeBegin,
              const std::function<void(Rig&)>& steps) {
        rig.driver = &driver_;
        rig.screens = &screens_;
        // The line comes from whichever machine the shared manager holds, while take() records it
        // under kMachine, so the two must be the same machine.
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rig.win = payingLine(*rules);
        ASSERT_FALSE(rig.win.empty());
        rig.pay = payOn(*rules, rig.win);
        UserData::getInstance()->updateGiftBoxLastShownTime();
        // Calling an empty std::function would throw, hence the test.
        if (beforeBegin) beforeBegin(rig);
        // A change to the store before this call belongs to the state the run starts from; a
        // change after it counts as the run's own and has to match the bot's tally.
        rig.ledger.begin();
        rig.ledger.machineEntered();
        steps(rig);
        // Rows whose plant touches nothing but the store come to light only here.
        rig.ledger.finish();
    }

    // Declared first so that it is set up before the driver and the screens and dropped after
    // them.
    testsupport::ResourcesGuard resources_;
    engine::testing::TestDriver driver_;
    testsupport::SlotScreenAtBet screens_;
};

// The control for the table below: a plain spin, a gift box credited as shown and a quiet point
// must pass, so that a failure in a row can be put down to its fault.
TEST_F(AutoplayLedgerFaultsTest, TheRigAloneBreaksNothing) {
    testsupport::StoreIsolation store;
    Rig rig;
    play(rig, {}, [](Rig& played) {
        played.spin();
        played.ledger.prizeSeen(PrizeKind::GiftBox, 100);
        EXPECT_TRUE(played.journal.creditPrize(PrizeKind::GiftBox, 100));
        played.quietPoint();
    });
    EXPECT_FALSE(rig.ledger.failed()) << rig.ledger.failure();
    // Without this, a ledger that was never told of the spin would pass as well.
    EXPECT_EQ(rig.ledger.settled(), 1);
}

TEST_F(AutoplayLedgerFaultsTest, EachCheckReportsTheFaultPlantedForIt) {
    // Ends the text of the checks that the last group of rows breaks in finish().
    const std::string endOfRun = " at the end of the run";
    // Taken from the journal, because the failure text calls the prize by that name.
    const std::string giftBox = SpinJournal::prizeName(PrizeKind::GiftBox);
    const PlantedFault faults[] = {
        // --- as the run begins
        {"credits put into the store before the run",
         [](Rig& rig) {
             rig.journal.meters();  // the meters made at the balance of the time
             Rig::moveBalance(100);
         },
         [](Rig&) {}, "the meters do not balance when the run begins"},
        // --- a settled spin
        {"credits put into the store while a spin is in flight",
         {},
         [](Rig& rig) {
             rig.take();
             rig.saw();
             // The 100 is in no meter. With an opening of 1000, a bet of 10 and a pay of 20 the
             // meters give 1010 while the store holds 1110.
             Rig::moveBalance(100);
             rig.leave();
         },
         "the balance is not opening − bets + pays + gift box + bonus prizes + level credits"},
        {"a settled spin whose balance is not the store's",
         {},
         [](Rig& rig) { rig.settledAs([](SpinRecord& record) { record.balanceAfter += 1; }); },
         "the settled spin's balance is not the stored one"},
        {"a spin the bot never saw start",
         {},
         [](Rig& rig) {
             // There is no saw() between the two, so the settled spin has no start to be matched
             // with.
             rig.take();
             rig.leave();
         },
         "a spin was settled that the bot never saw start"},
        {"a paid spin the bot saw start by itself",
         {},
         [](Rig& rig) {
             rig.take();
             rig.saw(false);
             rig.leave();
         },
         "the spin was recorded as paid"},
        {"a bet other than the label showed",
         {},
         [](Rig& rig) {
             rig.take();
             // The journal took 10 and the bot reports 20.
             rig.saw(true, kBet * 2);
             rig.leave();
         },
         "the spin's bet is not the one the bet label showed"},
        {"a spin recorded on another machine",
         {},
         [](Rig& rig) {
             rig.take();
             rig.saw(true, kBet, "Flery");
             rig.leave();
         },
         "the spin was recorded on another machine"},
        {"a spin of a machine that does not exist",
         {},
         [](Rig& rig) {
             rig.take(false, "NoSuchMachine");
             // The bot names the same unknown machine, so the comparison of names holds and the
             // check goes on to the rules, which cannot be loaded.
             rig.saw(true, kBet, "NoSuchMachine");
             rig.leave();
         },
         "the spin's machine cannot be opened to check its pay"},
        {"reels stopped with no slot screen shown",
         {},
         [](Rig& rig) {
             // An empty node takes the place of any slot screen, and the step lets it become the
             // running one.
             rig.driver->runNode(engine::Node::create());
             rig.driver->step();
             const int64_t id = rig.take();
             rig.saw();
             // No reason is given, so this counts as reels that stopped, and the ledger looks for
             // the screen they stopped on.
             EXPECT_TRUE(rig.journal.settleSpin(id, rig.pay).settled());
         },
         "a spin ended with no slot screen shown"},
        {"a record of another line than the reels show",
         {},
         [](Rig& rig) {
             CustomSlotsUI& slots = rig.slotScreen();
             // The record has to differ from the reels whatever the new screen shows: if that is
             // already `win`, "0_0_0" is recorded, otherwise `win` is.
             const std::string other = slots.getCurrentResultString() == rig.win ? "0_0_0" : rig.win;
             const int64_t id = rig.take(false, kMachine, other);
             rig.saw();
             EXPECT_TRUE(rig.journal.settleSpin(id, rig.pay).settled());
         },
         "the spin's record does not hold the line the reels show"},
        {"a record of another line than its draw leads to",
         {},
         [](Rig& rig) {
             // The draw pays, and a paying draw is shown without nudges, so it cannot lead to
             // "0_0_0". Leaving the screen keeps the reels out of the comparison.
             rig.take(false, kMachine, "0_0_0");
             rig.saw();
             rig.leave();
         },
         "the spin's record does not hold the line its draw leads to"},
        {"a pay other than the rules give",
         {},
         [](Rig& rig) {
             const int64_t id = rig.take();
             rig.saw();
             // One credit more than the rules give. The reason is again that the player left, as
             // no slot screen is open here.
             EXPECT_TRUE(rig.journal.settleSpin(id, rig.pay + 1, SettleReason::LeftScreen).settled());
         },
         "the pay is not what the machine's rules give for the line"},
        {"a free spin nothing gave",
         {},
         [](Rig& rig) {
             rig.take(true);
             // Bot and record agree that the spin was free, which leaves only the question of what
             // gave it.
             rig.saw(false);
             rig.leave();
         },
         "a free spin was played that no line and no prize wheel gave"},
        {"a level credit the levels file does not give",
         {},
         [](Rig& rig) { rig.settledAs([](SpinRecord& record) { record.levelCredit = 7; }); },
         "the level credit is not the levels file's reward"},
        {"a level other than the player's",
         {},
         [](Rig& rig) {
             rig.settledAs(
                 [](SpinRecord& record) { record.levelBefore = record.levelAfter = record.levelAfter + 1; });
         },
         "the player's level is not the one the spin recorded"},
        // --- the level-up popup
        {"a level-up popup with no level reached",
         {},
         [](Rig& rig) { rig.ledger.levelPopupSeen(true, 200); },
         "a level-up popup showed without a spin that reached a level"},
        {"a level-up popup with another credit", [](Rig&) { testsupport::setTotalSpins(4); },
         [](Rig& rig) {
             rig.spin();  // the fifth spin reaches level 2, which pays 200
             // One short of the 200 the level pays.
             rig.ledger.levelPopupSeen(true, 199);
         },
         "the level-up popup does not show the level's credit"},
        // --- prizes
        {"a prize credited while the balance was off",
         {},
         [](Rig& rig) {
             // The prize itself is credited properly; the 100 added before it is what the meters
             // cannot explain.
             Rig::moveBalance(100);
             EXPECT_TRUE(rig.journal.creditPrize(PrizeKind::GiftBox, 100));
         },
         "the balance is not what the meters say after a " + giftBox},
        {"a prize credited other than shown",
         {},
         [](Rig& rig) {
             rig.ledger.prizeSeen(PrizeKind::GiftBox, 100);
             // The screen showed 100 and the journal credits 200.
             EXPECT_TRUE(rig.journal.creditPrize(PrizeKind::GiftBox, 200));
         },
         "the prize credited is not the one the screen showed"},
        {"a prize credited that no screen showed",
         {},
         [](Rig& rig) {
             // Only the ledger hears of this prize. Neither the balance nor a meter moves, so the
             // sums still hold and the missing screen is all there is to report.
             AutoplayLedgerProbe::credited(rig.ledger, PrizeRecord{PrizeKind::GiftBox, 50, 0, 0, 0});
             rig.quietPoint();
         },
         "a prize was credited that no screen showed"},
        {"a prize shown and put into the store with no record",
         {},
         [](Rig& rig) {
             rig.ledger.prizeSeen(PrizeKind::GiftBox, 100);
             // Meter and balance rise by the same 100, so the sums hold and only the journal's
             // record of the prize is lacking.
             Rig::moveMeter(SettingsKeys::MeterGiftBox, 100);
             Rig::moveBalance(100);
             rig.quietPoint();
         },
         "a prize the screen showed was never credited"},
        // --- free spins
        {"the wheel's free spins never played",
         {},
         [](Rig& rig) {
             rig.ledger.wheelFreeSpinsSeen(3);
             // None of the three spins was played, yet a quiet point means that the screen is
             // waiting for the player.
             rig.quietPoint();
         },
         "the slot screen waits for a press while free spins are still to play"},
        {"the wheel giving free spins while others are owed",
         {},
         [](Rig& rig) {
             rig.ledger.wheelFreeSpinsSeen(3);
             // The first three are still owed when the second three arrive.
             rig.ledger.wheelFreeSpinsSeen(3);
         },
         "the prize wheel gave free spins while others were still to play"},
        // --- the slot screen
        {"a balance and its opening moved behind the screen's back",
         {},
         [](Rig& rig) {
             // The screen must be open before the store changes, so that it still holds the old
             // credits. Balance and opening then move by the same 100, which keeps the meters in
             // balance and leaves the screen alone at odds with the store.
             CustomSlotsUI& slots = rig.slotScreen();
             Rig::moveBalance(100);
             Rig::moveMeter(SettingsKeys::MeterOpening, 100);
             rig.ledger.quietPoint(slots);
         },
         "the slot screen's credits are not the stored balance"},
        {"a credits label showing another number",
         {},
         [](Rig& rig) {
             CustomSlotsUI& slots = rig.slotScreen();
             ASSERT_NE(slots.getCreditCountLabel(), nullptr);
             // Changes the label's text only; the screen's own credits still equal the stored
             // balance.
             slots.getCreditCountLabel()->setString("1");
             rig.ledger.quietPoint(slots);
         },
         "the credits label does not show the balance"},
        // --- the meters against the bot's tally
        {"the balance moved alone",
         {},
         [](Rig&) { Rig::moveBalance(10); },
         "the balance is not what the meters say" + endOfRun},
        {"a spin settled that the bot did not count",
         {},
         [](Rig&) { Rig::moveMeter(SettingsKeys::SpinsSettled, 1); },
         "the run's spins settled meter moved by what the bot did not count" + endOfRun},
        {"a bet the bot did not place",
         {},
         [](Rig&) {
             // Bets are subtracted from the balance, so 10 more in bets goes with 10 less in the
             // balance. If the two did not cancel out, the balance check would be reported in
             // place of this one.
             Rig::moveMeter(SettingsKeys::MeterBets, 10);
             Rig::moveBalance(-10);
         },
         "the run's bets meter moved by what the bot did not count" + endOfRun},
        {"a pay the bot did not count",
         {},
         [](Rig&) {
             // Pays are added to the balance, so both move up by 10. The level credit, gift box
             // and bonus prize rows below follow the same pattern.
             Rig::moveMeter(SettingsKeys::MeterPays, 10);
             Rig::moveBalance(10);
         },
         "the run's pays meter moved by what the bot did not count" + endOfRun},
        {"a level credit the bot did not count",
         {},
         [](Rig&) {
             Rig::moveMeter(SettingsKeys::MeterLevelCredits, 10);
             Rig::moveBalance(10);
         },
         "the run's level credits meter moved by what the bot did not count" + endOfRun},
        {"a spin started that the bot did not see",
         {},
         [](Rig&) { Rig::moveMeter(SettingsKeys::SpinsStarted, 1); },
         "the run's spins-started meter moved by what the bot did not see" + endOfRun},
        {"a gift box no screen showed",
         {},
         [](Rig&) {
             Rig::moveMeter(SettingsKeys::MeterGiftBox, 10);
             Rig::moveBalance(10);
         },
         "the run's gift box meter moved by what the screens did not show" + endOfRun},
        {"a bonus prize no screen showed",
         {},
         [](Rig&) {
             Rig::moveMeter(SettingsKeys::MeterBonusPrizes, 10);
             Rig::moveBalance(10);
         },
         "the run's bonus prizes meter moved by what the screens did not show" + endOfRun},
    };
    for (const PlantedFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Each row gets a fresh store, made before its rig and dropped after it, so no fault
        // carries over into the next row.
        testsupport::StoreIsolation store;
        Rig rig;
        play(rig, fault.beforeBegin, fault.plant);
        // A failed ASSERT inside play() or a plant leaves only that function. This ends the whole
        // table then, as the ledger's state would say nothing about the fault.
        if (HasFatalFailure()) return;
        EXPECT_TRUE(rig.ledger.failed());
        // Some faults would upset a later check too, such as the balance in finish(), so a row
        // passes only if the failure kept is the one meant for it.
        EXPECT_EQ(checkThatBroke(rig.ledger.failure()), fault.check) << rig.ledger.failure();
    }
}

}  // namespace
