// The slot screen moves every credit through the journal: the meters balance after each kind of
// spin and prize, a level's credits are paid once, and a spin the player leaves mid-way is paid at
// once with the pay of the line it would have shown, exactly as if it had finished.

#include "GiftBox/GiftBoxUI.h"
#include "JournalFixture.h"
#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "ReelStrips.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"

using namespace engine;

namespace journaltest {
namespace {

// Looks through the screen's direct children alone, so a node nested deeper is not found. The
// first child that is a T, or derives from it, wins. The pointer owns nothing and goes stale once
// the child is removed; nullptr means no such overlay is up.
template <typename T>
T* overlayOf(CustomSlotsUI* screen) {
    for (const auto& child : screen->getChildren()) {
        if (auto* typed = dynamic_cast<T*>(child.get())) return typed;
    }
    return nullptr;
}

// Compares three views of the same credits: the meters must add up among themselves, and the
// screen's own copy must equal the balance they report. The checks are EXPECTs, so a mismatch is
// reported under `when` and the test goes on.
void expectScreenFollowsTheStore(CustomSlotsUI* screen, const char* when) {
    SCOPED_TRACE(when);
    const CreditMeters m = SpinJournal::getInstance()->meters();
    EXPECT_TRUE(m.balances()) << describe(m);
    EXPECT_EQ(screen->getCurrentCredits(), m.balance) << "the screen's copy follows the store";
}

// Follows each spin through two moments: the start, when the bet is taken and the result recorded,
// and the settlement, when the pay is credited. For the nudged win that is 1000 - 10 = 990 at the
// start and 990 + 80 = 1070 at the end.
TEST_F(JournalScreenTest, TheMetersBalanceAfterEveryKindOfSpin) {
    struct Case {
        const char* name;
        bool win;
        // The stops as drawn, before any nudge: {2, 3, 2} is stored as drawn but shown and paid as
        // 2_2_2.
        std::vector<int> drawn;
        const char* shown;  // the line paid, after the nudges
        int pay;            // at bet 10
        // Free spins left once the paid spin has settled; it also sets how many more spins the
        // case plays.
        int freeSpinsAfter;
    };
    const Case cases[] = {
        {"loss", false, {13, 5, 13}, "13_5_13", 0, 0},
        {"win", true, {4, 4, 4}, "4_4_4", 50, 0},
        {"win after a nudge", true, {2, 3, 2}, "2_2_2", 80, 0},
        {"loss that awards free spins", false, {14, 13, 13}, "14_13_13", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        CustomSlotsUI* screen = openFixture(journalMachine());
        ASSERT_NE(screen, nullptr);
        // The result has to be scripted before the spin starts, because the record made at the
        // start already holds the line and its pay.
        scriptSpin(c.win, c.drawn);
        screen->spinSelector(nullptr);
        ASSERT_TRUE(screen->isSpinRunning());
        std::optional<SpinRecord> open = journal().spinInFlight();
        // An ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(open);
        EXPECT_EQ(open->shownResult, c.shown) << "recorded before the reels move";
        EXPECT_EQ(open->pay, c.pay);
        // The pay is known and recorded by now, but not credited: even a winning case stands at
        // 990 here.
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), 990);
        expectScreenFollowsTheStore(screen, "bet taken");

        finishSpin();
        EXPECT_FALSE(journal().spinInFlight());
        // Zero is the screen's value for no spin in flight, so the screen and the journal must
        // both have let go of the spin.
        EXPECT_EQ(screen->getSpinInFlightId(), 0);
        const std::vector<SpinRecord> recalled = journal().recall();
        ASSERT_EQ(recalled.size(), 1u);
        EXPECT_EQ(recalled[0].shownResult, c.shown);
        // The record keeps the drawn line beside the shown one, so a nudge stays traceable: 2_3_2
        // drawn, 2_2_2 shown.
        EXPECT_EQ(recalled[0].drawnResult, ReelStrips::formatResult(c.drawn[0], c.drawn[1], c.drawn[2]));
        EXPECT_EQ(recalled[0].pay, c.pay);
        EXPECT_EQ(recalled[0].reason, SettleReason::SpinEnd);
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), 990 + c.pay);
        EXPECT_EQ(totalSpins(), 1);
        EXPECT_EQ(SlotsDataManager::sharedManager()->getFreeSpinCount(), c.freeSpinsAfter);
        expectScreenFollowsTheStore(screen, "settled");

        // Free spins then play themselves and take no bet.
        for (int spin = 0; spin < c.freeSpinsAfter; ++spin) {
            // The first free spin wins 50 and the others lose. Each is scripted before the wait,
            // because the screen starts it without a press.
            scriptSpin(spin == 0, spin == 0 ? std::vector<int>{4, 4, 4} : std::vector<int>{13, 5, 13});
            waitForSpin();
            ASSERT_TRUE(journal().spinInFlight());
            EXPECT_TRUE(journal().spinInFlight()->freeSpin);
            finishSpin();
            expectScreenFollowsTheStore(screen, "free spin");
        }
        const CreditMeters m = journal().meters();
        // Still the one paid bet: after three free spins the meter reads 10, not 40.
        EXPECT_EQ(m.bets, 10);
        EXPECT_EQ(m.spinsSettled, 1 + c.freeSpinsAfter);
        EXPECT_EQ(totalSpins(), 1 + c.freeSpinsAfter);
        // With free spins, the paid loss adds 0 and the first free spin 50; without them, the
        // case's own pay is the whole sum.
        EXPECT_EQ(m.pays, c.pay + (c.freeSpinsAfter > 0 ? 50 : 0));
    }
}

// A refused start must leave the run as it was, both its count and its special flag. The cases
// with one spin left matter most, because using that spin would end the run.
TEST_F(JournalScreenTest, AFreeSpinTheStoreRefusesIsGivenBackAndPlayedLater) {
    // The last free spin of a normal and of a special run, and one with more to come.
    struct Case {
        const char* name;
        int freeSpins;
        bool special;
    };
    const Case cases[] = {{"last normal", 1, false}, {"last special", 1, true}, {"more to come", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        CustomSlotsUI* screen = openFixture(journalMachine());
        ASSERT_NE(screen, nullptr);
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rules->addFreeSpins(c.freeSpins, c.special);
        {
            // The fault refuses writes of this one key, which is enough to make the start of a
            // spin fail. It lasts until the end of the block, so the retry below meets a working
            // store.
            StoreFault fault(store_->path(), {SettingsKeys::SpinsStarted});
            ASSERT_TRUE(fault.installed());
            engine::LogCapture capture;
            // Called directly so that the attempt falls inside the fault's lifetime, without
            // waiting for the screen to start the free spin.
            screen->processSpin(0);
            EXPECT_FALSE(screen->isSpinRunning());
            EXPECT_FALSE(journal().spinInFlight());
            EXPECT_EQ(rules->getFreeSpinCount(), c.freeSpins);
            EXPECT_EQ(rules->isSpecialFreeSpin(), c.special);
        }
        // The screen tries again by itself once the store takes writes, and the free spin is used then.
        scriptSpin(false, {13, 5, 13});
        waitForSpin();
        ASSERT_TRUE(journal().spinInFlight());
        EXPECT_TRUE(journal().spinInFlight()->freeSpin);
        // The count drops once for two attempts: 3 becomes 2, and 1 becomes 0.
        EXPECT_EQ(rules->getFreeSpinCount(), c.freeSpins - 1);
        finishSpin();
        // The refused attempt left no settled spin behind.
        EXPECT_EQ(journal().meters().spinsSettled, 1);
        // A losing free spin takes no bet and pays nothing, so the opening 1000 is untouched.
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1000);
        // Empties the run in the shared manager, so that no further free spin starts by itself:
        // after "more to come" two are left, and -2 is added.
        rules->addFreeSpins(-rules->getFreeSpinCount(), false);
        expectScreenFollowsTheStore(screen, "after the free spin");
    }
}

// All prizes go to one screen on one store, so the meters grow from case to case. A gift box pays
// its amount as it is, while the multipliers are taken times the bet of 10: 4 gives 40.
TEST_F(JournalScreenTest, PrizesAreCreditedWithTheirMetersAndNeverOverwritten) {
    CustomSlotsUI* screen = openFixture(journalMachine(), {10, 20});
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* name;
        // Captures the local `screen` by reference, so it can be called only while this test body
        // runs.
        std::function<void()> report;
        int credited;
        // Tells which of the two meters the prize belongs to; the other one must not move.
        bool giftBox;
    };
    const Case cases[] = {
        {"gift box, whatever the bet", [&] { screen->giftboxReward(3000); }, 3000, true},
        {"match-three multiplier at the bet", [&] { screen->giveMatch3Reward(4); }, 40, false},
        {"random box multiplier at the bet", [&] { screen->giveRandomBoxReward(3); }, 30, false},
        {"wheel credit at the bet", [&] { screen->giveWheelReward(5, "credit"); }, 50, false},
        {"wheel prize of another kind", [&] { screen->giveWheelReward(5, "jackpot"); }, 0, false},
    };
    // Running totals to hold against the meters: gifts stay at 3000 after the first case, and
    // bonus goes 40, 70, 120, 120.
    double gifts = 0, bonus = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = UserData::getInstance()->getMyCredit();
        const int shownBefore = screen->getLastWin();
        c.report();
        (c.giftBox ? gifts : bonus) += c.credited;
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), before + c.credited);
        // A prize that credits nothing leaves the last win alone: after the wheel's 50, the
        // "jackpot" case still shows 50.
        EXPECT_EQ(screen->getLastWin(), c.credited > 0 ? c.credited : shownBefore);
        const CreditMeters m = journal().meters();
        EXPECT_EQ(m.giftBox, gifts);
        EXPECT_EQ(m.bonusPrizes, bonus);
        expectScreenFollowsTheStore(screen, c.name);
    }

    // Credits that reach the store while the screen shows (another screen's prize) are not lost to
    // the screen's own copy at the next spin.
    ASSERT_TRUE(journal().creditPrize(PrizeKind::RandomBox, 700).ok());
    // Read after the 700 arrived. If the next spin wrote back a balance worked out from an older
    // copy, those 700 would be missing from the sum below.
    const double before = UserData::getInstance()->getMyCredit();
    scriptSpin(true, {4, 4, 4});
    screen->spinSelector(nullptr);
    finishSpin();
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), before - 10 + 50);
    expectScreenFollowsTheStore(screen, "spin after a prize behind the screen");
}

TEST_F(JournalScreenTest, TheGiftBoxPrizeGoesThroughTheJournal) {
    // Without a stored time the gift box is due, so it comes up by itself while the screen runs
    // its first steps. The key has to go before the screen opens.
    SettingsStore::getInstance().deleteValueForKey(SettingsKeys::GiftBoxLastShownTime);
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    driver_.step(60);
    GiftBoxUI* gift = overlayOf<GiftBoxUI>(screen);
    ASSERT_NE(gift, nullptr);
    int prizes = 0;
    // The observer counts its calls as well as checking them, because its inner checks would pass
    // unnoticed if it never ran. The balance it sees already contains the prize: 1000 + 1234 =
    // 2234.
    journal().setPrizeObserver([&](const PrizeRecord& prize) {
        ++prizes;
        EXPECT_EQ(prize.kind, PrizeKind::GiftBox);
        EXPECT_EQ(prize.amount, 1234);
        EXPECT_EQ(prize.balanceAfter, 2234);
    });
    // Queued once the popup is up and before the tap, which is when the amount is drawn.
    random_->queueArc4random(234);  // level 1: 1000 + 234
    ASSERT_TRUE(driver_.tapNode(driver_.findByName("collectButton", gift)));
    EXPECT_EQ(prizes, 1);
    EXPECT_EQ(journal().meters().giftBox, 1234);
    expectScreenFollowsTheStore(screen, "gift collected");
}

// The level's credits travel in the spin's own settlement, and the popup merely shows them.
// Closing it must therefore move no credits.
TEST_F(JournalScreenTest, ALevelsCreditsArePaidWithTheSpinAndShownOnce) {
    setTotalSpins(4);  // the shipped levels: level 2 at 5 spins pays 200
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(true, {4, 4, 4});
    screen->spinSelector(nullptr);
    finishSpin();
    LevelUnlockPopupUI* popup = overlayOf<LevelUnlockPopupUI>(screen);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(driver_.findMember<Label>("m_creditsLabel", popup)->getString(), "200");
    EXPECT_EQ(screen->getLastWin(), 250) << "the level's credits join the win shown";
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1000 - 10 + 50 + 200);
    CreditMeters m = journal().meters();
    // The two sums go to separate meters: 200 for the level and 50 for the line, though the screen
    // shows them as one win of 250.
    EXPECT_EQ(m.levelCredits, 200);
    EXPECT_EQ(m.pays, 50);
    ASSERT_EQ(journal().recall().size(), 1u);
    // The level's credits are kept in the record of the spin that reached the level, not in a
    // record of their own.
    EXPECT_EQ(journal().recall()[0].levelCredit, 200);
    expectScreenFollowsTheStore(screen, "level reached");

    // The steps after the tap give the popup time to act on it, so a second payment on closing
    // would show in the balance below.
    driver_.tapNode(driver_.findByTag(LevelUnlockPopupUI::kTagClose, popup));
    driver_.step(2);
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1240) << "not credited a second time";
    EXPECT_EQ(journal().meters().levelCredits, 200);
}

// The fifth spin reaches the level and also awards three free spins. The 200 are paid when that
// spin settles, giving 1190, while the popup waits until the free spins are over.
TEST_F(JournalScreenTest, ALevelReachedDuringFreeSpinsIsPaidAtOnceAndAnnouncedLater) {
    setTotalSpins(4);
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {14, 13, 13});
    screen->spinSelector(nullptr);
    finishSpin();
    EXPECT_TRUE(screen->isLevelUpPending());
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 990 + 200) << "paid when the spin is";
    // Three losses without a bet, so the balance must still be 1190 when the popup appears.
    for (int spin = 0; spin < 3; ++spin) {
        scriptSpin(false, {13, 5, 13});
        waitForSpin();
        finishSpin();
    }
    ASSERT_NE(overlayOf<LevelUnlockPopupUI>(screen), nullptr);
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1190);
    EXPECT_EQ(journal().meters().levelCredits, 200);
    expectScreenFollowsTheStore(screen, "after the free spins");
}

// How the player leaves while the spin is in flight.
enum class Leave { BackWhileReelsTurn, BackWhileNudging, LobbyButtonDuringAFreeSpin };

// What one run of play() leaves behind, so that a spin left mid-way and the same spin finished can
// be compared. If the screen does not open, the defaults stay.
struct Outcome {
    double balance = 0;
    double spins = 0;
    CreditMeters meters;
    SpinRecord last;
};

class LeavingMidSpinTest : public JournalScreenTest {
protected:
    // Plays the spin on a fresh store; leaves the screen mid-way unless `leave` is empty.
    Outcome play(const std::vector<int>& drawn, bool win, std::optional<Leave> leave) {
        freshStore();
        Outcome outcome;
        CustomSlotsUI* screen = openFixture(journalMachine());
        // Returns the defaults instead of using an ASSERT, which needs a function returning void.
        if (!screen) return outcome;
        // An empty `leave` compares unequal to a value, so a spin that is let finish takes the
        // plain path.
        const bool throughFreeSpin = leave == Leave::LobbyButtonDuringAFreeSpin;
        if (throughFreeSpin) {
            // A paid spin that awards free spins; the options popup opens in the pause before the
            // first free spin, which then starts under it.
            scriptSpin(false, {14, 13, 13});
            screen->spinSelector(nullptr);
            finishSpin();
            screen->optionSelector(nullptr);
            EXPECT_NE(overlayOf<PopupUI>(screen), nullptr);
        }
        // Scripted after the awarding spin has finished, so that the result goes to the spin under
        // test.
        scriptSpin(win, drawn);
        if (throughFreeSpin) {
            waitForSpin();
        } else {
            screen->spinSelector(nullptr);
        }
        EXPECT_TRUE(journal().spinInFlight());

        if (!leave) {
            finishSpin();
        } else {
            // One in the free spin case, where a paid spin came first, and zero otherwise; leaving
            // must add exactly one to it.
            const double settledBefore = journal().meters().spinsSettled;
            switch (*leave) {
                case Leave::BackWhileReelsTurn:
                    driver_.step(30);
                    EXPECT_TRUE(screen->isSpinRunning());
                    driver_.pressBack();
                    break;
                // The loop also ends when the screen is no longer busy, so a spin that never
                // nudges fails the check below instead of hanging the test.
                case Leave::BackWhileNudging:
                    while (!screen->isNudging() && screen->isBusy()) driver_.step();
                    EXPECT_TRUE(screen->isNudging());
                    driver_.pressBack();
                    break;
                case Leave::LobbyButtonDuringAFreeSpin: {
                    driver_.step(30);
                    EXPECT_TRUE(screen->isSpinRunning());
                    // The popup was opened before the free spin began and must still be up, since
                    // its lobby button is the way out here.
                    PopupUI* popup = overlayOf<PopupUI>(screen);
                    EXPECT_NE(popup, nullptr);
                    if (popup) driver_.tapNode(driver_.findByTag(PopupUI::kTagLobby, popup));
                    break;
                }
            }
            // Paid at once, before the fade has even begun.
            EXPECT_FALSE(journal().spinInFlight());
            EXPECT_EQ(journal().meters().spinsSettled, settledBefore + 1);
            EXPECT_TRUE(screen->isLeaving());
            EXPECT_FALSE(screen->isBusy()) << "the spin cycle stopped";
            // Taken right after leaving and compared again two seconds later, to catch a second
            // payment by an action that was still pending.
            const double paid = UserData::getInstance()->getMyCredit();
            // Nothing pays later while the screen fades out and the lobby comes.
            driver_.advance(2.0);
            EXPECT_EQ(UserData::getInstance()->getMyCredit(), paid);
            EXPECT_EQ(driver_.findByMember("m_slotsBG"), nullptr) << "the lobby replaced the screen";
            // The lobby has taken the screen's place, so the fixture must not go on using its
            // pointer.
            screen_ = nullptr;
        }
        outcome.balance = UserData::getInstance()->getMyCredit();
        outcome.spins = totalSpins();
        outcome.meters = journal().meters();
        std::vector<SpinRecord> recalled = journal().recall();
        // The records come oldest first, so the last one is the spin under test even when a paid
        // spin went before it.
        if (!recalled.empty()) outcome.last = recalled.back();
        return outcome;
    }
};

// Plays each case twice on fresh stores, once left and once finished, and compares the results.
// For a nudged free spin both end at 1000 - 10 + 80 = 1070: the paid loss takes the bet and the
// free spin adds its pay.
TEST_F(LeavingMidSpinTest, TheSpinIsPaidOnceAsIfItHadFinished) {
    struct Case {
        const char* name;
        bool win;
        std::vector<int> drawn;
        Leave leave;
        int pay;  // of the line the screen would show, at bet 10
    };
    const Case cases[] = {
        {"Back while a win turns", true, {4, 4, 4}, Leave::BackWhileReelsTurn, 50},
        {"Back while a nudged win turns", true, {2, 3, 2}, Leave::BackWhileReelsTurn, 80},
        {"Back while a loss turns", false, {13, 5, 13}, Leave::BackWhileReelsTurn, 0},
        {"Back during the nudge of a win", true, {2, 3, 2}, Leave::BackWhileNudging, 80},
        {"Back during the nudges of a loss", false, {13, 5, 13}, Leave::BackWhileNudging, 0},
        {"lobby button during a winning free spin", true, {4, 4, 4}, Leave::LobbyButtonDuringAFreeSpin, 50},
        {"lobby button during a nudged free spin", true, {2, 3, 2}, Leave::LobbyButtonDuringAFreeSpin, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome left = play(c.drawn, c.win, c.leave);
        Outcome finished;
        // play() without a way of leaving would press for a paid spin, so the finished free spin
        // is built by hand here.
        if (c.leave == Leave::LobbyButtonDuringAFreeSpin) {
            // The same free spin let finish: the paid spin before it, then the free one.
            freshStore();
            CustomSlotsUI* screen = openFixture(journalMachine());
            ASSERT_NE(screen, nullptr);
            scriptSpin(false, {14, 13, 13});
            screen->spinSelector(nullptr);
            finishSpin();
            scriptSpin(c.win, c.drawn);
            waitForSpin();
            finishSpin();
            finished.balance = UserData::getInstance()->getMyCredit();
            finished.spins = totalSpins();
            finished.meters = journal().meters();
            ASSERT_EQ(journal().recall().size(), 2u);
            finished.last = journal().recall().back();
        } else {
            finished = play(c.drawn, c.win, std::nullopt);
        }
        EXPECT_EQ(left.balance, finished.balance);
        EXPECT_EQ(left.spins, finished.spins);
        EXPECT_EQ(left.last.pay, c.pay);
        EXPECT_EQ(finished.last.pay, c.pay);
        EXPECT_EQ(left.last.shownResult, finished.last.shownResult);
        // The reason tells a spin that was left from one that finished; the money and the shown
        // line must agree.
        EXPECT_EQ(left.last.reason, SettleReason::LeftScreen);
        EXPECT_EQ(finished.last.reason, SettleReason::SpinEnd);
        EXPECT_EQ(left.meters.pays, finished.meters.pays);
        EXPECT_EQ(left.meters.bets, finished.meters.bets);
        EXPECT_TRUE(left.meters.balances()) << describe(left.meters);
        // No spin stays open after leaving: each one started has been settled.
        EXPECT_EQ(left.meters.spinsStarted, left.meters.spinsSettled);
    }
}

// Shows that the payment does not hang on the Back key or the lobby button: replacing the scene is
// enough.
TEST_F(JournalScreenTest, AnyOtherSceneChangeStillPaysTheSpinAtOnce) {
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(true, {4, 4, 4});
    screen->spinSelector(nullptr);
    driver_.step(20);
    ASSERT_TRUE(screen->isSpinRunning());
    // Another scene replaces this one, with no Back key and no lobby button.
    RefPtr<CustomSlotsUI> keep(screen);
    driver_.runScene(Scene::create());
    driver_.step(2);
    EXPECT_FALSE(screen->isRunning());
    EXPECT_FALSE(journal().spinInFlight());
    // The bet and the full pay of the line not yet shown: 1000 - 10 + 50.
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), 1040);
    ASSERT_EQ(journal().recall().size(), 1u);
    EXPECT_EQ(journal().recall().back().reason, SettleReason::LeftScreen);
    // Cleared before `keep` goes out of scope, so that the fixture is not left with a pointer to a
    // screen that may be gone.
    screen_ = nullptr;
}

}  // namespace
}  // namespace journaltest
