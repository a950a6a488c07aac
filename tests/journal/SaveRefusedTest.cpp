// A store that refuses writes, as a full disk does, on the slot screen: the player is told at once
// and spins pause, nothing shown is more than was credited, and play resumes once writes succeed.

#include <functional>

#include "GiftBox/GiftBoxUI.h"
#include "JournalFixture.h"
#include "SettingsKeys.h"
#include "UI/CountLabel.h"
#include "UserData.h"
#include "engine/base/Log.h"

namespace {

using journaltest::describe;
using journaltest::journalMachine;
using journaltest::JournalScreenTest;
using journaltest::StoreFault;

TEST_F(JournalScreenTest, ARefusedSaveIsShownAtOnceSpinsPauseAndPlayResumesOnceWritesSucceed) {
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    const CreditMeters before = journal().meters();
    {
        StoreFault fault(store_->path(), journaltest::journalKeys());
        ASSERT_TRUE(fault.installed());
        engine::LogCapture quiet;
        for (int press = 0; press < 2; ++press) {
            screen->spinSelector(nullptr);
            driver_.step();
            ASSERT_NE(screen->getSaveRefusedLabel(), nullptr);
            EXPECT_EQ(screen->getSaveRefusedLabel()->getString(), "Could not save \u2014 spins are paused");
            EXPECT_FALSE(screen->isSpinRunning());
            EXPECT_EQ(screen->getCurrentCredits(), before.balance);
        }
        // The gift box under the refused write: no prize on screen that was not credited.
        GiftBoxUI* gift = GiftBoxUI::createGiftBoxUI();
        ASSERT_NE(gift, nullptr);
        gift->setDelegate(screen);
        screen->addChild(gift, kPopupZOrder);
        driver_.step();
        gift->giftBoxSelector(nullptr);
        EXPECT_FALSE(gift->isResultShown());
        EXPECT_EQ(screen->getLastWin(), 0);
        EXPECT_EQ(journal().meters().giftBox, before.giftBox);
        gift->removeFromParentAndCleanup(true);
    }
    EXPECT_EQ(describe(journal().meters()), describe(before));
    // The next press is tried again and, written, takes the notice away.
    scriptSpin(false, {13, 5, 13});
    screen->spinSelector(nullptr);
    EXPECT_TRUE(screen->isSpinRunning());
    EXPECT_EQ(screen->getSaveRefusedLabel(), nullptr);
    finishSpin();
    EXPECT_EQ(journal().meters().spinsSettled, before.spinsSettled + 1);
}

// Each moment the slot screen writes credits, refused once: the notice shows, neither the store nor
// the screen moves a credit, and the same write tried again once the store takes writes goes
// through and takes the notice away.
class RefusedWriteTest : public JournalScreenTest {
protected:
    GiftBoxUI* openGift() {
        GiftBoxUI* gift = GiftBoxUI::createGiftBoxUI();
        EXPECT_NE(gift, nullptr);
        if (!gift) return nullptr;
        gift->setDelegate(screen_);
        screen_->addChild(gift, kPopupZOrder);
        driver_.step();
        return gift;
    }
    void pressGift(GiftBoxUI* gift) {
        random_->queueArc4random(234);  // level 1: 1000 + 234
        if (gift) gift->giftBoxSelector(nullptr);
    }

    GiftBoxUI* gift_ = nullptr;
};

TEST_F(RefusedWriteTest, TheScreenShowsNoCreditTheStoreRefusedAndTheRetryStoresIt) {
    struct Moment {
        const char* name;
        std::vector<std::string> refused;
        std::function<void()> reach;  // up to the write, the store taking writes
        std::function<void()> write;  // refused the first time, then tried again
        std::function<void()> after;  // once the write tried again went through
        double stored;                // what the retry adds to the balance
    };
    const Moment moments[] = {
        {"the bet of a paid spin",
         {SettingsKeys::SpinsStarted},
         [] {},
         [this] {
             scriptSpin(true, {4, 4, 4});
             screen_->spinSelector(nullptr);
             driver_.step();
         },
         [this] { finishSpin(); },
         -10 + 50},
        {"the pay of a winning spin as its reels stop",
         {SettingsKeys::MeterPays},
         [this] {
             scriptSpin(true, {4, 4, 4});
             screen_->spinSelector(nullptr);
             EXPECT_TRUE(screen_->isSpinRunning());
         },
         [this] {
             if (screen_->isBusy()) {
                 finishSpin();
                 return;
             }
             // Tried again by the next press, which pays the spin still in flight first.
             scriptSpin(false, {13, 5, 13});
             screen_->spinSelector(nullptr);
         },
         [this] { finishSpin(); },
         50 - 10},
        {"the gift box's prize",
         {SettingsKeys::MeterGiftBox},
         [this] { gift_ = openGift(); },
         [this] { pressGift(gift_); },
         [this] {
             ASSERT_NE(gift_, nullptr);
             EXPECT_TRUE(gift_->isResultShown());
             gift_->removeFromParentAndCleanup(true);
         },
         1234},
        {"a match-three prize",
         {SettingsKeys::MeterBonusPrizes},
         [] {},
         [this] { screen_->giveMatch3Reward(4); },
         [] {},
         40},
        {"a random-box prize",
         {SettingsKeys::MeterBonusPrizes},
         [] {},
         [this] { screen_->giveRandomBoxReward(3); },
         [] {},
         30},
        {"a prize wheel's credits",
         {SettingsKeys::MeterBonusPrizes},
         [] {},
         [this] { screen_->giveWheelReward(5, "credit"); },
         [] {},
         50},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        freshStore();
        ASSERT_NE(openFixture(journalMachine()), nullptr);
        moment.reach();
        const CreditMeters before = journal().meters();
        const int winShown = screen_->getLastWin();
        {
            StoreFault fault(store_->path(), moment.refused);
            ASSERT_TRUE(fault.installed());
            engine::LogCapture quiet;
            moment.write();
            ASSERT_NE(screen_->getSaveRefusedLabel(), nullptr);
            EXPECT_EQ(screen_->getSaveRefusedLabel()->getString(), CustomSlotsUI::kSaveRefusedMessage);
            EXPECT_EQ(describe(journal().meters()), describe(before));
            EXPECT_EQ(screen_->getCurrentCredits(), before.balance);
            ASSERT_NE(screen_->getCreditCountLabel(), nullptr);
            EXPECT_EQ(screen_->getCreditCountLabel()->getTargetCount(), before.balance);
            EXPECT_EQ(screen_->getLastWin(), winShown) << "a win shown that was not paid";
            if (gift_) {
                EXPECT_FALSE(gift_->isResultShown());
            }
        }
        moment.write();
        EXPECT_EQ(screen_->getSaveRefusedLabel(), nullptr);
        moment.after();
        gift_ = nullptr;
        const CreditMeters now = journal().meters();
        EXPECT_TRUE(now.balances()) << describe(now);
        EXPECT_EQ(now.balance, before.balance + moment.stored);
        EXPECT_EQ(screen_->getCurrentCredits(), now.balance);
    }
}

}  // namespace
