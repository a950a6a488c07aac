// The spin journal on its own: every movement of credits moves its meter in the same store write,
// a spin is paid exactly once, a spin left in flight is paid at the next start, the recall keeps
// the last ten spins, and damaged or refused store values lose nothing.

#include <cstdio>
#include <map>

#include "JournalFixture.h"
#include "SettingsKeys.h"
#include "SpinRecordCodec.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"

using engine::SettingsStore;

namespace journaltest {
namespace {

// Every journal key with its stored text, to show that a refused or failed movement changed nothing.
std::map<std::string, std::string> snapshot() {
    // A missing key gets its own marker, so a key that a movement creates or deletes shows up as a
    // difference just as a changed value does.
    std::map<std::string, std::string> values;
    SettingsStore& store = SettingsStore::getInstance();
    for (const std::string& key : journalKeys())
        values[key] = store.hasKey(key) ? store.getStringForKey(key) : "(absent)";
    return values;
}

SpinRecord begin(SpinJournal& journal, int bet, bool freeSpin, const std::string& line, int pay) {
    // The same line is passed for both result arguments, so spins made here have no nudge between
    // them.
    engine::Result<SpinRecord> begun = journal.beginSpin("Delux", bet, freeSpin, line, line, pay);
    EXPECT_TRUE(begun.ok()) << begun.error();
    // A refused spin fails the test without stopping it, and the caller gets a default record.
    // Callers that depend on a real spin check the id or the settle result themselves.
    return begun.ok() ? begun.value() : SpinRecord{};
}

// Runs a mixed series of spins and prizes over one store and keeps its own running totals beside
// the journal's. Since the steps build on each other, a wrong meter shows at the step that caused
// it, and reordering or changing a step changes the balances after it.
TEST_F(JournalTest, TheMetersBalanceAfterEveryKindOfMovement) {
    struct Step {
        const char* name;
        int bet;  // 0: a prize instead of a spin
        bool freeSpin;
        int pay;  // the spin's pay, or the prize
        PrizeKind kind;
    };
    // The balance runs 1000, 990, 1070, 1320, 1320, 4320, 4360, 4420, 4500, so the last bet of
    // 4500 takes exactly what is left. A change to any earlier amount must be carried into that
    // bet.
    const Step steps[] = {
        {"paid loss", 10, false, 0, {}},
        {"paid win", 20, false, 100, {}},
        {"free spin win", 50, true, 250, {}},
        {"free spin loss", 50, true, 0, {}},
        {"gift box", 0, false, 3000, PrizeKind::GiftBox},
        {"random box", 0, false, 40, PrizeKind::RandomBox},
        {"match-three", 0, false, 60, PrizeKind::MatchThree},
        {"wheel credit", 0, false, 80, PrizeKind::WheelCredit},
        {"bet of the whole balance", 4500, false, 0, {}},
    };
    setTotalSpins(100);  // no level is reached in the spins below (level 8 comes at 116)
    double balance = 1000;
    double bets = 0, pays = 0, gifts = 0, bonus = 0;
    int spins = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.bet == 0) {
            ASSERT_TRUE(journal().creditPrize(step.kind, step.pay).ok());
            (step.kind == PrizeKind::GiftBox ? gifts : bonus) += step.pay;
            balance += step.pay;
        } else {
            SpinRecord spin = begin(journal(), step.bet, step.freeSpin, "4_4_4", step.pay);
            // A free spin keeps its bet in the record for working out the pay but takes nothing:
            // the spin at bet 50 that pays 250 moves the balance by the full 250.
            const double stake = step.freeSpin ? 0 : step.bet;
            EXPECT_EQ(spin.balanceBefore, balance);
            EXPECT_EQ(UserData::getInstance()->getMyCredit(), balance - stake) << "the bet is taken at once";
            // The bet leaves the balance and enters the bets meter in one write, so the sum
            // already holds before the pay is known.
            EXPECT_TRUE(journal().metersBalance()) << "in flight: " << describe(journal().meters());
            SettleResult settled = journal().settleSpin(spin.id, step.pay);
            ASSERT_TRUE(settled.settled());
            balance += step.pay - stake;
            bets += stake;
            pays += step.pay;
            ++spins;
            EXPECT_EQ(settled.record.balanceAfter, balance);
        }
        // The final sum is 1000 opening - 4530 bets + 350 pays + 3000 gift + 180 bonus = 0. The
        // random box, match-three and wheel prizes share the bonus meter, and the gift box has its
        // own.
        CreditMeters m = journal().meters();
        EXPECT_TRUE(m.balances()) << describe(m);
        EXPECT_EQ(m.balance, balance);
        EXPECT_EQ(m.opening, 1000);
        EXPECT_EQ(m.bets, bets);
        EXPECT_EQ(m.pays, pays);
        EXPECT_EQ(m.giftBox, gifts);
        EXPECT_EQ(m.bonusPrizes, bonus);
        EXPECT_EQ(m.levelCredits, 0);
        EXPECT_EQ(m.spinsStarted, spins);
        EXPECT_EQ(m.spinsSettled, spins);
        // Ids start at 1 in a fresh store and rise by one a spin, so the last id equals the number
        // of spins.
        EXPECT_EQ(m.lastSpinId, spins);
        // Prizes leave the spin count alone; settled spins, free ones included, each add one.
        EXPECT_EQ(totalSpins(), 100 + spins);
    }
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 0) << "the last bet took everything";
}

TEST_F(JournalTest, TheMetersOpenAtTheBalanceThePlayerAlreadyHas) {
    struct Case {
        const char* name;
        const char* stringBalance;  // null: absent
        double olderBalance;        // the earlier form of the balance, 0: none
        double opening;
    };
    // In the last row the older balance of 2500 replaces the stored 700; it is not added to it,
    // which would give 3200.
    const Case cases[] = {
        {"new player", nullptr, 0, 1000},
        {"player with credits", "5000.000000", 0, 5000},
        {"older stored balance moved first", "700.000000", 2500, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own store, since the opening is fixed once and the first case's
        // value would otherwise stand for the rest.
        testsupport::StoreIsolation fresh;
        SettingsStore& store = SettingsStore::getInstance();
        if (c.stringBalance) store.setStringForKey(SettingsKeys::CreditString, c.stringBalance);
        if (c.olderBalance != 0) store.setDoubleForKey(SettingsKeys::CreditOld, c.olderBalance);
        // The stored balances must be in place before this call, because the first reading of the
        // meters is what sets the opening.
        CreditMeters m = journal().meters();
        EXPECT_EQ(m.opening, c.opening);
        EXPECT_EQ(m.balance, c.opening);
        EXPECT_TRUE(m.balances());
        // Set once: later movements leave it.
        ASSERT_TRUE(journal().creditPrize(PrizeKind::GiftBox, 10).ok());
        EXPECT_EQ(journal().meters().opening, c.opening);
    }
}

TEST_F(JournalTest, ARefusedBetChangesNothing) {
    struct Case {
        const char* name;
        int bet;
        bool freeSpin;
        const char* error;
    };
    // 1001 is one credit above the starting 1000. The lower limit of 1 holds for free spins too,
    // although they take nothing from the balance.
    const Case cases[] = {
        {"bet above the balance", 1001, false, "Not enough credits"},
        {"bet of 0", 0, false, "below 1"},
        {"negative bet", -5, false, "below 1"},
        {"free spin at bet 0", 0, true, "below 1"},
    };
    (void)journal().meters();  // the meters exist before, so only a movement could change them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a refusal that changed something is blamed on the right
        // row.
        auto before = snapshot();
        engine::Result<SpinRecord> begun =
            journal().beginSpin("Delux", c.bet, c.freeSpin, "4_4_4", "4_4_4", 50);
        ASSERT_FALSE(begun.ok());
        EXPECT_NE(begun.error().find(c.error), std::string::npos) << begun.error();
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(journal().spinInFlight());
    }
    // A free spin needs no credits at all.
    SettingsStore::getInstance().setStringForKey(SettingsKeys::CreditString, "0");
    // The opening goes to 0 along with the balance, so the meters still agree with each other
    // before the free spin begins.
    SettingsStore::getInstance().setDoubleForKey(SettingsKeys::MeterOpening, 0);
    EXPECT_TRUE(journal().beginSpin("Delux", 50, true, "4_4_4", "4_4_4", 0).ok());
}

// Tries each way of settling on one spin: by id, from leaving the screen and from the next start.
// Whichever comes first pays, and the others must find nothing in flight.
TEST_F(JournalTest, ASpinIsPaidOnceWhoeverSettlesIt) {
    SpinRecord spin = begin(journal(), 10, false, "4_4_4", 50);
    int observed = 0;
    // The balance inside the observer is already 1000 - 10 + 50 = 1040, which shows that observers
    // run after the write and can read the new state.
    journal().setSettleObserver([&](const SpinRecord& record) {
        ++observed;
        EXPECT_EQ(record.id, spin.id);
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1040) << "called after the write";
    });
    // An id that does not match the spin in flight must leave the balance at 990 and the spin
    // still open, so that the next line can pay it.
    EXPECT_EQ(journal().settleSpin(spin.id + 1, 50).status, SettleStatus::NotInFlight) << "another id";
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 990);
    EXPECT_TRUE(journal().settleSpin(spin.id, 50).settled());
    EXPECT_EQ(journal().settleSpin(spin.id, 50).status, SettleStatus::NotInFlight);
    EXPECT_FALSE(journal().settleInFlight(SettleReason::LeftScreen).settled());
    EXPECT_FALSE(journal().settlePending().settled());
    EXPECT_EQ(observed, 1);
    // The four failed attempts around the one that paid have left a single pay in the meters, the
    // spin count and the recall.
    CreditMeters m = journal().meters();
    EXPECT_EQ(m.balance, 1040);
    EXPECT_EQ(m.pays, 50);
    EXPECT_EQ(m.spinsSettled, 1);
    EXPECT_EQ(totalSpins(), 1);
    EXPECT_EQ(journal().recall().size(), 1u);
}

TEST_F(JournalTest, ASpinLeftInFlightIsPaidOnceAtTheNextStart) {
    SpinRecord spin = begin(journal(), 20, false, "4_4_4", 100);
    ASSERT_TRUE(journal().spinInFlight());
    EXPECT_EQ(journal().spinInFlight()->pay, 100);

    // The next process finds the record in the store.
    engine::LogCapture capture;
    // No pay is passed in: settlePending takes the 100 from the stored record, giving 1000 - 20 +
    // 100 = 1080. The same process plays the part of the next start here.
    SettleResult settled = journal().settlePending();
    ASSERT_TRUE(settled.settled());
    EXPECT_EQ(settled.record.id, spin.id);
    EXPECT_EQ(settled.record.pay, 100);
    EXPECT_EQ(settled.record.reason, SettleReason::NextStart);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("left in flight"), std::string::npos) << capture.lines()[0];
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1080);

    capture.clear();
    EXPECT_EQ(journal().settlePending().status, SettleStatus::NotInFlight) << "a second start";
    // Later starts with nothing in flight must stay silent, or each launch would log a spin that
    // was paid long ago.
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1080);
    EXPECT_EQ(journal().meters().spinsSettled, 1);
    EXPECT_TRUE(journal().metersBalance());
}

// The journal knows the record it put in flight, but the store's text is what is paid.
TEST_F(JournalTest, ASpinInFlightIsReadFromTheStoreNotFromWhatThisProcessWrote) {
    SpinRecord spin = begin(journal(), 10, false, "4_4_4", 50);
    ASSERT_EQ(journal().spinInFlight()->pay, 50);
    // The rewritten record keeps the id and bet of the real spin and changes just the pay and the
    // shown line, so any value of 50 or 4_4_4 below would have to come from this process's memory.
    SpinRecord changed = spin;
    changed.pay = 70;
    changed.shownResult = "6_6_6";
    SettingsStore::getInstance().setStringForKey(SettingsKeys::SpinInFlight,
                                                 SpinRecordCodec::encodeRecord(changed));
    ASSERT_TRUE(journal().spinInFlight());
    EXPECT_EQ(journal().spinInFlight()->pay, 70);
    EXPECT_EQ(journal().spinInFlight()->shownResult, "6_6_6");
    SettleResult settled = journal().settleInFlight(SettleReason::LeftScreen);
    ASSERT_TRUE(settled.settled());
    EXPECT_EQ(settled.record.pay, 70);
    EXPECT_EQ(settled.record.shownResult, "6_6_6");
    // 1000 - 10 + 70 = 1060, paid from the rewritten text; the pay of 50 given to begin would have
    // made it 1040.
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1060);

    // Written back as this process wrote it, the record reads as written.
    SpinRecord next = begin(journal(), 10, false, "2_2_2", 0);
    const std::string text = SettingsStore::getInstance().getStringForKey(SettingsKeys::SpinInFlight);
    // An unreadable text must read as no spin, even though this process knows what it wrote.
    // Reading it must not spoil anything either, since the same text put back has to be found
    // again.
    SettingsStore::getInstance().setStringForKey(SettingsKeys::SpinInFlight, "garbage");
    EXPECT_FALSE(journal().spinInFlight());
    SettingsStore::getInstance().setStringForKey(SettingsKeys::SpinInFlight, text);
    ASSERT_TRUE(journal().spinInFlight());
    EXPECT_EQ(journal().spinInFlight()->id, next.id);
    EXPECT_EQ(journal().spinInFlight()->shownResult, "2_2_2");
}

TEST_F(JournalTest, ANewSpinPaysTheOneStillInFlightFirst) {
    SpinRecord first = begin(journal(), 10, false, "4_4_4", 50);
    SpinRecord second = begin(journal(), 10, false, "2_2_2", 0);
    EXPECT_EQ(second.id, first.id + 1);
    // The first spin leaves 1000 - 10 + 50 = 1040, and balanceBefore is read after that pay but
    // before the second bet is taken.
    EXPECT_EQ(second.balanceBefore, 1040);
    ASSERT_TRUE(journal().spinInFlight());
    EXPECT_EQ(journal().spinInFlight()->id, second.id);
    // The first spin reaches the recall by being settled; the second is still in flight and has no
    // entry yet.
    ASSERT_EQ(journal().recall().size(), 1u);
    EXPECT_EQ(journal().recall()[0].pay, 50);
    EXPECT_TRUE(journal().metersBalance());
}

TEST_F(JournalTest, ASpinBeginsWhateverStateTheStoreIsIn) {
    struct Case {
        const char* name;
        bool meters;           // the meters exist before the spin
        const char* inFlight;  // text left as the spin in flight; null: none, "": one begun here
        int64_t expectedId;
        const char* logged;  // part of the one line logged; null: none
    };
    const Case cases[] = {
        {"ready", true, nullptr, 1, nullptr},
        {"no meters yet", false, nullptr, 1, nullptr},
        {"an earlier spin in flight", true, "", 2, "still in flight"},
        {"a damaged spin in flight", true, "<plist>", 1, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store a case starts the ids at 1 again, which the expected ids rely on.
        testsupport::StoreIsolation fresh;
        SettingsStore& store = SettingsStore::getInstance();
        if (c.meters) (void)journal().meters();
        if (c.inFlight && *c.inFlight == 0) begin(journal(), 10, false, "4_4_4", 50);
        if (c.inFlight && *c.inFlight != 0) store.setStringForKey(SettingsKeys::SpinInFlight, c.inFlight);
        // Read after the preparation above, so with an earlier spin in flight it is 990, that
        // spin's bet being already gone.
        const double balance = UserData::getInstance()->getMyCredit();
        // Capturing begins after the preparation, so the lines counted below come from beginSpin.
        engine::LogCapture capture;
        engine::Result<SpinRecord> begun = journal().beginSpin("Delux", 20, false, "2_2_2", "2_2_2", 0);
        ASSERT_TRUE(begun.ok()) << begun.error();
        EXPECT_EQ(begun.value().id, c.expectedId);
        // With an earlier spin the new one starts from 990 + 50 = 1040 and leaves 1020. In the
        // other cases it starts from 1000 and leaves 980.
        const int earlierPay = c.inFlight && *c.inFlight == 0 ? 50 : 0;
        EXPECT_EQ(begun.value().balanceBefore, balance + earlierPay);
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), balance + earlierPay - 20);
        ASSERT_TRUE(journal().spinInFlight());
        EXPECT_EQ(journal().spinInFlight()->id, c.expectedId);
        if (c.logged) {
            ASSERT_EQ(capture.lines().size(), 1u);
            EXPECT_NE(capture.lines()[0].find(c.logged), std::string::npos) << capture.lines()[0];
        } else {
            EXPECT_TRUE(capture.lines().empty());
        }
        const CreditMeters m = journal().meters();
        EXPECT_EQ(m.opening, 1000);
        EXPECT_EQ(m.spinsStarted, c.expectedId);
        // The damaged text was put in the store by hand and no bet was ever metered for it, so the
        // balance check is kept to the other rows.
        if (!c.inFlight || *c.inFlight == 0) {
            EXPECT_TRUE(m.balances());
        }
    }
}

// A level is reached by the settle that raises the spin count to its threshold, and its credits
// are part of that same settle. They go to a meter of their own and are not counted as pay.
TEST_F(JournalTest, ALevelReachedBySettlingPaysItsCreditsOnce) {
    struct Case {
        const char* name;
        double spinsBefore;
        int levelAfter;
        int credit;
    };
    // The shipped levels: level 2 (5 spins) pays 200, level 3 (13 spins) opens a machine, level 4
    // (25 spins) pays 500.
    const Case cases[] = {
        {"no new level", 1, 1, 0},
        {"level 2 pays credits", 4, 2, 200},
        {"level 3 opens a machine", 12, 3, 0},
        {"level 4 pays credits", 24, 4, 500},
    };
    // The settle adds one spin, so the cases start one short of a threshold: 4 becomes 5 for level
    // 2, 12 becomes 13 for level 3 and 24 becomes 25 for level 4. Going from 1 to 2 stays on level
    // 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::StoreIsolation fresh;
        setTotalSpins(c.spinsBefore);
        SpinRecord spin = begin(journal(), 10, false, "4_4_4", 30);
        SettleResult settled = journal().settleSpin(spin.id, 30);
        ASSERT_TRUE(settled.settled());
        EXPECT_EQ(settled.record.levelAfter, c.levelAfter);
        EXPECT_EQ(settled.record.levelCredit, c.credit);
        // Level 2 gives 1000 - 10 + 30 + 200 = 1220 and level 4 gives 1520. A level that opens a
        // machine adds no credits, so it ends at 1020 like no level at all.
        EXPECT_EQ(settled.record.balanceAfter, 1000 - 10 + 30 + c.credit);
        CreditMeters m = journal().meters();
        EXPECT_EQ(m.levelCredits, c.credit);
        EXPECT_EQ(m.balance, 1000 - 10 + 30 + c.credit);
        EXPECT_TRUE(m.balances()) << describe(m);
    }
}

TEST_F(JournalTest, TheRecallKeepsTheLastTenSpinsOldestDropped) {
    setTotalSpins(100);  // no level is reached in these twelve spins
    for (int n = 1; n <= 12; ++n) {
        // Each spin gets its own second, bet and pay, all derived from n, so an entry in the wrong
        // place or with mixed fields is told apart from its neighbours.
        clock_.setSeconds(1'400'000'000 + n);
        SpinRecord spin = begin(journal(), n, n % 3 == 0, "4_4_4", n * 2);
        ASSERT_TRUE(journal().settleSpin(spin.id, n * 2).settled());
    }
    std::vector<SpinRecord> spins = journal().recall();
    ASSERT_EQ(spins.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        // Of twelve spins the first two are dropped, so index 0 holds spin 3 and index 9 holds
        // spin 12.
        const int n = i + 3;
        EXPECT_EQ(spins[i].id, n);
        EXPECT_EQ(spins[i].bet, n);
        EXPECT_EQ(spins[i].freeSpin, n % 3 == 0);
        EXPECT_EQ(spins[i].pay, n * 2);
        EXPECT_EQ(spins[i].time, 1'400'000'000 + n);
        EXPECT_EQ(spins[i].machine, "Delux");
        EXPECT_EQ(spins[i].shownResult, "4_4_4");
        // Spin 3 is free, so it gains its whole pay of 6, while spin 4 gains 8 - 4 = 4.
        EXPECT_EQ(spins[i].balanceAfter - spins[i].balanceBefore, n * 2 - (n % 3 == 0 ? 0 : n));
        if (i > 0) {
            // No prize falls between these spins, so each one must start from the balance the one
            // before it left.
            EXPECT_EQ(spins[i].balanceBefore, spins[i - 1].balanceAfter) << "spin " << n;
        }
    }
}

// A saved game from before the recall kept one spin a key has its ten spins in one list: they read
// as they were, and the next settle takes them over, the oldest then dropped, without the list.
TEST_F(JournalTest, AnOldOneKeyRecallLoadsAndIsTakenOverByTheNextSettle) {
    // Keeps the eleven spins below clear of level credits.
    setTotalSpins(100);
    SettingsStore& store = SettingsStore::getInstance();
    // The bet equals the spin's number, and ids start at 1, so id and bet can be checked against
    // the same index later on.
    for (int n = 1; n <= 10; ++n) {
        SpinRecord spin = begin(journal(), n, false, "4_4_4", n);
        ASSERT_TRUE(journal().settleSpin(spin.id, n).settled());
    }
    const std::vector<SpinRecord> saved = journal().recall();
    ASSERT_EQ(saved.size(), 10u);
    // The older form is rebuilt from real records: the slots are emptied first, so what recall
    // returns below can come from nowhere but the list.
    for (int slot = 0; slot < SettingsKeys::SpinRecallSlots; ++slot)
        store.deleteValueForKey(SettingsKeys::spinRecallSlot(slot));
    store.setStringForKey(SettingsKeys::SpinRecall, SpinRecordCodec::encodeList(saved));

    engine::LogCapture capture;
    std::vector<SpinRecord> read = journal().recall();
    ASSERT_EQ(read.size(), 10u);
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].id, saved[i].id);

    SpinRecord next = begin(journal(), 11, false, "2_2_2", 0);
    // This settle has to move the old list into the slots and drop the list key in its own write;
    // a list left behind would be a second source for the same spins.
    ASSERT_TRUE(journal().settleSpin(next.id, 0).settled());
    EXPECT_FALSE(store.hasKey(SettingsKeys::SpinRecall));
    read = journal().recall();
    ASSERT_EQ(read.size(), 10u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Spin 1 made room for spin 11, so index 0 now holds id 2 and index 9 holds id 11.
        EXPECT_EQ(read[i].id, static_cast<int64_t>(i) + 2);
        EXPECT_EQ(read[i].bet, static_cast<int>(i) + 2);
    }
    // Reading the old form and taking it over is ordinary work, so neither logs anything.
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(journal().metersBalance());

    // One damaged slot costs that spin only.
    store.setStringForKey(SettingsKeys::spinRecallSlot(5), "garbage");
    // Spin 5 was kept in slot 5, so the other nine still read and the loss is logged in one line.
    read = journal().recall();
    ASSERT_EQ(read.size(), 9u);
    for (const SpinRecord& spin : read) EXPECT_NE(spin.id, 5);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("damaged"), std::string::npos) << capture.lines()[0];
}

// Record times are the clock's whole seconds on either side of 2038-01-19 03:14:07 UTC (the last
// 32-bit second) and far beyond, and as the clock says when it was set back.
TEST_F(JournalTest, RecordTimesAreTheClocksSecondsPast2038AndSetBack) {
    setTotalSpins(100);  // no level is reached in these spins
    struct Case {
        int64_t at;
        const char* utc;
    };
    // The order matters: the last two rows turn the clock back, to check that records take the
    // clock's word and that neither reading nor listing depends on times rising.
    const Case cases[] = {
        {1'700'000'000, "2023-11-14 22:13:20"}, {2'147'483'647, "2038-01-19 03:14:07"},
        {2'147'483'648, "2038-01-19 03:14:08"}, {4'102'444'800, "2100-01-01 00:00:00"},
        {4'102'358'400, "2099-12-31 00:00:00"},  // set back a day
        {4'070'908'800, "2099-01-01 00:00:00"},  // and a year
    };
    // The recall holds spins and no prizes, so the prize times are gathered through the observer.
    std::vector<double> prizeTimes;
    journal().setPrizeObserver([&](const PrizeRecord& prize) { prizeTimes.push_back(prize.time); });
    for (const Case& c : cases) {
        clock_.setSeconds(c.at);
        SpinRecord spin = begin(journal(), 10, false, "4_4_4", 20);
        ASSERT_TRUE(journal().spinInFlight());
        EXPECT_EQ(journal().spinInFlight()->time, static_cast<double>(c.at)) << c.utc;
        ASSERT_TRUE(journal().settleSpin(spin.id, 20).settled());
        ASSERT_TRUE(journal().creditPrize(PrizeKind::GiftBox, 1000).ok());
    }
    // The recall stays in the order the spins were made, even where the clock went back, so entry
    // i belongs to case i. The six cases fit within its ten places.
    const std::vector<SpinRecord> spins = journal().recall();
    ASSERT_EQ(spins.size(), std::size(cases));
    ASSERT_EQ(prizeTimes.size(), std::size(cases));
    const std::string table = journal().formatRecall();
    for (std::size_t i = 0; i < spins.size(); ++i) {
        EXPECT_EQ(spins[i].time, static_cast<double>(cases[i].at)) << cases[i].utc;
        EXPECT_EQ(prizeTimes[i], static_cast<double>(cases[i].at)) << cases[i].utc;
        char line[64];
        // The table starts a row with the id padded to six places, then two spaces and the UTC
        // time, so spin 1 is looked up as five spaces, 1, two spaces and 2023-11-14 22:13:20.
        std::snprintf(line, sizeof line, "%6lld  %s", static_cast<long long>(spins[i].id), cases[i].utc);
        EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
    }

    // A damaged record may hold a time no calendar reaches; it prints as unknown.
    SpinRecord damaged = spins.back();
    // The value is far beyond any 64-bit count of seconds, so the formatter has to notice it
    // before it converts the time to a date.
    damaged.time = 1e300;
    SettingsStore::getInstance().setStringForKey(SettingsKeys::spinRecallSlot(damaged.id),
                                                 SpinRecordCodec::encodeRecord(damaged));
    char line[64];
    // Matching the id as well as the question mark ties the unknown time to the damaged row and
    // not to some other text in the table.
    std::snprintf(line, sizeof line, "%6lld  ?  ", static_cast<long long>(damaged.id));
    EXPECT_NE(journal().formatRecall().find(line), std::string::npos) << journal().formatRecall();
}

TEST_F(JournalTest, ADamagedRecallIsLoggedAndStartsAgainEmpty) {
    // The damage goes one level deeper with each text: no property list, a dictionary where the
    // array belongs, an array holding a string, and a record with just its id.
    const char* cases[] = {
        "not a property list at all",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>spin</string></array></plist>",
        ("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>id</key><integer>1</integer>"
         "</dict></array></plist>"),
    };
    for (const char* damaged : cases) {
        SCOPED_TRACE(damaged);
        testsupport::StoreIsolation fresh;
        // The text goes under the key of the older list form, which recall still reads when it is
        // there.
        SettingsStore::getInstance().setStringForKey(SettingsKeys::SpinRecall, damaged);
        engine::LogCapture capture;
        EXPECT_TRUE(journal().recall().empty());
        // The log is checked before formatRecall is called, so this one line comes from the call
        // to recall.
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_NE(capture.lines()[0].find("recall is damaged"), std::string::npos) << capture.lines()[0];
        EXPECT_NE(journal().formatRecall().find("none"), std::string::npos);

        SpinRecord spin = begin(journal(), 10, false, "4_4_4", 50);
        ASSERT_TRUE(journal().settleSpin(spin.id, 50).settled()) << "a damaged recall never blocks a pay";
        // Dropping the earlier lines lets the check below show that the settle replaced the
        // damaged text, since reading the recall again has nothing to complain about.
        capture.clear();
        ASSERT_EQ(journal().recall().size(), 1u);
        EXPECT_TRUE(capture.lines().empty()) << "written afresh";
        EXPECT_TRUE(journal().metersBalance());
    }
}

// The record's pay cannot be trusted once its text is damaged, so the spin is closed without a
// pay, and the stake, stored under a key of its own, is given back if it is there.
TEST_F(JournalTest, ADamagedSpinInFlightIsSettledAsVoidWithItsBetReturned) {
    struct Case {
        const char* name;
        bool freeSpin;
        const char* damage;
        bool stakeKept;  // a store written before the stake was kept apart returns nothing
        double balanceAfter;
    };
    // A paid spin goes 1000, 990 and back to 1000. The free spin took nothing and gets nothing
    // back. Without the kept stake the 10 credits stay gone and the balance remains 990.
    const Case cases[] = {
        {"cut short", false, "<plist><dict><key>id", true, 1000},
        {"not a property list", false, "garbage", true, 1000},
        {"a field missing", false, "<plist><dict><key>id</key><integer>1</integer></dict></plist>", true,
         1000},
        {"a free spin", true, "<plist><dict><key>id", true, 1000},
        {"no stake kept", false, "garbage", false, 990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::StoreIsolation fresh;
        SettingsStore& store = SettingsStore::getInstance();
        const double spinsBefore = totalSpins();
        SpinRecord spin = begin(journal(), 10, c.freeSpin, "4_4_4", 50);
        ASSERT_GT(spin.id, 0);
        // Just the record is overwritten; the bet, its meter and the separately kept stake stand
        // as beginSpin wrote them.
        store.setStringForKey(SettingsKeys::SpinInFlight, c.damage);
        if (!c.stakeKept) store.deleteValueForKey(SettingsKeys::SpinInFlightStake);

        engine::LogCapture capture;
        SettleResult settled = journal().settlePending();
        ASSERT_TRUE(settled.settled());
        EXPECT_EQ(settled.record.reason, SettleReason::Void);
        // Texts such as garbage hold no id, so the number has to survive outside the damaged
        // record for the recall to name the right spin.
        EXPECT_EQ(settled.record.id, spin.id);
        EXPECT_EQ(settled.record.pay, 0);
        ASSERT_FALSE(capture.lines().empty());
        // The last line is checked instead of a count of one, which leaves room for other lines
        // logged before it.
        EXPECT_NE(capture.lines().back().find("settled as void"), std::string::npos)
            << capture.lines().back();
        // Both keys must go together: a record left behind would be voided again at the next
        // start, and a stake left behind could be taken for a later spin's.
        EXPECT_FALSE(store.hasKey(SettingsKeys::SpinInFlight));
        EXPECT_FALSE(store.hasKey(SettingsKeys::SpinInFlightStake));
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), c.balanceAfter);
        EXPECT_EQ(totalSpins(), spinsBefore) << "a void spin earns no points";

        const CreditMeters m = journal().meters();
        // The meters have to agree in the last case too, where the bet was not returned and so
        // still counts as a bet.
        EXPECT_TRUE(m.balances()) << describe(m);
        EXPECT_EQ(m.spinsStarted, m.spinsSettled);
        const std::vector<SpinRecord> recalled = journal().recall();
        ASSERT_EQ(recalled.size(), 1u);
        EXPECT_EQ(recalled[0].reason, SettleReason::Void);
        EXPECT_EQ(recalled[0].id, spin.id);
        EXPECT_NE(journal().formatRecall().find("void"), std::string::npos);

        capture.clear();
        EXPECT_FALSE(journal().settlePending().settled());
        EXPECT_TRUE(capture.lines().empty()) << "said once";
    }
}

// Refuses one key of a movement that writes several. Whichever key it is, the whole movement must
// be undone, so a player never loses a bet without a record or gets a pay without its meter.
TEST_F(JournalTest, AStoreThatRefusesAWriteLeavesBalanceAndMetersUnchanged) {
    enum class Movement { Begin, Settle, Prize };
    // Each case starts a fresh store, so its spin is the first.
    const std::string firstSpinsRecallSlot = SettingsKeys::spinRecallSlot(1);
    struct Case {
        const char* name;
        Movement movement;
        const char* refusedKey;
    };
    // The rows borrow their key text, so the recall slot's name is kept in a local string that
    // lives through the loop. Refusing keys from different parts of a movement shows that no part
    // is written on its own.
    const Case cases[] = {
        {"bet: balance refused", Movement::Begin, SettingsKeys::CreditString},
        {"bet: bets meter refused", Movement::Begin, SettingsKeys::MeterBets},
        {"bet: record refused", Movement::Begin, SettingsKeys::SpinInFlight},
        {"pay: pays meter refused", Movement::Settle, SettingsKeys::MeterPays},
        {"pay: spin count refused", Movement::Settle, SettingsKeys::TotalSpins},
        {"pay: recall refused", Movement::Settle, firstSpinsRecallSlot.c_str()},
        {"pay: clearing the record refused", Movement::Settle, SettingsKeys::SpinInFlight},
        {"pay: level credits refused", Movement::Settle, SettingsKeys::MeterLevelCredits},
        {"prize: gift meter refused", Movement::Prize, SettingsKeys::MeterGiftBox},
        {"prize: balance refused", Movement::Prize, SettingsKeys::CreditString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::StoreIsolation fresh;
        setTotalSpins(4);  // the pay reaches level 2 and its 200 credits
        (void)journal().meters();
        SpinRecord spin;
        // The spin to be settled must begin before the fault is set, since beginning it writes
        // some of the same keys.
        if (c.movement == Movement::Settle) spin = begin(journal(), 10, false, "4_4_4", 50);
        int observed = 0;
        journal().setSettleObserver([&](const SpinRecord&) { ++observed; });
        journal().setPrizeObserver([&](const PrizeRecord&) { ++observed; });
        // Taken after that spin has begun, so in the settle cases the unchanged state includes its
        // taken bet and its record in flight.
        auto before = snapshot();
        {
            // The inner block limits the refusal: when it closes, the store takes writes again,
            // and the later settle depends on that.
            StoreFault fault(fresh.path(), {c.refusedKey});
            ASSERT_TRUE(fault.installed());
            engine::LogCapture capture;
            switch (c.movement) {
                case Movement::Begin:
                    EXPECT_FALSE(journal().beginSpin("Delux", 10, false, "4_4_4", "4_4_4", 50).ok());
                    break;
                case Movement::Settle:
                    EXPECT_EQ(journal().settleSpin(spin.id, 50).status, SettleStatus::StoreFailed);
                    break;
                case Movement::Prize:
                    EXPECT_FALSE(journal().creditPrize(PrizeKind::GiftBox, 500).ok());
                    break;
            }
            // One line for the whole failure, however many keys the movement would have written.
            EXPECT_EQ(capture.lines().size(), 1u);
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(observed, 0) << "nothing committed, nothing observed";
        }
        EXPECT_TRUE(journal().metersBalance());
        if (c.movement == Movement::Settle) {
            // Still in flight: paid once the store takes writes again.
            SettleResult later = journal().settlePending();
            ASSERT_TRUE(later.settled());
            // The pay of 50 and the 200 credits for the fifth spin arrive together, giving 1240.
            // The failed attempt must not have used up the level, or the 200 would be missing.
            EXPECT_EQ(UserData::getInstance()->getMyCredit(), 990 + 50 + 200);
            EXPECT_TRUE(journal().metersBalance());
        }
    }
}

TEST_F(JournalTest, TheRecallTableShowsSpinsMetersAndTheSpinInFlight) {
    clock_.setSeconds(1'700'000'000);  // 2023-11-14 22:13:20 UTC
    SpinRecord won = begin(journal(), 25, false, "4_4_4", 125);
    ASSERT_TRUE(journal().settleSpin(won.id, 125).settled());
    ASSERT_TRUE(journal().creditPrize(PrizeKind::GiftBox, 3000).ok());
    SpinRecord open = begin(journal(), 50, true, "2_3_2", 400);
    // This spin is left open on purpose, so the table has one to show. It is free, so its bet of
    // 50 leaves the balance at 4100.
    ASSERT_GT(open.id, 0);

    std::string table = journal().formatRecall();
    EXPECT_NE(table.find("2023-11-14 22:13:20"), std::string::npos) << table;
    EXPECT_NE(table.find("Delux"), std::string::npos) << table;
    // 1000 - 25 + 125 = 1100, and the gift of 3000 then gives the 4,100 looked for below. The
    // table groups thousands with commas.
    EXPECT_NE(table.find("1,100"), std::string::npos) << "balance after the won spin\n" << table;
    EXPECT_NE(table.find("Meters balance: yes"), std::string::npos) << table;
    EXPECT_NE(table.find("Spin in flight: 2"), std::string::npos) << table;
    EXPECT_NE(table.find("pays 400"), std::string::npos) << table;
    EXPECT_NE(table.find("4,100"), std::string::npos) << "balance with the gift\n" << table;

    // Credits moved behind the journal's back show.
    UserData::getInstance()->updateMyCredit(99999);
    // The direct write changed the balance and none of the meters, which is how credits from
    // outside the journal are noticed.
    EXPECT_FALSE(journal().metersBalance());
    table = journal().formatRecall();
    EXPECT_NE(table.find("Meters balance: NO"), std::string::npos) << table;
    // The meters still add up to 4100, so the table must report 99999 - 4100 = 95899.
    EXPECT_NE(table.find("95,899"), std::string::npos) << "the difference\n" << table;
}

}  // namespace
}  // namespace journaltest
