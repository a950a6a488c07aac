// A prize of free spins from the real wheel: the wheel closes into the interstitial, the first free
// spin starts once the interstitial has closed, each next one 2.0 s after the previous spin has ended, none
// costs the bet, and the buttons of the screen wait until they are over.

#include "AdsManager.h"
#include "NativeBridge/NativeMessages.h"
#include "SideFeaturesFixture.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "WheelMiniGame/WheelMiniGameUI.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/Label.h"

namespace sidefeatures {
namespace {

TEST_F(SideFeaturesTest, SixFreeSpinsFromTheWheelStartOnceTheInterstitialHasClosedThenEveryTwo) {
    UserData* player = UserData::getInstance();
    player->miniGameIndex = 1;
    setTotalSpins(44);
    ASSERT_NE(openSlotScreen(), nullptr);
    scriptLoss();
    ASSERT_TRUE(playSpin());
    ASSERT_TRUE(runUntil([&] { return overlay<WheelMiniGameUI>() != nullptr; }, 30));
    WheelMiniGameUI* wheel = overlay<WheelMiniGameUI>();
    engine::RefPtr<WheelMiniGameUI> keep(wheel);

    random_->queueLrand48(150);  // lands in the segment of 6 free spins
    ASSERT_TRUE(driver_.tapNode(driver_.findByName("spinButton", wheel)));
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    ASSERT_TRUE(runUntil([&] { return rules->getFreeSpinCount() > 0; }, 60 * 11));
    EXPECT_EQ(rules->getFreeSpinCount(), 6);
    EXPECT_EQ(wheel->getParent(), nullptr) << "the wheel leaves as it reports";
    const double credits = player->getMyCredit();
    ASSERT_TRUE(AdsManager::sharedManager()->isInterstitialShown());
    driver_.advance(3.0);
    EXPECT_FALSE(screen_->isSpinRunning()) << "nothing starts under the interstitial";
    EXPECT_EQ(rules->getFreeSpinCount(), 6);
    engine::NativeBridge::getInstance().deliver(NativeMessages::InterstitialClosed);

    // Frames from the interstitial's close (or from the end of a spin) to the start of the next spin.
    std::vector<int> waits;
    double won = 0;
    for (int spin = 0; spin < 6; ++spin) {
        int frames = 0;
        while (!screen_->isSpinRunning() && frames < 600) {
            driver_.step();
            ++frames;
        }
        waits.push_back(frames);
        // The last free spin, once taken, leaves none: the line reads as for a paid spin.
        EXPECT_EQ(driver_.findMember<engine::Label>("m_message", screen_)->getString(),
                  spin < 5 ? "Free Spins Remaining: " + std::to_string(5 - spin) : "Good Luck!");
        // The player's buttons are refused meanwhile.
        ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_changeBetButton", screen_)));
        const double counted = totalSpins();
        ASSERT_TRUE(runUntil([&] { return totalSpins() > counted; }));
        won += screen_->getLastWin();
    }
    ASSERT_EQ(waits.size(), 6u);
    EXPECT_LE(waits[0], static_cast<int>(CustomSlotsUI::kAdWaitSeconds * 60) + 1) << "soon after the close";
    EXPECT_EQ(std::vector<int>(waits.begin() + 1, waits.end()), (std::vector<int>{120, 120, 120, 120, 120}));
    EXPECT_EQ(totalSpins(), 45 + 6);
    EXPECT_FALSE(rules->isFreeSpin());
    EXPECT_EQ(screen_->getCurrentBet(), kBet);
    // No bet was taken; whatever the free spins won was paid.
    EXPECT_DOUBLE_EQ(player->getMyCredit(), credits + won);
    driver_.advance(3.0);
    EXPECT_FALSE(screen_->isSpinRunning()) << "no seventh spin";
}

}  // namespace
}  // namespace sidefeatures
