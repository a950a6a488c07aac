// What the screen schedules besides spinning: the gift box at entry, a bonus game every 45 spins,
// the double-earnings offer and its spin-button images, the bridge handlers, the leaderboard page
// and the prizes the bonus screens report.

#include "AdsManager.h"
#include "DoubleEarning/DoubleEarningUI.h"
#include "DoubleEarningHandler.h"
#include "GiftBox/GiftBoxUI.h"
#include "Match3Game/Match3UI.h"
#include "NativeBridge/NativeMessages.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SlotsDataManager.h"
#include "SlotsFixture.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "WheelMiniGame/WheelMiniGameUI.h"
#include "engine/base/HttpClient.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/WebView.h"
#include "support/ScoreServer.h"

using namespace engine;
using slotstest::SlotScreenTest;

namespace {

// The added reward makes three 4s a winning line, so a test can script {4, 4, 4} as a win with a
// payout sound, or {13, 13, 13} as a spin that wins nothing.
testsupport::MachineBuilder plainMachine() {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.reward("4_4_4", 5);
    return machine;
}

/// Screens of a class laid over the slot screen at the popup level.
template <typename T>
int overlays(const CustomSlotsUI* screen) {
    // Only direct children at exactly kPopupZOrder count, so the same class placed deeper in the
    // tree or at another level is ignored. A class derived from T counts too, because the check is
    // a dynamic_cast.
    int count = 0;
    for (const RefPtr<Node>& child : screen->getChildren()) {
        if (dynamic_cast<T*>(child.get()) && child->getLocalZOrder() == kPopupZOrder) ++count;
    }
    return count;
}

/// The class of the overlay added last, or empty.
std::string lastOverlay(const CustomSlotsUI* screen) {
    // Each match replaces the one before, so the last child at the popup level wins. With no such
    // child the pointer stays null, each cast below yields null as well, and the result is the
    // empty string.
    const Node* last = nullptr;
    for (const RefPtr<Node>& child : screen->getChildren()) {
        if (child->getLocalZOrder() == kPopupZOrder) last = child.get();
    }
    if (dynamic_cast<const RandomBoxUI*>(last)) return "RandomBoxUI";
    if (dynamic_cast<const WheelMiniGameUI*>(last)) return "WheelMiniGameUI";
    if (dynamic_cast<const Match3UI*>(last)) return "Match3UI";
    return last ? "other" : "";
}

// Tells which spin picture a button shows by comparing its frame pointer with the one the cache
// holds under each name. Empty means the normal image is not a Sprite; "other" means it is a
// Sprite showing neither picture.
std::string normalImageFrame(MenuItemImage* button) {
    auto* image = dynamic_cast<Sprite*>(button->getNormalImage());
    if (!image) return "";
    for (const char* name : {"spin.png", "spin2x.png"}) {
        if (image->getSpriteFrame() == SpriteFrameCache::getInstance().getSpriteFrameByName(name))
            return name;
    }
    return "other";
}

using testsupport::ScoreServer;

using testsupport::EnvGuard;

}  // namespace

TEST_F(SlotScreenTest, TheGiftBoxIsCheckedOnceOneSecondAfterEntry) {
    // Read before any screen opens, because opening the gift box moves this time forward. Both the
    // due moment and the final comparison are measured from the old value.
    const double lastShown = UserData::getInstance()->getGiftBoxLastShownTime();
    // Not due: nothing opens, then or later.
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    // Two seconds run well past the one-second check, so a count of zero means the check found
    // nothing due, not that it had yet to happen.
    driver_.advance(2.0);
    EXPECT_EQ(overlays<GiftBoxUI>(screen), 0);

    // Due (more than three hours on): checked at exactly one second, once.
    setClock(static_cast<int64_t>(lastShown) + 3 * 3600 + 60);
    // The check is scheduled at entry, so a new screen is opened after the clock has moved. The
    // new time is 3 * 3600 + 60 = 10860 seconds after the last showing, one minute past the
    // three-hour limit.
    screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    // At 60 frames a second, 59 frames end just short of the check and the single step after them
    // reaches it. An early or a late check would fail one of the two counts.
    driver_.step(59);
    EXPECT_EQ(overlays<GiftBoxUI>(screen), 0);
    driver_.step();
    EXPECT_EQ(overlays<GiftBoxUI>(screen), 1);
    EXPECT_GT(UserData::getInstance()->getGiftBoxLastShownTime(), lastShown);
    driver_.advance(5.0);
    EXPECT_EQ(overlays<GiftBoxUI>(screen), 1);
}

TEST_F(SlotScreenTest, TheFortyFifthSpinOpensABonusGameAFifthOfASecondLater) {
    setTotalSpins(44);
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    // Remembered so that the test can rule out a level-up at this spin, which would make the
    // result depend on more than the spin count.
    const int level = UserData::getInstance()->getCurrentLevel();
    scriptSpin(true, {4, 4, 4});
    screen->spinSelector(nullptr);
    while (screen->isSpinRunning()) driver_.step();
    ASSERT_EQ(UserData::getInstance()->getCurrentLevel(), level) << "no level-up at this spin";
    // The spin is over, yet the screen must still be busy: the pending game alone has to block
    // input, or a new spin could start in the gap before the game opens.
    EXPECT_TRUE(screen->isMiniGamePending());
    EXPECT_TRUE(screen->isBusy());
    // The payout sound of the win plays in the next frame.
    driver_.step();
    // The identifier is kept now because the screen resets its own to 0 when the game opens.
    // Without this copy the stopped sound could not be looked up afterwards.
    const unsigned int payout = screen->getEffectSoundId();
    ASSERT_NE(payout, 0u);
    driver_.step(10);
    EXPECT_TRUE(screen->isMiniGamePending());
    driver_.step();
    EXPECT_FALSE(screen->isMiniGamePending());
    EXPECT_EQ(overlays<RandomBoxUI>(screen), 1);
    EXPECT_EQ(UserData::getInstance()->miniGameIndex, 1);
    // The payout sound is stopped for the bonus game.
    EXPECT_TRUE(driver_.audio().effect(payout)->stopped);
    EXPECT_EQ(screen->getEffectSoundId(), 0u);
}

TEST_F(SlotScreenTest, BonusGamesComeInTurn) {
    // The total stays at 45 while the check is called directly, so every call in the loop falls on
    // the rhythm and opens a game without any spinning.
    setTotalSpins(45);
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    const char* expected[] = {"RandomBoxUI", "WheelMiniGameUI", "Match3UI", "RandomBoxUI"};
    for (const char* game : expected) {
        screen->checkForMiniGame(0);
        EXPECT_EQ(lastOverlay(screen), game);
    }
    // Four openings over three games leave the index at 1, the value it also has after the first
    // opening, so it wraps round instead of growing.
    EXPECT_EQ(UserData::getInstance()->miniGameIndex, 1);
    // Off the rhythm nothing opens and the screen is not left waiting.
    setTotalSpins(46);
    // The count is compared across all children, not just popups, so that anything added at spin
    // 46 would show, at whatever level it was placed.
    const std::size_t children = screen->getChildrenCount();
    screen->checkForMiniGame(0);
    EXPECT_EQ(screen->getChildrenCount(), children);
    EXPECT_EQ(UserData::getInstance()->miniGameIndex, 1);
    EXPECT_FALSE(screen->isMiniGamePending());
}

TEST_F(SlotScreenTest, TheDoubleEarningsOfferComesAtASpinEndThatLeadsToNothingElse) {
    // The offer needs a video to be available. The flag sits on a shared manager that outlives
    // this screen, so it is put back to false at the end to keep later tests unaffected.
    AdsManager::sharedManager()->videoAdsAvailable = true;
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    runUntilIdle();
    // The offer from the first spin stays on the screen, so the second count of 1 means that no
    // further offer was added, not that a new one replaced it.
    EXPECT_EQ(overlays<DoubleEarningUI>(screen), 1);
    EXPECT_GT(DoubleEarningHandler::getInstance()->getLastPopupShownTime(), 0);
    // Not again within five minutes.
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    runUntilIdle();
    EXPECT_EQ(overlays<DoubleEarningUI>(screen), 1);
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

TEST_F(SlotScreenTest, TheSpinButtonShowsDoubleEarningsUntilTheyEnd) {
    // The time is added before the screen opens, so the doubled picture has to be chosen at entry.
    // The two checks at 89.5 and 90.5 seconds then stand half a second either side of the end.
    UserData::getInstance()->addDoubleWinTime(90);
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    auto* button = driver_.findMember<MenuItemImage>("m_spinButton");
    EXPECT_EQ(normalImageFrame(button), "spin2x.png");
    driver_.advance(89.5);
    EXPECT_EQ(normalImageFrame(button), "spin2x.png");
    driver_.advance(1.0);
    EXPECT_EQ(normalImageFrame(button), "spin.png");
}

TEST_F(SlotScreenTest, BridgeHandlersLiveWhileTheScreenIsShown) {
    NativeBridge& bridge = NativeBridge::getInstance();
    // Handlers are counted relative to this starting value, so the test holds even if something
    // else has registered for the same message.
    const std::size_t before = bridge.handlerCount(NativeMessages::GiveRewardForVideoAds);
    // The machine tables have to be in place before the screen is created, since it is built from
    // them. The screen is made and run by hand here so that the handler count can be taken before
    // it exists.
    SlotsDataManager::sharedManager()->applyMachineTables("Delux", plainMachine().build(), false);
    auto* screen = dynamic_cast<CustomSlotsUI*>(CustomSlotsUI::createSlotsUI());
    ASSERT_NE(screen, nullptr);
    driver_.runNode(screen);
    ASSERT_TRUE(screen->isRunning());
    EXPECT_EQ(bridge.handlerCount(NativeMessages::GiveRewardForVideoAds), before + 1);
    // Without a device identifier the screen asks for one on entry; the banner is shown.
    EXPECT_EQ(driver_.platform().count(NativeMessages::GetDeviceUDID), 1u);
    EXPECT_EQ(driver_.platform().count(NativeMessages::ShowBannerAd), 1u);

    // A frame is stepped between delivering messages and checking what they changed, so the test
    // does not depend on handlers running inside deliver itself.
    bridge.deliver(NativeMessages::SetDeviceUDID, Variant(VariantMap{{NativeParams::Udid, "device-42"}}));
    bridge.deliver(NativeMessages::VideoAdsStatusUpdate,
                   Variant(VariantMap{{NativeParams::AdsAvailable, true}}));
    driver_.step();
    EXPECT_EQ(UserData::getInstance()->getMyDeviceUDID(), "device-42");
    EXPECT_TRUE(AdsManager::sharedManager()->videoAdsAvailable);
    AdsManager::sharedManager()->videoAdsAvailable = false;

    // A watched video: ten minutes of double earnings, the confirmation and the doubled spin button.
    bridge.deliver(NativeMessages::GiveRewardForVideoAds, Variant());
    driver_.step();
    EXPECT_EQ(UserData::getInstance()->getRemainingDoubleWinTime(), 600);
    EXPECT_EQ(normalImageFrame(driver_.findMember<MenuItemImage>("m_spinButton")), "spin2x.png");
    EXPECT_EQ(overlays<DoubleEarningUI>(screen), 1);

    // Running an empty node takes the slot screen off the stage. The handlers must go with it, or
    // a later message would reach a screen that is no longer shown.
    driver_.runNode(Node::create());
    driver_.step();
    EXPECT_EQ(bridge.handlerCount(NativeMessages::GiveRewardForVideoAds), before);
    EXPECT_EQ(bridge.handlerCount(NativeMessages::SetDeviceUDID), before);
    // The replaced screen may be gone by now, so the fixture must not keep a pointer to it.
    screen_ = nullptr;
}

TEST_F(SlotScreenTest, TheLeaderboardNeedsTheDeviceIdentifierThenPostsAndOpensThePage) {
    ScoreServer server;
    // Both guards stand before the screen is opened and live to the end of the test, so every
    // request and page address uses the test values.
    EnvGuard scores("VANTORELLE_SCORE_SERVER", server.base());
    EnvGuard pages("VANTORELLE_LEADERBOARD_HOST", "https://leaders.example");
    setCredits(2500);
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    Node* button = driver_.findByMember("m_leaderBoardButton");
    // The tap lands on the button, so tapNode reports success, but without a device identifier the
    // leaderboard stays closed.
    ASSERT_TRUE(driver_.tapNode(button));
    EXPECT_FALSE(screen->isLeaderBoardShown());

    // The space is deliberate: it must appear as %20 in the page address checked below, which
    // shows that the identifier is escaped.
    UserData::getInstance()->setMyDeviceUDID("device 9");
    // Cleared so that the counts below cover only messages sent from the second tap onwards.
    driver_.platform().clear();
    ASSERT_TRUE(driver_.tapNode(button));
    ASSERT_TRUE(screen->isLeaderBoardShown());
    EXPECT_TRUE(screen->isBusy());
    WebView* page = screen->getLeaderBoardView();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(screen->isLeaderBoardWaiting());
    EXPECT_EQ(page->getURL(), "") << "nothing loaded before the service answered";
    EXPECT_EQ(page->getPosition(), Vec2(240, 854 * 0.55f));
    EXPECT_EQ(page->getContentSize(), Size(480, 854 * 0.95f));
    EXPECT_FLOAT_EQ(page->getScale(), 0.85f);
    EXPECT_FALSE(page->getScalesPageToFit());
    EXPECT_TRUE(driver_.findByMember("m_colorNode")->isVisible());
    EXPECT_EQ(driver_.platform().count(NativeMessages::HideBannerAd), 1u);
    // The request runs outside the frame loop, so frames alone cannot be relied on to finish it.
    // The test waits for the post to arrive, then for the client to go idle, and only then steps
    // the frames in which the screen handles the answer and loads the page.
    ASSERT_TRUE(server.waitForPost());
    EXPECT_NE(server.body().find("score=2500.000000"), std::string::npos) << server.body();
    ASSERT_TRUE(HttpClient::getInstance().waitUntilIdle(30000));
    driver_.step(2);
    EXPECT_FALSE(screen->isLeaderBoardWaiting());
    // The score keeps six decimals here just as in the posted body, since the credits are a
    // floating-point value.
    EXPECT_EQ(page->getURL(),
              "https://leaders.example/leaderboards/showList/vantorelle/2500.000000/device%209");

    // A touch on the page leaves it open; one outside closes it and asks for an interstitial.
    driver_.tap(Vec2(240, 470));
    EXPECT_TRUE(screen->isLeaderBoardShown());
    // The earlier tap was at the page's own position, 854 * 0.55 = 469.7, while this one is in the
    // corner of the screen and misses the page.
    driver_.tap(Vec2(10, 10));
    EXPECT_FALSE(screen->isLeaderBoardShown());
    EXPECT_EQ(screen->getLeaderBoardView(), nullptr);
    EXPECT_EQ(driver_.platform().count(NativeMessages::ShowInterstitial), 1u);
    EXPECT_FALSE(driver_.findByMember("m_colorNode")->isVisible());
    EXPECT_FALSE(screen->isBusy());
}

TEST_F(SlotScreenTest, TheLeaderboardsCloseButtonClosesIt) {
    EnvGuard scores("VANTORELLE_SCORE_SERVER", "http://127.0.0.1:9");
    UserData::getInstance()->setMyDeviceUDID("device-3");
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    // The selector is called directly and no frame is stepped from here on, so opening, closing
    // and reopening must each take effect at once.
    screen->leaderBoardSelector(nullptr);
    WebView* page = screen->getLeaderBoardView();
    ASSERT_NE(page, nullptr);
    MenuItem* close = nullptr;
    // Keeps the last menu item met in drawing order. This finds the close button as long as the
    // page holds no other menu item drawn after it.
    page->walkInDrawOrder([&close](Node* node) {
        if (auto* item = dynamic_cast<MenuItem*>(node)) close = item;
    });
    ASSERT_NE(close, nullptr);
    EXPECT_FLOAT_EQ(close->getScale(), 0.6f);
    // In the page's own coordinates the button stands 8 to the right of and 10 above its top right
    // corner, (480, 811.3).
    EXPECT_EQ(close->getPosition(), Vec2(480 + 8, 854 * 0.95f + 10));
    close->activate();
    EXPECT_FALSE(screen->isLeaderBoardShown());
    // Running free spins do not keep the leaderboard shut.
    SlotsDataManager::sharedManager()->addFreeSpins(2, false);
    screen->leaderBoardSelector(nullptr);
    EXPECT_TRUE(screen->isLeaderBoardShown());
}

TEST_F(SlotScreenTest, BonusPrizesReachTheBalance) {
    setCredits(1000);
    CustomSlotsUI* screen = openFixture(plainMachine(), {25, 50});
    ASSERT_NE(screen, nullptr);
    // The bet starts at the first choice, 25, and this prize is a multiple of it: 4 * 25 = 100.
    // The random box gives 2 * 25 = 50 and the wheel 5 * 25 = 125, while the gift box amount is
    // paid as it stands.
    screen->giveMatch3Reward(4);
    EXPECT_EQ(screen->getLastWin(), 100);
    EXPECT_EQ(label("m_winnerPaid")->getString(), "100");
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 1100);
    screen->giveRandomBoxReward(2);
    EXPECT_EQ(screen->getLastWin(), 50) << "a prize replaces the win shown";
    screen->giftboxReward(3000);
    EXPECT_EQ(screen->getLastWin(), 3000);
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 1100 + 50 + 3000);
    screen->giveWheelReward(5, "credit");
    EXPECT_EQ(screen->getLastWin(), 125);
    // A prize kind other than "credit" or "freeSpins" pays nothing here: the win shown stays at
    // 125 and the final balance contains that amount once, 4275 in all.
    screen->giveWheelReward(5, "jackpot");
    EXPECT_EQ(screen->getLastWin(), 125);
    EXPECT_DOUBLE_EQ(screen->getCurrentCredits(), 1100 + 50 + 3000 + 125);
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 1100 + 50 + 3000 + 125);
}

TEST_F(SlotScreenTest, WheelFreeSpinsStartOneSecondLater) {
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    // The six spins are credited at once, but the first starts only on the 60th frame. Starting it
    // uses one up, which is why the message then says 5.
    screen->giveWheelReward(6, "freeSpins");
    EXPECT_EQ(SlotsDataManager::sharedManager()->getFreeSpinCount(), 6);
    driver_.step(59);
    EXPECT_FALSE(screen->isSpinRunning());
    driver_.step();
    EXPECT_TRUE(screen->isSpinRunning());
    EXPECT_EQ(label("m_message")->getString(), "Free Spins Remaining: 5");
}

TEST_F(SlotScreenTest, TheOptionsButtonIsRefusedWhileBusyButNotDuringFreeSpins) {
    CustomSlotsUI* screen = openFixture(plainMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    // The tap reports success even while the button is refused, so the number of popups is what
    // tells refusal from acceptance.
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_optionButton")));
    EXPECT_EQ(overlays<PopupUI>(screen), 0);
    runUntilIdle();
    // These free spins are waiting, not running, so the screen is idle and the same tap now opens
    // the popup.
    SlotsDataManager::sharedManager()->addFreeSpins(2, false);
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_optionButton")));
    EXPECT_EQ(overlays<PopupUI>(screen), 1);
}
