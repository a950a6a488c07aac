// The double-earnings offer as the slot screen shows it, and the reward for a watched video: the
// offer needs a ready video, comes at most once in five minutes and only at a spin end that leads
// to nothing else; its video button asks the platform for a video; the reward adds ten minutes,
// the confirmation tells how many, and the spin button shows the doubled images until they end.

#include "AdsManager.h"
#include "DoubleEarning/DoubleEarningUI.h"
#include "DoubleEarningHandler.h"
#include "NativeBridge/NativeMessages.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SideFeaturesFixture.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/Label.h"

namespace sidefeatures {
namespace {

class DoubleEarningsFlowTest : public SideFeaturesTest {
protected:
    /// The platform side tells the game that a video can be shown.
    void videoReady() {
        engine::NativeBridge::getInstance().deliver(
            NativeMessages::VideoAdsStatusUpdate,
            engine::Variant(engine::VariantMap{{NativeParams::AdsAvailable, true}}));
        driver_.step();
    }
    void spinALoss() {
        scriptLoss();
        ASSERT_TRUE(playSpin());
        driver_.step(2);
    }
    bool visible(DoubleEarningUI* popup, const char* member) const {
        engine::Node* node = driver_.findByMember(member, popup);
        return node && node->isVisible();
    }
    std::string text(DoubleEarningUI* popup, const char* member) const {
        auto* label = driver_.findMember<engine::Label>(member, popup);
        return label ? label->getString() : "<missing>";
    }
    /// Presses a button of the popup and checks that the popup has gone.
    void press(DoubleEarningUI* popup, const char* button) {
        engine::RefPtr<DoubleEarningUI> keep(popup);
        ASSERT_TRUE(driver_.tapNode(driver_.findByName(button, popup))) << button;
        EXPECT_EQ(popup->getParent(), nullptr) << button;
    }
};

TEST_F(DoubleEarningsFlowTest, TheOfferNeedsAReadyVideoAndComesAtMostOnceInFiveMinutes) {
    DoubleEarningHandler* handler = DoubleEarningHandler::getInstance();
    ASSERT_NE(openSlotScreen(), nullptr);
    spinALoss();
    EXPECT_EQ(overlay<DoubleEarningUI>(), nullptr) << "no video ready";

    videoReady();
    ASSERT_TRUE(AdsManager::sharedManager()->videoAdsAvailable);
    spinALoss();
    DoubleEarningUI* offer = overlay<DoubleEarningUI>();
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(visible(offer, "m_popup"));
    EXPECT_FALSE(visible(offer, "m_New10Minutes"));
    EXPECT_FALSE(visible(offer, "m_10MinAdded"));
    const int64_t shown = static_cast<int64_t>(handler->getLastPopupShownTime());
    EXPECT_EQ(shown, now());
    press(offer, "offerCloseButton");

    // Within five minutes (the spin ends a few seconds after it starts): not again.
    setClock(shown + 290);
    spinALoss();
    EXPECT_EQ(overlay<DoubleEarningUI>(), nullptr);

    // Due again, but the 45th spin opens the bonus game instead.
    setClock(shown + 400);
    setTotalSpins(44);
    spinALoss();
    driver_.advance(0.5);
    EXPECT_EQ(overlay<DoubleEarningUI>(), nullptr);
    EXPECT_EQ(static_cast<int64_t>(handler->getLastPopupShownTime()), shown);
    RandomBoxUI* box = overlay<RandomBoxUI>();
    ASSERT_NE(box, nullptr);
    box->removeFromParent();

    // Nor during free spins; the end of the last one leads to nothing else.
    SlotsDataManager::sharedManager()->addFreeSpins(2, false);
    screen_->processSpin(0);
    const double counted = totalSpins();
    ASSERT_TRUE(runUntil([&] { return totalSpins() == counted + 1; }));
    driver_.step(2);
    EXPECT_EQ(overlay<DoubleEarningUI>(), nullptr) << "one free spin is left";
    ASSERT_TRUE(runUntil([&] { return totalSpins() == counted + 2; }, 600));
    driver_.step(2);
    offer = overlay<DoubleEarningUI>();
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(visible(offer, "m_popup"));
    EXPECT_GT(static_cast<int64_t>(handler->getLastPopupShownTime()), shown);

    // The offer's third button closes it too, asking for nothing.
    driver_.platform().clear();
    press(offer, "noThanksButton");
    EXPECT_EQ(driver_.platform().count(NativeMessages::ShowVideoAds), 0u);
}

TEST_F(DoubleEarningsFlowTest, AWatchedVideoGivesTenMinutesTheConfirmationAndTheDoubledSpinButton) {
    UserData* player = UserData::getInstance();
    // The platform side plays the video and reports it watched.
    driver_.platform().respondTo(NativeMessages::ShowVideoAds, [](const engine::Variant&) {
        engine::NativeBridge::getInstance().deliver(NativeMessages::GiveRewardForVideoAds);
    });
    ASSERT_NE(openSlotScreen(), nullptr);
    videoReady();
    spinALoss();
    DoubleEarningUI* offer = overlay<DoubleEarningUI>();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(spinButtonImage(), "spin.png");

    press(offer, "watchVideoButton");
    EXPECT_EQ(driver_.platform().count(NativeMessages::ShowVideoAds), 1u);
    ASSERT_TRUE(runUntil([&] { return overlay<DoubleEarningUI>() != nullptr; }, 5));
    EXPECT_EQ(player->getRemainingDoubleWinTime(), 600);
    DoubleEarningUI* confirmation = overlay<DoubleEarningUI>();
    ASSERT_NE(confirmation, offer);
    EXPECT_FALSE(visible(confirmation, "m_popup"));
    EXPECT_TRUE(visible(confirmation, "m_New10Minutes")) << "a new period: no time was left";
    EXPECT_FALSE(visible(confirmation, "m_10MinAdded"));
    EXPECT_EQ(spinButtonImage(), "spin2x.png");
    press(confirmation, "newPeriodOkButton");

    // A hundred seconds on, a second video: 500 s were left, 1100 s are now.
    driver_.advance(100.0);
    engine::NativeBridge::getInstance().deliver(NativeMessages::GiveRewardForVideoAds);
    driver_.step();
    EXPECT_EQ(player->getRemainingDoubleWinTime(), 1100);
    confirmation = overlay<DoubleEarningUI>();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_FALSE(visible(confirmation, "m_popup"));
    EXPECT_FALSE(visible(confirmation, "m_New10Minutes"));
    EXPECT_TRUE(visible(confirmation, "m_10MinAdded"));
    EXPECT_EQ(text(confirmation, "m_PreviousMinutesLabel"), "8");
    EXPECT_EQ(text(confirmation, "m_TotalMinutesLabel"), "18");
    press(confirmation, "minutesAddedOkButton");
    EXPECT_EQ(spinButtonImage(), "spin2x.png");

    // The images go back when the time ends.
    driver_.advance(1098.0);
    EXPECT_GT(player->getRemainingDoubleWinTime(), 0);
    EXPECT_EQ(spinButtonImage(), "spin2x.png");
    driver_.advance(3.0);
    EXPECT_EQ(player->getRemainingDoubleWinTime(), 0);
    EXPECT_EQ(spinButtonImage(), "spin.png");
}

}  // namespace
}  // namespace sidefeatures
