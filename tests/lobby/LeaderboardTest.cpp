// The lobby's leaderboard: the score posted to a real local server, the page opened in a web view
// with its close button, and the three ways to close it.

#include <stdlib.h>

#include "LobbyFixture.h"
#include "NativeBridge/NativeMessages.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/HttpClient.h"
#include "engine/scene/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/WebView.h"
#include "engine/testing/RecordingRenderer.h"
#include "support/ScoreServer.h"

namespace lobbytest {
namespace {

using testsupport::ScoreServer;

// Runs the lobby against a score server owned by each test. The environment variables point the
// lobby at that server before showLobby is called, and the waits on the shared HttpClient keep
// requests from running on into the next test.
class LeaderboardTest : public ScreensTest {
protected:
    // server_ is a member, so it is already constructed when this body asks for its address.
    LeaderboardTest() {
        ::setenv("VANTORELLE_SCORE_SERVER", server_.base().c_str(), 1);
        ::setenv("VANTORELLE_LEADERBOARD_HOST", "https://board.example", 1);
        // This credit is the score the tests look for; it appears as 1000.000000 in both the
        // posted body and the page address.
        UserData::getInstance()->updateMyCredit(1000);
    }
    // Waits for open requests first, because server_ is destroyed as soon as this body ends and a
    // request still running would lose its server.
    ~LeaderboardTest() override {
        EXPECT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        ::unsetenv("VANTORELLE_SCORE_SERVER");
        ::unsetenv("VANTORELLE_LEADERBOARD_HOST");
    }

    engine::Node* leaderBoardButton() const { return driver_.findByMember("m_leaderBoardButton"); }
    // A missing node counts as not dimmed.
    bool dimmed() const {
        engine::Node* node = driver_.findByMember("m_colorNode");
        return node && node->isVisible();
    }
    // Counts the requests for an interstitial among the recorded platform messages, which is how
    // the tests see that closing the page asks for one.
    std::size_t interstitials() { return driver_.platform().count(NativeMessages::ShowInterstitial); }

    /// Opens the page with a known device; hands back the lobby.
    MainLobbyUI* openWithDevice() {
        // The device must be known before the tap: without one the button opens nothing.
        UserData::getInstance()->setMyDeviceUDID("dev-42");
        MainLobbyUI* lobby = showLobby();
        if (!lobby) return nullptr;
        driver_.tapNode(leaderBoardButton());
        // Null means either that the lobby did not show or that the page did not open, so one
        // ASSERT_NE in the caller covers both.
        return lobby->isLeaderBoardShown() ? lobby : nullptr;
    }
    /// Lets the score post's answer reach the page.
    void deliverAnswer() {
        // Two stages: the client finishes its request, then the steps give the lobby its turn to
        // act on the result.
        EXPECT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        driver_.step(2);
    }

    ScoreServer server_;
};

// Checks the page in two states: open but empty while the post is unanswered, then loaded once
// deliverAnswer has run.
TEST_F(LeaderboardTest, PostsTheScoreAndOpensThePageWithItsCloseButton) {
    MainLobbyUI* lobby = openWithDevice();
    ASSERT_NE(lobby, nullptr);
    engine::WebView* view = lobby->getLeaderBoardView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getParent(), lobby);
    EXPECT_TRUE(lobby->isLeaderBoardWaiting());
    EXPECT_TRUE(driver_.backend().webViews().loads().empty()) << "nothing loaded before the answer";
    EXPECT_EQ(view->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(view->getPosition(), engine::Vec2(240, 854 * 0.55f));
    EXPECT_EQ(view->getContentSize(), engine::Size(480, 854 * 0.95f));
    EXPECT_FLOAT_EQ(view->getScale(), 0.85f);
    EXPECT_FALSE(view->getScalesPageToFit());
    EXPECT_TRUE(dimmed());
    EXPECT_LT(leaderBoardButton()->getScaleX(), 1.0f) << "the press animation ran";

    engine::Node* menu = nullptr;
    // Finds the menu by its type among the page's children, so the check does not depend on where
    // it stands in the list.
    for (const auto& child : view->getChildren())
        if (dynamic_cast<engine::Menu*>(child.get())) menu = child.get();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 1000);
    EXPECT_EQ(menu->getPosition(), engine::Vec2::ZERO);
    ASSERT_EQ(menu->getChildrenCount(), 1u);
    auto* close = dynamic_cast<engine::MenuItemImage*>(menu->getChildren()[0].get());
    ASSERT_NE(close, nullptr);
    // In the page's own units, before its 0.85 scale: 8 points right of and 10 points above the
    // top right corner at (480, 811.3).
    EXPECT_EQ(close->getPosition(), engine::Vec2(480 + 8, 854 * 0.95f + 10));
    EXPECT_FLOAT_EQ(close->getScale(), 0.6f);
    EXPECT_NE(close->getNormalImage(), nullptr);

    // The post travels outside the driver's steps, so the test waits for the server to have
    // received it before reading path and body.
    ASSERT_TRUE(server_.waitForPost());
    EXPECT_EQ(server_.path(), "/android/scoreToDBNew.php");
    EXPECT_EQ(server_.body(), "status=postScore&deviceID=dev-42&score=1000.000000&appName=vantorelle");
    deliverAnswer();
    EXPECT_FALSE(lobby->isLeaderBoardWaiting());
    EXPECT_EQ(driver_.backend().webViews().urls(),
              std::vector<std::string>{
                  "https://board.example/leaderboards/showList/vantorelle/1000.000000/dev-42"});
    EXPECT_EQ(view->getURL(), "https://board.example/leaderboards/showList/vantorelle/1000.000000/dev-42");
}

// A press without a device must leave no trace at all, so the page, the animation, the dimming,
// the platform messages and the server are each checked.
TEST_F(LeaderboardTest, WithoutADeviceTheButtonDoesNothingAtAll) {
    MainLobbyUI* lobby = showLobby();
    ASSERT_NE(lobby, nullptr);
    ASSERT_FALSE(UserData::getInstance()->haveDeviceUDID());
    // Drops the messages sent while the lobby was opening, so that the empty check below covers
    // the press alone.
    driver_.platform().clear();
    engine::Node* button = leaderBoardButton();
    driver_.tapNode(button);
    driver_.step(30);
    EXPECT_FALSE(lobby->isLeaderBoardShown());
    EXPECT_TRUE(driver_.backend().webViews().loads().empty());
    EXPECT_FLOAT_EQ(button->getScaleX(), 1.0f);
    EXPECT_EQ(button->getNumberOfRunningActions(), 0u) << "no press animation";
    EXPECT_FALSE(dimmed());
    EXPECT_TRUE(driver_.platform().messages().empty());
    // Lets a post sent by mistake reach the server before the count is read; otherwise zero could
    // just mean too early.
    EXPECT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
    EXPECT_EQ(server_.count(), 0) << "no score posted";
}

TEST_F(LeaderboardTest, WhileOpenEveryLobbyButtonIsIgnored) {
    setTotalSpins(2000);
    MainLobbyUI* lobby = openWithDevice();
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(server_.waitForPost());
    deliverAnswer();
    driver_.step(30);
    // Cleared once the page is open, so any message found below comes from the ignored presses.
    driver_.platform().clear();
    engine::Node* button = leaderBoardButton();
    // Through the handler itself: the page covers the buttons on screen.
    lobby->mainLobbyButtonselector(button);
    for (const char* member : {"m_deluxSlotsButton", "m_superSpinButton", "m_settingButton"})
        lobby->mainLobbyButtonselector(driver_.findByMember(member));
    // Gives a screen change or a second post time to show itself before the checks.
    driver_.step(90);
    deliverAnswer();
    EXPECT_EQ(driver_.backend().webViews().loads().size(), 1u) << "a second press changes nothing";
    EXPECT_TRUE(driver_.platform().messages().empty());
    EXPECT_EQ(shownLobby(), lobby);
    EXPECT_FALSE(engine::Director::getInstance().isInTransition());
    EXPECT_EQ(SlotsDataManager::sharedManager()->getSpinPrefix(), "Delux");
    EXPECT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
    // The one post is the one made by opening the page.
    EXPECT_EQ(server_.count(), 1);
}

TEST_F(LeaderboardTest, TouchInsideKeepsItOutsideClosesIt) {
    MainLobbyUI* lobby = openWithDevice();
    ASSERT_NE(lobby, nullptr);
    // The page is centred on (240, 469.7) and drawn at 0.85 of 480 by 811.3, so it covers about x
    // 36 to 444 and y 125 to 814. This tap lands in the middle of it, and (10, 10) further down
    // falls outside.
    driver_.tap(engine::Vec2(240, 470));
    EXPECT_TRUE(lobby->isLeaderBoardShown());
    EXPECT_EQ(interstitials(), 0u);

    driver_.tap(engine::Vec2(10, 10));
    EXPECT_FALSE(lobby->isLeaderBoardShown());
    EXPECT_EQ(lobby->getLeaderBoardView(), nullptr);
    EXPECT_TRUE(driver_.backend().webViews().openViews().empty());
    // Asked for once, by the close; the touch inside the page asked for none.
    EXPECT_EQ(interstitials(), 1u);
    EXPECT_FALSE(dimmed());
}

TEST_F(LeaderboardTest, CloseButtonClosesItOnce) {
    MainLobbyUI* lobby = openWithDevice();
    ASSERT_NE(lobby, nullptr);
    deliverAnswer();
    ASSERT_EQ(driver_.backend().webViews().loads().size(), 1u);
    // Takes the last child as the close menu, and the count below confirms that it holds a single
    // item.
    engine::Node* menu = lobby->getLeaderBoardView()->getChildren().back().get();
    ASSERT_EQ(menu->getChildrenCount(), 1u);
    ASSERT_TRUE(driver_.tapNode(menu->getChildren()[0].get()));
    driver_.step(5);
    EXPECT_FALSE(lobby->isLeaderBoardShown());
    EXPECT_EQ(interstitials(), 1u);
    EXPECT_TRUE(driver_.backend().webViews().openViews().empty());

    // Opened again after closing: a fresh page.
    driver_.step(30);
    driver_.tapNode(leaderBoardButton());
    EXPECT_TRUE(lobby->isLeaderBoardShown());
    deliverAnswer();
    // The backend's list of loads runs on across pages: one from the first opening and one from
    // the second.
    EXPECT_EQ(driver_.backend().webViews().loads().size(), 2u);
}

// The same key has two meanings: with the page open it closes the page and the game goes on, and
// with the page gone it ends the game with status 0.
TEST_F(LeaderboardTest, BackKeyClosesThePageInsteadOfEndingTheGame) {
    MainLobbyUI* lobby = openWithDevice();
    ASSERT_NE(lobby, nullptr);
    engine::LogCapture log;
    driver_.pressBack();
    EXPECT_FALSE(lobby->isLeaderBoardShown());
    EXPECT_EQ(interstitials(), 1u);
    EXPECT_FALSE(engine::Director::getInstance().hasEnded());
    // Still empty here, which sets "the game has not exited" apart from an exit with status 0.
    EXPECT_FALSE(exitStatus_.has_value());
    EXPECT_TRUE(log.contains("came here"));

    driver_.pressBack();
    EXPECT_TRUE(engine::Director::getInstance().hasEnded());
    EXPECT_EQ(exitStatus_, 0);
}

// What counts is whether the service works, not whether it took the score: a 400 answer still
// loads the page, while a 503 or a refused connection puts up the notice instead.
TEST_F(LeaderboardTest, ThePageSaysSoWhenTheServiceCannotBeReached) {
    ScoreServer refusing(400);
    ScoreServer failing(503);
    struct Case {
        const char* name;
        ScoreServer* server;  // null: nothing listening
        bool unreachable;
    };
    const Case cases[] = {
        {"answered", &server_, false},
        {"refused the score: the service is there", &refusing, false},
        {"the service failing", &failing, true},
        {"nothing listening", nullptr, true},
    };
    // Built once outside the loop, as an address at which nothing answers.
    const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::closedPort());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("VANTORELLE_SCORE_SERVER", c.server ? c.server->base().c_str() : closed.c_str(), 1);
        // A held answer shows the page stays as it is until the answer comes; a refused
        // connection answers at once.
        if (c.server) c.server->hold();
        MainLobbyUI* lobby = openWithDevice();
        ASSERT_NE(lobby, nullptr);
        // Loads add up over the cases, so each case compares with the number at its own start.
        const std::size_t loadsBefore = driver_.backend().webViews().loads().size();
        if (c.server) {
            ASSERT_TRUE(c.server->waitForPost());
            driver_.step(2);
            // With the answer held, the page must show neither result: no notice, no load, just
            // the waiting state.
            EXPECT_FALSE(lobby->isLeaderBoardUnreachable()) << "not before the answer";
            EXPECT_TRUE(lobby->isLeaderBoardWaiting());
            EXPECT_EQ(driver_.backend().webViews().loads().size(), loadsBefore) << "not before the answer";
            c.server->release();
        }
        ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        driver_.step(2);
        EXPECT_EQ(lobby->isLeaderBoardUnreachable(), c.unreachable);
        EXPECT_FALSE(lobby->isLeaderBoardWaiting());
        // An unreachable service leaves no page to fail loading; a reachable one gets its page.
        EXPECT_EQ(driver_.backend().webViews().loads().size(), loadsBefore + (c.unreachable ? 0 : 1));
        // An unreachable service leaves the address empty as well, so the web view has nothing to
        // retry or show.
        EXPECT_EQ(lobby->getLeaderBoardView()->getURL().empty(), c.unreachable);
        engine::Node* notice = lobby->getLeaderBoardView()->getChildByName("leaderboardUnreachable");
        EXPECT_EQ(notice != nullptr, c.unreachable);
        if (notice) {
            // The notice covers the page and leaves its close button on top.
            EXPECT_EQ(notice->getContentSize(), lobby->getLeaderBoardView()->getContentSize());
            // 1000 is the local z-order of the close button's menu, so the notice must stay below
            // it for the page to remain closable.
            EXPECT_LT(notice->getLocalZOrder(), 1000);
        }
        // Called directly with no sender; the next case needs a lobby without an open page.
        lobby->closeLeaderBoard(nullptr);
        driver_.step(30);
    }
    // An answer that comes after the page was closed changes nothing, whichever it is.
    for (ScoreServer* late : {&failing, &server_}) {
        SCOPED_TRACE(late == &failing ? "late failure" : "late answer");
        ::setenv("VANTORELLE_SCORE_SERVER", late->base().c_str(), 1);
        // Holding the answer fixes the order: it cannot arrive until the page has been closed and
        // release is called.
        late->hold();
        MainLobbyUI* lobby = openWithDevice();
        ASSERT_NE(lobby, nullptr);
        // Keeps the view alive after the lobby lets go of it, so that its children and address can
        // still be read below.
        engine::RefPtr<engine::WebView> closedPage(lobby->getLeaderBoardView());
        lobby->closeLeaderBoard(nullptr);
        const std::size_t loadsBefore = driver_.backend().webViews().loads().size();
        late->release();
        ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        driver_.step(2);
        EXPECT_EQ(closedPage->getChildByName("leaderboardUnreachable"), nullptr);
        EXPECT_TRUE(closedPage->getURL().empty()) << "a closed page loads nothing";
        EXPECT_EQ(driver_.backend().webViews().loads().size(), loadsBefore);
        driver_.step(30);
    }
    ::setenv("VANTORELLE_SCORE_SERVER", server_.base().c_str(), 1);
}

// Reads the drawing order of the last frame in each state of the page: level labels first, then
// the dimming, then the page or its notice.
TEST_F(LeaderboardTest, ThePageAndItsNoticesDrawOverEveryPartOfTheLobby) {
    // A new player: every lockable machine shows the level that unlocks it.
    const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::closedPort());
    struct Case {
        const char* name;
        std::string scores;
        bool held;
        const char* notice;  // the notice over the page, or null for the page itself
    };
    const Case cases[] = {
        {"waiting for the service", server_.base(), true, "leaderboardWaiting"},
        {"service unreachable", closed, false, "leaderboardUnreachable"},
        {"page loaded", server_.base(), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("VANTORELLE_SCORE_SERVER", c.scores.c_str(), 1);
        if (c.held) server_.hold();
        MainLobbyUI* lobby = openWithDevice();
        ASSERT_NE(lobby, nullptr);
        // A held post never lets the client go idle, so this case waits only for the server to
        // receive it; the others wait for the full answer.
        if (c.held) {
            ASSERT_TRUE(server_.waitForPost());
        } else {
            deliverAnswer();
        }
        driver_.step();
        engine::WebView* page = lobby->getLeaderBoardView();
        ASSERT_NE(page, nullptr);
        // In the loaded case the web view itself is the node to look for.
        const engine::Node* top = c.notice ? page->getChildByName(c.notice) : page;
        ASSERT_NE(top, nullptr);
        const std::vector<engine::testing::DrawRecord>& frame = driver_.backend().renderer().lastFrame();
        // frame.size() stands for "not drawn", since no valid index reaches it; the two ASSERT_LT
        // checks below rely on this.
        std::size_t lastLevel = 0, levels = 0, topAt = frame.size(), dimAt = frame.size();
        const engine::Node* dim = driver_.findByMember("m_colorNode");
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // rfind with position 0 matches only at the start of the text, so "LEVEL 5" counts and
            // "NEXT LEVEL 5" does not.
            if (frame[i].text.rfind("LEVEL ", 0) == 0) {
                lastLevel = i;
                ++levels;
            }
            // Keeps the first draw of the top node but, on the next line, the last draw of the
            // dimming. With topAt above dimAt, every draw of the page therefore comes after every
            // draw of the dimming.
            if (frame[i].node == top && topAt == frame.size()) topAt = i;
            if (frame[i].node == dim) dimAt = i;
        }
        // Also gives lastLevel its meaning: with no labels drawn it would stay 0 and the order
        // check would say little.
        EXPECT_EQ(levels, 4u) << "the four locked machines' labels are drawn";
        ASSERT_LT(topAt, frame.size());
        ASSERT_LT(dimAt, frame.size());
        EXPECT_GT(dimAt, lastLevel) << "the dimming covers the level labels";
        EXPECT_GT(topAt, dimAt) << "the page is over the dimming";
        // Must come before the wait, because a held post would keep the client busy.
        if (c.held) server_.release();
        ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        lobby->closeLeaderBoard(nullptr);
        driver_.step(30);
    }
    ::setenv("VANTORELLE_SCORE_SERVER", server_.base().c_str(), 1);
}

}  // namespace
}  // namespace lobbytest
