// The desktop's web views: the panel shown over the page's rectangle, the decision to send the
// address to the browser (a game in a window does, screenshot runs and tests never do), and the
// lobby's leaderboard with the panel in it, closed by the game's own button.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "DesktopWebView.h"
#include "LobbyUI/MainLobbyUI.h"
#include "engine/base/HttpClient.h"
#include "engine/base/Log.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Services.h"
#include "engine/testing/TestDriver.h"
#include "support/GameFixtures.h"
#include "support/ScoreServer.h"
#include "support/TestSupport.h"

namespace {

using Mode = DesktopWebView::Mode;

/// Records the addresses it is asked to open, failing to start when told to; the outcomes of the
/// started ones wait until the test tells them.
struct FakeOpener {
    // A shared pointer, like the two fields below, because opener() gives copies of these pointers
    // to the backend: the function it returns and the test then work on the same lists and the
    // same flag.
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<bool> fails = std::make_shared<bool>(false);
    std::shared_ptr<std::vector<DesktopWebView::Opened>> pending =
        std::make_shared<std::vector<DesktopWebView::Opened>>();
    // The pointers are captured by value, so the function stays valid on its own, and a change to
    // *fails after install() applies from the next call on. The address is recorded before the
    // flag is looked at, so a start that fails still counts in opened.
    DesktopWebView::Opener opener() const {
        return [opened = opened, fails = fails, pending = pending](const std::string& url,
                                                                   DesktopWebView::Opened outcome) {
            opened->push_back(url);
            if (*fails)
                return engine::Status::failure("xdg-open: cannot be started: No such file or directory");
            // Only a start that succeeds leaves an outcome to tell. A failed one reports through
            // the return value alone and its callback is dropped uncalled.
            pending->push_back(std::move(outcome));
            return engine::Status::success();
        };
    }
    /// Tells every started opener's outcome.
    void finish(const engine::Status& outcome) const {
        // The list is emptied before anything is told, so an outcome that starts the opener again
        // adds to the fresh list instead of changing the one being walked, and no outcome is told
        // twice. The callbacks, and whatever they hold, are let go when this method returns.
        std::vector<DesktopWebView::Opened> waiting;
        waiting.swap(*pending);
        for (const DesktopWebView::Opened& told : waiting) told(outcome);
    }
};

/// Installs a web-view backend over the test driver's recorder; puts the recorder back.
class BackendGuard {
public:
    explicit BackendGuard(std::shared_ptr<engine::WebViewBackend> backend)
        : installed_(over(std::move(backend))) {}

private:
    // Static because it runs while installed_ is still being initialised.
    static engine::Services over(std::shared_ptr<engine::WebViewBackend> backend) {
        // Starts from a copy of the services in force and swaps only the web views, so the
        // renderer and the rest stay those of the test driver. A driver must therefore exist
        // before the guard is made.
        engine::Services services = engine::ScopedServices::installed();
        services.webViews = std::move(backend);
        return services;
    }
    // Its lifetime is the installation: building it puts the changed services in place and
    // destroying it brings back the earlier ones.
    engine::ScopedServices installed_;
};

class DesktopWebViewTest : public ::testing::Test {
protected:
    ~DesktopWebViewTest() override {
        // An outcome still waiting holds its panel, whose button holds the opener and so this list:
        // the browser that never answered is forgotten, as a real one's answer would end the wait.
        fake_.pending->clear();
    }

    /// Installs a backend of the mode with the fake opener.
    void install(Mode mode) {
        // Call this before a page is loaded, and once per test: a second call would build its
        // guard before the first one is destroyed, so the two would not be undone in reverse
        // order.
        guard_ = std::make_unique<BackendGuard>(
            std::make_shared<DesktopWebView>(mode, "AgencyFB-Bold.ttf", fake_.opener()));
    }

    /// A web view placed as the screens place the leaderboard, in a running scene.
    engine::WebView* showPage(const std::string& url) {
        // Each call runs a fresh screen, so a test that loops over addresses must look up the
        // panel again every time. The view measures 480 by 811.3 units and is drawn at 0.85, about
        // 408 by 690. The address is loaded before the view joins the screen, and the step at the
        // end runs a frame with the view in place.
        engine::Layer* screen = engine::Layer::create();
        driver_.runNode(screen);
        engine::WebView* view = engine::WebView::create();
        view->setPosition(240, 854 * 0.55f);
        view->setContentSize(engine::Size(480, 854 * 0.95f));
        view->loadURL(url);
        view->setScalesPageToFit(false);
        view->setScale(0.85f);
        screen->addChild(view);
        driver_.step();
        return view;
    }

    // Members are destroyed from the last to the first: guard_ goes while driver_ still lives, so
    // the driver's own services are back in place before the driver is torn down.
    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    engine::testing::TestDriver driver_;
    FakeOpener fake_;
    std::unique_ptr<BackendGuard> guard_;
};

// What follows the scheme is 75 characters long, well over the 44 the panel shows by default, so
// this address also serves to test the cutting.
const std::string kPage =
    "https://board.example/leaderboards/showList/vantorelle/1000.000000/0123456789abcdef";

// The arguments go through the real parser, so both spellings, "--screenshot shot.png" and
// "--screenshot=shot.png", are shown to lead to the offscreen mode, and options such as --window
// or --gallery are shown not to.
TEST(DesktopWebViewMode, WindowRunsOpenTheBrowserScreenshotRunsNever) {
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
    };
    const Case cases[] = {
        {{}, Mode::Window},
        {{"--mute", "--window", "720x1280"}, Mode::Window},
        {{"--gallery"}, Mode::Window},
        {{"--screenshot", "shot.png"}, Mode::Offscreen},
        {{"--screenshot=shot.png", "--after", "3"}, Mode::Offscreen},
    };
    for (const Case& c : cases) {
        engine::Result<RunnerOptions> options = parseRunnerOptions(c.arguments);
        ASSERT_TRUE(options) << options.error();
        EXPECT_EQ(DesktopWebView::modeFor(options.value()), c.mode) << ::testing::PrintToString(c.arguments);
    }
    EXPECT_EQ(DesktopWebView().mode(), Mode::Offscreen) << "a backend made without a mode opens nothing";
}

// The limit counts what is left after the scheme, which is matched in either case. Exactly 44
// characters stay whole. A longer address keeps its first 41 and gets three dots, 44 in total;
// with a limit of 10 it keeps 7, giving "board.e...".
TEST(DesktopWebViewAddress, ShownWithoutSchemeAndCutToFit) {
    EXPECT_EQ(DesktopWebView::shortenAddress("https://board.example/top"), "board.example/top");
    EXPECT_EQ(DesktopWebView::shortenAddress("HTTP://board.example"), "board.example");
    const std::string exact(44, 'a');
    EXPECT_EQ(DesktopWebView::shortenAddress("https://" + exact), exact);
    const std::string shown = DesktopWebView::shortenAddress(kPage);
    EXPECT_EQ(shown.size(), 44u);
    EXPECT_EQ(shown, "board.example/leaderboards/showList/vanto...");
    EXPECT_EQ(DesktopWebView::shortenAddress(kPage, 10), "board.e...");
}

TEST_F(DesktopWebViewTest, InAWindowThePageGoesToTheBrowserOnceAndAgainFromTheButton) {
    install(Mode::Window);
    engine::WebView* view = showPage(kPage);
    WebViewPanel* panel = DesktopWebView::panelOf(*view);
    ASSERT_NE(panel, nullptr);
    // Loading the page asks the opener once, and the frame run by showPage does not ask again.
    EXPECT_EQ(*fake_.opened, std::vector<std::string>{kPage});
    EXPECT_EQ(panel->getStatus(), WebViewPanel::kOpening) << "not opened before the opener says so";
    // The outcome reaches the panel inside this call, so the status can be checked without running
    // another frame.
    fake_.finish(engine::Status::success());
    EXPECT_EQ(panel->getStatus(), WebViewPanel::kOpened);
    EXPECT_EQ(panel->getShownAddress(), DesktopWebView::shortenAddress(kPage));
    EXPECT_EQ(panel->getContentSize(), view->getContentSize()) << "the panel covers the page";

    ASSERT_NE(panel->getOpenButton(), nullptr);
    ASSERT_TRUE(panel->getOpenButton()->isVisible());
    // This second start is never answered here; its outcome stays in the waiting list until the
    // fixture's destructor clears it.
    ASSERT_TRUE(driver_.tapNode(panel->getOpenButton()));
    EXPECT_EQ(*fake_.opened, (std::vector<std::string>{kPage, kPage}));
}

TEST_F(DesktopWebViewTest, OffscreenNothingIsEverOpened) {
    install(Mode::Offscreen);
    // Capturing starts before the page is loaded, so messages written during loading are caught as
    // well as those from the tap.
    engine::LogCapture log;
    engine::WebView* view = showPage(kPage);
    WebViewPanel* panel = DesktopWebView::panelOf(*view);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getStatus(), "");
    ASSERT_TRUE(panel->getOpenButton()->isVisible()) << "the screenshot shows what a player would see";
    ASSERT_TRUE(driver_.tapNode(panel->getOpenButton()));
    // The third way to reach the opener, after the first load and the button. The empty list below
    // covers all three at once.
    view->loadURL(kPage);
    EXPECT_TRUE(fake_.opened->empty());
    EXPECT_TRUE(log.contains("offscreen run"));
}

TEST_F(DesktopWebViewTest, AddressesOtherThanHttpAreNeverOpened) {
    install(Mode::Window);
    // The last address has the right scheme and is refused for its space, so the check covers the
    // characters as well as the scheme.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://board.example/a b"}) {
        engine::WebView* view = showPage(url);
        WebViewPanel* panel = DesktopWebView::panelOf(*view);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getStatus(), WebViewPanel::kRefused) << url;
        // With the button hidden the player has no way to send a refused address a second time.
        EXPECT_FALSE(panel->getOpenButton()->isVisible()) << url;
    }
    EXPECT_TRUE(fake_.opened->empty());
}

TEST_F(DesktopWebViewTest, BrowserThatCannotStartIsSaidOnThePanel) {
    install(Mode::Window);
    *fake_.fails = true;
    engine::LogCapture log;
    engine::WebView* view = showPage(kPage);
    WebViewPanel* panel = DesktopWebView::panelOf(*view);
    ASSERT_NE(panel, nullptr);
    // No finish() is needed to get here: the failure came back as the opener's return value while
    // the page was loading.
    EXPECT_EQ(panel->getStatus(), WebViewPanel::kOpenFailed);
    EXPECT_TRUE(log.contains("xdg-open: cannot be started"));
    EXPECT_TRUE(panel->getOpenButton()->isVisible()) << "the player may try again";
    *fake_.fails = false;
    ASSERT_TRUE(driver_.tapNode(panel->getOpenButton()));
    // Only the second try is waiting, since the failed start added no outcome, so this success
    // belongs to the tap above.
    fake_.finish(engine::Status::success());
    EXPECT_EQ(panel->getStatus(), WebViewPanel::kOpened);
    // Two entries, because the fake records the failed try too.
    EXPECT_EQ(fake_.opened->size(), 2u);
}

// Here the start itself succeeds and the failure comes later through the callback, a different
// path from the test above, which must end in the same status and also reach the log.
TEST_F(DesktopWebViewTest, AnOpenerThatStartsButFailsIsSaidOnThePanel) {
    install(Mode::Window);
    struct Case {
        const char* name;
        engine::Status outcome;
        const char* status;
    };
    const Case cases[] = {
        {"opener found no browser", engine::Status::failure("xdg-open: exited with status 3"),
         WebViewPanel::kOpenFailed},
        {"opener killed", engine::Status::failure("xdg-open: ended by signal 9"), WebViewPanel::kOpenFailed},
        {"browser took the address", engine::Status::success(), WebViewPanel::kOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message logged in an earlier round is not counted for
        // this one.
        engine::LogCapture log;
        engine::WebView* view = showPage(kPage);
        WebViewPanel* panel = DesktopWebView::panelOf(*view);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getStatus(), WebViewPanel::kOpening);
        // Exactly one outcome is waiting, that of this round's page, as the previous round's
        // finish() emptied the list.
        fake_.finish(c.outcome);
        EXPECT_EQ(panel->getStatus(), c.status);
        EXPECT_TRUE(panel->getOpenButton()->isVisible()) << "the player may try again";
        if (!c.outcome) {
            EXPECT_TRUE(log.contains(c.outcome.error())) << c.outcome.error();
        }
    }
}

TEST_F(DesktopWebViewTest, PanelFollowsTheViewAndALaterAddressReplacesIt) {
    install(Mode::Offscreen);
    engine::Layer* screen = engine::Layer::create();
    driver_.runNode(screen);
    engine::WebView* view = engine::WebView::create();
    view->loadURL("https://board.example/first");  // before the view has its size
    // The size is set only after the address was loaded, so a panel that measured the view at
    // loading time would fail the check for 300 by 500.
    view->setContentSize(engine::Size(300, 500));
    screen->addChild(view);
    driver_.step();
    WebViewPanel* panel = DesktopWebView::panelOf(*view);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getContentSize(), engine::Size(300, 500));

    view->loadURL("https://board.example/second");
    // The children are counted directly because panelOf returns a single panel and would hide an
    // old one left behind by the second load. Each child that is a panel adds 1, as true converts
    // to 1.
    int panels = 0;
    for (const auto& child : view->getChildren())
        panels += dynamic_cast<WebViewPanel*>(child.get()) != nullptr;
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(DesktopWebView::panelOf(*view)->getURL(), "https://board.example/second");
}

/// The lobby's leaderboard with the desktop backend: the panel sits inside the page, and the
/// game's own close button above it still closes the page.
class LobbyLeaderboardTest : public DesktopWebViewTest {
protected:
    /// The lobby with its leaderboard button pressed.
    MainLobbyUI* pressLeaderboard() {
        // Null stands for any failed step: the scene's first child is not the lobby, the button
        // could not be tapped, or the page did not show. One ASSERT_NE in the test covers them
        // all.
        driver_.runScene(MainLobbyUI::createScene());
        driver_.step();
        auto* lobby = dynamic_cast<MainLobbyUI*>(driver_.scene()->getChildren().front().get());
        if (!lobby || !driver_.tapNode(driver_.findByTag(MainLobbyUI::kTagLeaderBoard))) return nullptr;
        return lobby->isLeaderBoardShown() ? lobby : nullptr;
    }
    /// Lets the score post's answer reach the page.
    void deliverAnswer() {
        // The wait comes before the steps, since frames run before the answer is in would have
        // nothing to deliver. Do not call this while the server holds the post: the client would
        // stay busy until the limit runs out.
        EXPECT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        driver_.step(2);
    }

    // Must be declared before player_, which is initialised with this server's address.
    testsupport::ScoreServer server_;
    testsupport::LeaderboardPlayerGuard player_{server_.base()};
};

TEST_F(LobbyLeaderboardTest, PanelOpensTheBoardAndTheGamesCloseButtonStillCloses) {
    install(Mode::Window);
    // Held before the button is pressed; otherwise the answer could arrive before the checks for
    // the waiting state.
    server_.hold();
    MainLobbyUI* lobby = pressLeaderboard();
    ASSERT_NE(lobby, nullptr);
    engine::WebView* view = lobby->getLeaderBoardView();
    ASSERT_NE(view, nullptr);
    // Makes sure the post has really reached the server, so the missing panel below is due to the
    // held answer and not to a request that was never sent.
    ASSERT_TRUE(server_.waitForPost());
    driver_.step(2);
    EXPECT_EQ(DesktopWebView::panelOf(*view), nullptr) << "no panel before the service answered";
    EXPECT_TRUE(fake_.opened->empty()) << "nothing opened before the service answered";
    server_.release();
    deliverAnswer();
    WebViewPanel* panel = DesktopWebView::panelOf(*view);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(fake_.opened->size(), 1u);
    EXPECT_EQ(fake_.opened->front(),
              "https://board.example/leaderboards/showList/vantorelle/1000.000000/"
              "0123456789abcdef0123456789abcdef");
    fake_.finish(engine::Status::success());
    EXPECT_EQ(panel->getStatus(), WebViewPanel::kOpened);

    // The panel's button is inside the page: it opens again and leaves the page open.
    ASSERT_TRUE(driver_.tapNode(panel->getOpenButton()));
    EXPECT_EQ(fake_.opened->size(), 2u);
    EXPECT_TRUE(lobby->isLeaderBoardShown());

    // The close button the lobby put on the page is above the panel and still works.
    engine::Node* close = nullptr;
    // Only direct children of the view are searched, so the panel's own button, which lies deeper,
    // is not mistaken for the close button. The lobby's menu is recognised by its z-order of 1000.
    for (const auto& child : view->getChildren()) {
        if (auto* menu = dynamic_cast<engine::Menu*>(child.get()); menu && child->getLocalZOrder() == 1000)
            close = menu->getChildren().empty() ? nullptr : menu->getChildren().front().get();
    }
    ASSERT_NE(close, nullptr);
    // The button's parent is compared, not the button, because z-orders rank siblings and it is
    // the menu that stands beside the panel in the view.
    EXPECT_GT(close->getParent()->getLocalZOrder(), panel->getLocalZOrder());
    ASSERT_TRUE(driver_.tapNode(close));
    EXPECT_FALSE(lobby->isLeaderBoardShown());
    EXPECT_EQ(fake_.opened->size(), 2u) << "closing opens nothing";
}

TEST_F(LobbyLeaderboardTest, AServiceThatCannotBeReachedOpensNothingAndSaysSo) {
    install(Mode::Window);
    // Nothing listens on this port, so the post fails to connect. The address must be set before
    // the leaderboard is pressed, as it replaces the running server's address given by player_.
    const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::closedPort());
    ::setenv("VANTORELLE_SCORE_SERVER", closed.c_str(), 1);
    MainLobbyUI* lobby = pressLeaderboard();
    ASSERT_NE(lobby, nullptr);
    deliverAnswer();
    // Both flags are checked: the page has to leave the waiting state as well as enter the
    // unreachable one.
    EXPECT_TRUE(lobby->isLeaderBoardUnreachable());
    EXPECT_FALSE(lobby->isLeaderBoardWaiting());
    EXPECT_EQ(DesktopWebView::panelOf(*lobby->getLeaderBoardView()), nullptr);
    EXPECT_TRUE(fake_.opened->empty()) << "no browser with a page that cannot load";
    // The notice keeps the game's close button.
    lobby->closeLeaderBoard(nullptr);
    EXPECT_FALSE(lobby->isLeaderBoardShown());
    EXPECT_TRUE(fake_.opened->empty());
}

}  // namespace
