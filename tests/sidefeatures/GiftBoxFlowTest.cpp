// The gift box as the slot screen offers it: 1.0 s after the screen is entered, at most once every
// three hours, its prize credited to the balance and shown, closed by a touch on its result.

#include "GiftBox/GiftBoxUI.h"
#include "SettingsKeys.h"
#include "SideFeaturesFixture.h"
#include "UserData.h"
#include "engine/base/SettingsStore.h"

namespace sidefeatures {
namespace {

TEST_F(SideFeaturesTest, TheGiftBoxComesOneSecondAfterEntryAndPaysItsPrize) {
    // Never offered before.
    engine::SettingsStore::getInstance().deleteValueForKey(SettingsKeys::GiftBoxLastShownTime);
    UserData* player = UserData::getInstance();
    player->updateMyCredit(1000);
    ASSERT_NE(openSlotScreen(), nullptr);
    driver_.step(59);
    EXPECT_EQ(overlay<GiftBoxUI>(), nullptr);
    driver_.step();
    GiftBoxUI* gift = overlay<GiftBoxUI>();
    ASSERT_NE(gift, nullptr);
    EXPECT_EQ(gift->getDelegate(), screen_);
    EXPECT_EQ(static_cast<int64_t>(player->getGiftBoxLastShownTime()), now());

    random_->queueArc4random(234);  // level 1: 1000 + 234
    ASSERT_TRUE(driver_.tapNode(driver_.findByName("collectButton", gift)));
    EXPECT_DOUBLE_EQ(player->getMyCredit(), 2234);
    EXPECT_DOUBLE_EQ(screen_->getCurrentCredits(), 2234);
    EXPECT_EQ(winShown(), "1,234");
    ASSERT_TRUE(gift->isResultShown());
    engine::RefPtr<GiftBoxUI> keep(gift);
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_giftResultAlertSprite", gift)));
    EXPECT_EQ(gift->getParent(), nullptr);
    EXPECT_EQ(overlayCount(), 0);
    EXPECT_DOUBLE_EQ(player->getMyCredit(), 2234);
    driver_.advance(10.0);
    EXPECT_EQ(overlayCount(), 0) << "checked once per entry";
}

TEST_F(SideFeaturesTest, TheGiftBoxIsOfferedAtMostOnceEveryThreeHours) {
    const int64_t offered = static_cast<int64_t>(UserData::getInstance()->getGiftBoxLastShownTime());
    struct Case {
        int64_t enteredAfter;  // seconds from the last offer to the entry
        bool offered;
    };
    // The check comes a second after the entry; the gift is due once more than three hours
    // (10800 s) have passed.
    const Case cases[] = {{0, false}, {3600, false}, {10790, false}, {10805, true}, {86400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enteredAfter << " s after the last offer");
        setClock(offered);
        UserData::getInstance()->updateGiftBoxLastShownTime();
        setClock(offered + c.enteredAfter);
        ASSERT_NE(openSlotScreen(), nullptr);
        driver_.advance(2.0);
        EXPECT_EQ(overlay<GiftBoxUI>() != nullptr, c.offered);
        // An offer is recorded; a refusal leaves the time as it was.
        EXPECT_EQ(static_cast<int64_t>(UserData::getInstance()->getGiftBoxLastShownTime()),
                  c.offered ? offered + c.enteredAfter + 1 : offered);
    }
}

}  // namespace
}  // namespace sidefeatures
