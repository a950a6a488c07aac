// The options popup from the lobby and from the slot screen, and the leaderboard page over the
// slot screen: the device identifier it needs, the score posted to a loopback server, the page
// closed by a touch outside or the Back key, and the ads asked for when it closes.

#include "LobbyUI/MainLobbyUI.h"
#include "NativeBridge/NativeMessages.h"
#include "SideFeaturesFixture.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "engine/base/HttpClient.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/Director.h"
#include "engine/scene/WebView.h"
#include "support/ScoreServer.h"

namespace sidefeatures {
namespace {

using testsupport::ScoreServer;

using testsupport::EnvGuard;

template <typename T>
T* popupOver(engine::Node* screen) {
    for (const engine::RefPtr<engine::Node>& child : screen->getChildren()) {
        if (auto* popup = dynamic_cast<T*>(child.get()); popup && child->getLocalZOrder() == kPopupZOrder)
            return popup;
    }
    return nullptr;
}

TEST_F(SideFeaturesTest, TheOptionsPopupOverTheLobbyHasNoLobbyButtonAndOverAMachineLeadsBack) {
    driver_.runScene(MainLobbyUI::createScene());
    driver_.step();
    MainLobbyUI* lobby = shownScreen<MainLobbyUI>(driver_.scene());
    ASSERT_NE(lobby, nullptr);
    engine::RefPtr<MainLobbyUI> firstLobby(lobby);  // so a new lobby cannot take its address

    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_settingButton", lobby)));
    PopupUI* popup = popupOver<PopupUI>(lobby);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(driver_.findByMember("m_LobbyButton", popup)->isVisible());
    engine::RefPtr<PopupUI> keep(popup);
    ASSERT_TRUE(driver_.tapNode(driver_.findByName("closeButton", popup)));
    EXPECT_EQ(popup->getParent(), nullptr);

    // Into the first machine, then its options.
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_deluxSlotsButton", lobby)));
    driver_.advance(1.5);
    screen_ = shownScreen<CustomSlotsUI>(driver_.scene());
    ASSERT_NE(screen_, nullptr);
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_optionButton", screen_)));
    popup = overlay<PopupUI>();
    ASSERT_NE(popup, nullptr);
    engine::Node* lobbyButton = driver_.findByMember("m_LobbyButton", popup);
    ASSERT_NE(lobbyButton, nullptr);
    EXPECT_TRUE(lobbyButton->isVisible());
    // The popup takes the touches meant for the screen beneath.
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_spinButton", screen_)));
    EXPECT_FALSE(screen_->isSpinRunning());

    ASSERT_TRUE(driver_.tapNode(lobbyButton));
    driver_.advance(1.5);
    MainLobbyUI* newLobby = shownScreen<MainLobbyUI>(driver_.scene());
    ASSERT_NE(newLobby, nullptr);
    EXPECT_NE(newLobby, lobby);
    EXPECT_EQ(shownScreen<CustomSlotsUI>(driver_.scene()), nullptr);
    screen_ = nullptr;
}

TEST_F(SideFeaturesTest, TheLeaderboardNeedsTheDeviceIdentifierPostsTheScoreAndClosesWithAds) {
    ScoreServer server;
    EnvGuard scores("VANTORELLE_SCORE_SERVER", server.base());
    EnvGuard pages("VANTORELLE_LEADERBOARD_HOST", "https://leaders.example");
    UserData* player = UserData::getInstance();
    player->updateMyCredit(2500);
    ASSERT_NE(openSlotScreen(), nullptr);
    engine::Node* button = driver_.findByMember("m_leaderBoardButton", screen_);

    // No identifier yet: nothing at all.
    ASSERT_TRUE(driver_.tapNode(button));
    EXPECT_FALSE(screen_->isLeaderBoardShown());
    EXPECT_EQ(screen_->getLeaderBoardView(), nullptr);
    EXPECT_TRUE(sent().empty());

    // The platform side sends the identifier; the next press posts and opens the page.
    engine::NativeBridge::getInstance().deliver(
        NativeMessages::SetDeviceUDID, engine::Variant(engine::VariantMap{{NativeParams::Udid, "device 7"}}));
    driver_.step();
    player->updateMyCredit(3000);
    screen_->syncCredits();
    ASSERT_TRUE(driver_.tapNode(button));
    ASSERT_TRUE(screen_->isLeaderBoardShown());
    engine::WebView* page = screen_->getLeaderBoardView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getURL(), "") << "nothing loaded before the service answered";
    EXPECT_EQ(sent(), std::vector<std::string>{NativeMessages::HideBannerAd});
    // One worker sends the posts in order: a post from the first press would have come first.
    const std::vector<std::string> posts = server.waitForPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].find("score=3000.000000"), std::string::npos) << posts[0];
    ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
    driver_.step(2);
    EXPECT_EQ(page->getURL(),
              "https://leaders.example/leaderboards/showList/vantorelle/3000.000000/device%207");

    // A touch on the page leaves it open; one outside closes it, then the interstitial and the
    // banner are asked for.
    driver_.platform().clear();
    driver_.tap(driver_.centreOf(page));
    EXPECT_TRUE(screen_->isLeaderBoardShown());
    driver_.tap(engine::Vec2(8, 8));
    EXPECT_FALSE(screen_->isLeaderBoardShown());
    EXPECT_EQ(screen_->getLeaderBoardView(), nullptr);
    EXPECT_EQ(sent(),
              (std::vector<std::string>{NativeMessages::ShowInterstitial, NativeMessages::ShowBannerAd}));

    // The Back key closes an open page and stays on the machine.
    ASSERT_TRUE(driver_.tapNode(button));
    ASSERT_TRUE(screen_->isLeaderBoardShown());
    driver_.platform().clear();
    driver_.pressBack();
    driver_.advance(1.5);
    EXPECT_FALSE(screen_->isLeaderBoardShown());
    EXPECT_EQ(shownScreen<CustomSlotsUI>(driver_.scene()), screen_);
    EXPECT_EQ(sent(),
              (std::vector<std::string>{NativeMessages::ShowInterstitial, NativeMessages::ShowBannerAd}));
}

}  // namespace
}  // namespace sidefeatures
