// The lobby with its leaderboard open, drawn by the real renderer: nothing of the lobby (the
// locked machines' level labels least of all) shows through the page, its panel or its notices.
// VANTORELLE_KEEP_SCREENSHOTS=<folder> keeps the pictures.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DesktopWebView.h"
#include "LobbyUI/MainLobbyUI.h"
#include "SlotsDataManager.h"
#include "engine/base/HttpClient.h"
#include "engine/scene/Services.h"
#include "engine/sdl/SdlOffscreen.h"
#include "engine/testing/TestDriver.h"
#include "support/GameFixtures.h"
#include "support/LocalServer.h"
#include "support/ScoreServer.h"
#include "support/SdlFixture.h"
#include "support/TestSupport.h"

namespace {

// Has to match the colour of the lobby's level labels. If that colour changes, the check made
// before the leaderboard opens fails, rather than the later one passing for nothing.
constexpr engine::Color4B kLevelGold(255, 214, 80, 255);

class LeaderboardPictureTest : public ::testing::Test {
protected:
    // driver_ is already built when this body runs, so the services copied here are the driver's,
    // with only the renderer and web views replaced. A constructor cannot use ASSERT, so a missing
    // target is only noted here and the test itself stops on it.
    LeaderboardPictureTest() {
        sdltest::startSdl();
        auto made = engine::sdl::OffscreenTarget::create(480, 854);
        EXPECT_TRUE(made) << made.error();
        if (made) target_ = std::move(made.value());
        engine::Services services = engine::ScopedServices::installed();
        if (target_) services.renderBackend = target_->renderer();
        services.webViews = std::make_shared<DesktopWebView>(DesktopWebView::Mode::Offscreen);
        installed_.emplace(std::move(services));
    }

    /// Pixels of the label's box that are the level labels' gold.
    int goldPixelsOver(const engine::Node* label) const {
        // Walks the label's box between its two opposite corners in world coordinates, which suits
        // labels that are not rotated. It reads the target as last drawn, so run a frame before
        // calling it.
        const engine::Size size = label->getContentSize();
        const engine::Vec2 a = label->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Vec2 b = label->convertToWorldSpace(engine::Vec2(size.width, size.height));
        int gold = 0;
        for (int x = static_cast<int>(a.x); x <= static_cast<int>(b.x); ++x) {
            for (int y = static_cast<int>(a.y); y <= static_cast<int>(b.y); ++y) {
                // World y grows upwards and pixel rows count downwards: on the 854-high target y =
                // 0 is row 853. A match within 12 of the gold adds 1.
                gold += sdltest::near(target_->pixelAt(x, target_->height() - 1 - y), kLevelGold, 12);
            }
        }
        return gold;
    }

    void keep(const std::string& name) const {
        const char* folder = ::getenv("VANTORELLE_KEEP_SCREENSHOTS");
        if (!folder || !*folder) return;
        engine::Status saved = target_->savePng(std::string(folder) + "/" + name);
        EXPECT_TRUE(saved) << saved.error();
    }

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    // The target outlives the driver's scene, whose pictures it holds.
    std::unique_ptr<engine::sdl::OffscreenTarget> target_;
    engine::testing::TestDriver driver_;
    // Optional because the services can only be put together in the constructor's body. Declared
    // after driver_ and target_, it is undone before either is destroyed.
    std::optional<engine::ScopedServices> installed_;
    testsupport::ScoreServer server_;
    // The score service's address is set case by case.
    testsupport::LeaderboardPlayerGuard player_;
};

TEST_F(LeaderboardPictureTest, NoLevelLabelShowsThroughThePageOrItsNotices) {
    ASSERT_NE(target_, nullptr);
    const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::closedPort());
    struct Case {
        const char* name;
        std::string scores;
        bool held;  // the service's answer is kept back while the picture is taken
        const char* picture;
    };
    const Case cases[] = {
        {"waiting for the service", server_.base(), true, "lobby-leaderboard-waiting.png"},
        {"service unreachable", closed, false, "lobby-leaderboard-unreachable.png"},
        {"page shown", server_.base(), false, "lobby-leaderboard-panel.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("VANTORELLE_SCORE_SERVER", c.scores.c_str(), 1);
        // The lobby is made anew for each case, after the score address is set, so no page or
        // notice carries over from the case before.
        driver_.runScene(MainLobbyUI::createScene());
        driver_.step(2);
        auto* lobby = dynamic_cast<MainLobbyUI*>(driver_.scene()->getChildren().front().get());
        ASSERT_NE(lobby, nullptr);
        std::vector<engine::Label*> labels;
        for (SlotGame game : {SlotGameSuperSpin, SlotGameFlerySpin, SlotGameTenGrand, SlotGameTripleHundred})
            if (engine::Label* label = lobby->getUnlockLevelLabel(game)) labels.push_back(label);
        ASSERT_EQ(labels.size(), 4u) << "a new player sees every lockable machine locked";
        // Proves that the count finds gold while the labels are in view; without it, a zero under
        // the page could just mean that the wrong place or colour was looked at.
        for (engine::Label* label : labels) EXPECT_GT(goldPixelsOver(label), 0) << "the check sees a label";
        // Holding has to come before the tap, or the answer might slip through.
        if (c.held) server_.hold();
        ASSERT_TRUE(driver_.tapNode(driver_.findByTag(MainLobbyUI::kTagLeaderBoard)));
        if (c.held) {
            // A held answer keeps the client busy, so this case waits only for the post to arrive;
            // waiting for the client to be idle would run into its limit.
            ASSERT_TRUE(server_.waitForPost());
        } else {
            ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        }
        driver_.step(2);
        ASSERT_TRUE(lobby->isLeaderBoardShown());
        EXPECT_EQ(lobby->isLeaderBoardWaiting(), c.held);
        EXPECT_EQ(lobby->isLeaderBoardUnreachable(), c.scores == closed);
        keep(c.picture);
        for (engine::Label* label : labels)
            EXPECT_EQ(goldPixelsOver(label), 0) << label->getString() << " shows through";
        // Released before the wait below, which could not succeed otherwise. The next case then
        // starts with no request still under way.
        if (c.held) server_.release();
        ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        lobby->closeLeaderBoard(nullptr);
        driver_.step(2);
    }
}

}  // namespace
