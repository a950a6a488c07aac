// The gift box laid over a real slot screen, which takes the prize as its delegate: the amount is
// credited unchanged whatever the bet, at the press, and shows in the win display.

#include "GiftBoxFixture.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "engine/scene/Label.h"

namespace giftboxtest {
namespace {

class SlotScreenGiftTest : public GiftBoxTest {
protected:
    CustomSlotsUI* openSlotScreen(int bet) { return slotScreen_.open(driver_, bet); }

    // With the gift box far off, the slot screen's own check opens no second one.
    testsupport::SlotScreenAtBet slotScreen_;
};

TEST_F(SlotScreenGiftTest, AGiftOf3000Credits3000WhateverTheBet) {
    setLevel(10);
    for (int bet : {1, 25, 500}) {
        SCOPED_TRACE(testing::Message() << "bet " << bet);
        UserData::getInstance()->updateMyCredit(1000);
        CustomSlotsUI* slots = openSlotScreen(bet);
        ASSERT_NE(slots, nullptr);
        ASSERT_EQ(slots->getCurrentBet(), bet);

        GiftBoxUI* gift = GiftBoxUI::createGiftBoxUI();
        ASSERT_NE(gift, nullptr);
        gift->setDelegate(slots);
        slots->addChild(gift, kPopupZOrder);
        driver_.step();
        random_->queue(0);  // the bottom of the level-10 band: 3000
        ASSERT_TRUE(driver_.tapNode(driver_.findByName("collectButton", gift)));

        // Credited at the press, before the result is closed.
        EXPECT_EQ(gift->getParent(), slots);
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 4000);
        EXPECT_DOUBLE_EQ(slots->getCurrentCredits(), 4000);
        EXPECT_EQ(slots->getLastWin(), 3000);
        auto* paid = driver_.findMember<engine::Label>("m_winnerPaid", slots);
        ASSERT_NE(paid, nullptr);
        EXPECT_EQ(paid->getString(), "3,000");

        driver_.tapNode(driver_.findByMember("m_giftResultAlertSprite", gift));
        EXPECT_FALSE(slots->isBusy());
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 4000) << "closing credits nothing more";
    }
}

}  // namespace
}  // namespace giftboxtest
