// A store that refuses writes, as a full disk does, on the slot screen: the player is told at once
// and spins pause, nothing shown is more than was credited, and play resumes once writes succeed.

#include "GiftBox/GiftBoxUI.h"
#include "JournalFixture.h"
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

}  // namespace
