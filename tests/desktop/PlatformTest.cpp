// The desktop's side of the native bridge, frame by frame on the recording backend: the device
// identifier, toasts, and the simulated banner, interstitial and rewarded video.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "DesktopPlatform.h"
#include "DeviceId.h"
#include "NativeBridge/NativeMessages.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Services.h"
#include "engine/scene/View.h"
#include "engine/testing/TestDriver.h"
#include "support/TestSupport.h"

using engine::Variant;
using engine::VariantMap;
using engine::Vec2;
using engine::testing::DrawRecord;

namespace {

// One message as the listener got it. Keeping the parameters next to the method name lets a test
// check the order of the answers first and then open the payload of one of them by index.
struct Received {
    std::string method;
    Variant params;
};

// Reads the whole file, its last newline included. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison in the test and not as an exception.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A screen listening to the platform's answers, as the lobby and the slot screen do.
class Listener {
public:
    // Registers one handler per answer, all under a single group name so that one call can take
    // them off again. Each handler captures this, so the listener must stay at the same address
    // and live until its group is removed. The method is captured as a pointer, not as text, which
    // works because the names outlast the loop.
    explicit Listener(engine::Node* screen) {
        for (const char* method :
             {NativeMessages::SetDeviceUDID, NativeMessages::VideoAdsStatusUpdate,
              NativeMessages::GiveRewardForVideoAds, NativeMessages::InterstitialClosed}) {
            engine::NativeBridge::getInstance().registerHandler(
                "PlatformTest", method,
                [this, method](engine::Ref*, const Variant& params) {
                    received.push_back({method, params});
                },
                screen);
        }
    }
    // Removal goes by group name and not by listener: a second Listener in the same test registers
    // under the same name, so whichever is destroyed first asks for the removal of the whole
    // group.
    ~Listener() { engine::NativeBridge::getInstance().removeGroup("PlatformTest"); }
    // Names in the order of arrival. Comparing the result with an expected vector checks the
    // sequence, the count and the absence of further answers in one go.
    std::vector<std::string> methods() const {
        std::vector<std::string> names;
        for (const Received& r : received) names.push_back(r.method);
        return names;
    }
    std::vector<Received> received;
};

// Gives each test a data folder, a driver with a running screen, a listener on that screen and a
// platform installed behind the bridge. Tests send a message, step or advance the driver, and then
// look at the answers received, the overlay's state or the last frame drawn.
class PlatformTest : public ::testing::Test {
protected:
    // The order matters: the driver comes first because the nodes and the bridge are used under
    // it, the screen must exist before the listener registers on it, and the platform must exist
    // before it is installed. The closing step gets the first frame over with, so that tests start
    // from a running scene.
    void SetUp() override {
        driver_ = std::make_unique<engine::testing::TestDriver>();
        fonts_ = std::make_unique<testsupport::SearchPathGuard>(std::string(VANTORELLE_RESOURCES_DIR) +
                                                                "/Graphics/data/fonts");
        screen_ = engine::Node::create();
        driver_->runNode(screen_);
        listener_ = std::make_unique<Listener>(screen_);
        platform_ = makePlatform(data_.path());
        usePlatform(platform_);
        driver_->step();
    }
    // Taken down by hand so that the order does not depend on how the members are declared: the
    // platform is uninstalled first, then the handlers and the platform go, and the driver they
    // were used under is last. The data folder is a plain member and outlives all of them.
    void TearDown() override {
        platformInstalled_.reset();
        listener_.reset();
        platform_.reset();
        fonts_.reset();
        driver_.reset();
    }
    // A new instance on a folder used before plays the part of a restarted application, as nothing
    // but the folder is handed over.
    static std::shared_ptr<DesktopPlatform> makePlatform(const std::string& folder) {
        return std::make_shared<DesktopPlatform>(folder);
    }
    static void send(const std::string& method, const Variant& params = Variant()) {
        engine::NativeBridge::getInstance().send(method, params);
    }
    /// Texts drawn in the last frame.
    std::vector<std::string> textsDrawn() const {
        std::vector<std::string> texts;
        for (const DrawRecord& record : driver_->renderer().lastFrame()) {
            if (record.type == DrawRecord::Type::Text) texts.push_back(record.text);
        }
        return texts;
    }
    // Matches part of a text, so a caller can look for one phrase inside a longer label.
    bool drawn(const std::string& text) const {
        for (const std::string& t : textsDrawn()) {
            if (t.find(text) != std::string::npos) return true;
        }
        return false;
    }
    /// Index of the first text draw containing the text in the last frame, or −1.
    int drawIndexOf(const std::string& text) const {
        // The index counts every record of the frame, not just the texts. It can therefore be used
        // directly on lastFrame(), and of two indexes the larger one was drawn later, that is, on
        // top.
        const auto& frame = driver_->renderer().lastFrame();
        for (std::size_t i = 0; i < frame.size(); ++i) {
            if (frame[i].type == DrawRecord::Type::Text && frame[i].text.find(text) != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    }
    /// A full-screen listener in the running scene at a popup's z-order; counts the touches it hears.
    engine::Node* addPopup(int* heard) {
        // The popup stands in for whatever the game shows on top. Its counter rises only when a
        // touch gets past the overlay, so an unchanged count means the overlay kept the touch. The
        // counter is held by pointer and must live as long as the test sends touches.
        auto* popup = engine::Node::create();
        driver_->scene()->addChild(popup, 100000);
        auto* touches = engine::EventListenerTouchOneByOne::create();
        touches->setSwallowTouches(true);
        touches->onTouchBegan = [heard](engine::Touch*, engine::Event*) {
            ++*heard;
            return true;
        };
        engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(touches, popup);
        return popup;
    }

    testsupport::TempDir data_;
    std::unique_ptr<engine::testing::TestDriver> driver_;
    std::unique_ptr<testsupport::SearchPathGuard> fonts_;
    engine::Node* screen_ = nullptr;
    std::unique_ptr<Listener> listener_;
    std::shared_ptr<DesktopPlatform> platform_;
    // Optional so that the installed platform can be taken out and replaced in the middle of a
    // test, and taken out before the driver goes.
    std::optional<engine::ScopedServices> platformInstalled_;
    /// The bridge's platform side from now on, over the driver's (null: none).
    void usePlatform(std::shared_ptr<DesktopPlatform> platform) {
        // The old scope has to end before withPlatform runs. With emplace alone the argument would
        // be evaluated first, while the previous platform was still installed.
        platformInstalled_.reset();
        platformInstalled_.emplace(testsupport::withPlatform(std::move(platform)));
    }
};

// --- device identifier -------------------------------------------------------------------------

TEST_F(PlatformTest, DeviceIdentifierIsAnsweredLaterOnTheMainThreadNotInsideTheSend) {
    send(NativeMessages::GetDeviceUDID);
    // Checked before any step: an answer given inside send would already be in the list, while a
    // queued one only shows as pending work on the main thread.
    EXPECT_TRUE(listener_->received.empty());
    EXPECT_GT(engine::MainThreadQueue::getInstance().pending(), 0u);
    driver_->step(3);
    ASSERT_EQ(listener_->methods(), std::vector<std::string>{NativeMessages::SetDeviceUDID});
    const std::string udid =
        engine::valueForKey(listener_->received[0].params.asMap(), NativeParams::Udid).asString();
    EXPECT_TRUE(DeviceId::isValid(udid)) << udid;
    EXPECT_EQ(udid.size(), 32u);
    // The file holds exactly the identifier told to the game and one newline, so what was answered
    // is also what a later run can read.
    EXPECT_EQ(readFile(data_.file(DeviceId::kFileName)), udid + "\n");
}

TEST_F(PlatformTest, SameIdentifierAcrossRestartsAndAnotherOnAnotherDataFolder) {
    // Installs the platform, asks it once and returns its answer. The list is cleared first so
    // that index 0 belongs to this request. The count uses EXPECT because ASSERT cannot be used in
    // a lambda that returns a value, so an empty list is handled separately and gives an empty
    // string.
    auto ask = [&](const std::shared_ptr<DesktopPlatform>& platform) {
        usePlatform(platform);
        listener_->received.clear();
        send(NativeMessages::GetDeviceUDID);
        driver_->step(3);
        EXPECT_EQ(listener_->received.size(), 1u);
        return listener_->received.empty()
                   ? std::string()
                   : engine::valueForKey(listener_->received[0].params.asMap(), NativeParams::Udid)
                         .asString();
    };
    const std::string first = ask(platform_);
    // Gives up the fixture's own hold on the first platform, so that the test does not keep it
    // alive once ask has installed its successor.
    platform_.reset();
    const std::string again = ask(makePlatform(data_.path()));
    EXPECT_EQ(again, first) << "a restart keeps the identifier";
    EXPECT_EQ(ask(makePlatform(data_.path())), first);

    testsupport::TempDir other;
    // A second folder shows that the identifier belongs to the data folder and not to the machine
    // or the process.
    const std::string elsewhere = ask(makePlatform(other.path()));
    EXPECT_TRUE(DeviceId::isValid(elsewhere));
    EXPECT_NE(elsewhere, first);
}

TEST(DeviceIdFile, DamagedFileIsReplacedAndUnwritableFolderStillGivesAnIdentifier) {
    testsupport::TempDir folder;
    // The cases are an empty file, one that is too short, one made of the letter Z only, and one
    // with a character more than the 32 of an identifier.
    for (const char* damaged :
         {"", "short", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "0123456789abcdef0123456789abcdef0"}) {
        folder.write(DeviceId::kFileName, damaged);
        engine::Result<std::string> made = DeviceId::loadOrCreate(folder.path());
        ASSERT_TRUE(made) << made.error();
        EXPECT_TRUE(DeviceId::isValid(made.value())) << "after '" << damaged << "'";
        // Loading a second time proves that the replacement was written to the file. Had it only
        // been returned, this call would meet the damaged text again and make another one.
        engine::Result<std::string> kept = DeviceId::loadOrCreate(folder.path());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept.value(), made.value()) << "the replacement is kept";
    }
    // A data folder that cannot exist: a file stands where its parent should be.
    folder.write("blocker", "a file");
    // The error has to name the folder, so that a reader of the log can tell which path failed.
    engine::Result<std::string> refused = DeviceId::loadOrCreate(folder.file("blocker/data"));
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error().find("blocker/data"), std::string::npos) << refused.error();

    // The capture starts before the platform is built, so it also catches a line logged by the
    // constructor. loadOrCreate reports the failure, while the platform carries on with a valid
    // identifier that is not stored.
    engine::LogCapture log;
    DesktopPlatform platform(folder.file("blocker/data"));
    EXPECT_TRUE(DeviceId::isValid(platform.deviceId()));
    EXPECT_TRUE(log.contains("this run only"));
}

TEST(DeviceIdFile, FreshIdentifiersDiffer) {
    // A set drops duplicates, so a size of 50 means that no two of the 50 identifiers were equal.
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) seen.insert(DeviceId::generate());
    EXPECT_EQ(seen.size(), 50u);
}

// --- toasts -----------------------------------------------------------------------------------------

TEST_F(PlatformTest, ToastShowsItsMessageOverTheSceneForAboutTwoSeconds) {
    // The label sits at the same z-order as a popup, so the later comparison of draw positions
    // shows the toast above the game's topmost content and not just above an empty scene.
    auto* content = engine::Label::createWithTTF("screen text", "AgencyFB-Bold.ttf", 20);
    ASSERT_NE(content, nullptr);
    driver_->scene()->addChild(content, 100000);
    send(NativeMessages::ShowToast, VariantMap{{NativeParams::Message, Variant("Not enough credits")}});
    driver_->step();
    EXPECT_EQ(platform_->overlay().currentToast(), "Not enough credits");
    EXPECT_TRUE(drawn("Not enough credits"));
    EXPECT_GT(drawIndexOf("Not enough credits"), drawIndexOf("screen text")) << "drawn over the scene";
    EXPECT_EQ(platform_->overlay().getParent(), driver_->scene());
    EXPECT_EQ(platform_->overlay().getLocalZOrder(), DesktopPlatform::kOverlayZOrder);

    // With the short step before it this is a little over 1.8 s, and the toast is still up. The
    // next 0.25 s brings it past 2.05 s, when it must be gone.
    driver_->advance(1.8);
    EXPECT_TRUE(drawn("Not enough credits"));
    driver_->advance(0.25);
    EXPECT_FALSE(drawn("Not enough credits"));
    EXPECT_TRUE(platform_->overlay().currentToast().empty());
}

TEST_F(PlatformTest, ToastsQueueOneAfterAnotherAndEmptyOnesShowNothing) {
    engine::LogCapture log;
    // Of four requests the first shows at once and the second waits. The empty message and the one
    // without parameters are dropped before the queue, which is why its length is 1 and not 3.
    send(NativeMessages::ShowToast, VariantMap{{NativeParams::Message, Variant("Requires level 5")}});
    send(NativeMessages::ShowToast, VariantMap{{NativeParams::Message, Variant("Requires level 10")}});
    send(NativeMessages::ShowToast, VariantMap{{NativeParams::Message, Variant("")}});
    send(NativeMessages::ShowToast);
    driver_->step();
    EXPECT_EQ(platform_->overlay().currentToast(), "Requires level 5");
    EXPECT_EQ(platform_->overlay().queuedToasts(), 1u);
    EXPECT_FALSE(drawn("Requires level 10"));
    // 2.1 s outlasts one toast but not two, so the second must now be showing. Another 2.1 s ends
    // that one, and nothing may follow it.
    driver_->advance(2.1);
    EXPECT_EQ(platform_->overlay().currentToast(), "Requires level 10");
    EXPECT_TRUE(drawn("Requires level 10"));
    driver_->advance(2.1);
    EXPECT_TRUE(platform_->overlay().currentToast().empty());
    EXPECT_TRUE(log.contains("without a message"));
}

// --- banner ------------------------------------------------------------------------------------------

TEST_F(PlatformTest, BannerShowsWhileAskedWithItsUnitAndTakesTouchesOnItsStrip) {
    int heard = 0;
    addPopup(&heard);
    // Loading only stores the unit: the name can be read back at once, yet the next frame draws no
    // strip until ShowBannerAd arrives.
    send(NativeMessages::LoadAdMobBanner,
         VariantMap{{NativeParams::AdUnitId, Variant("ca-app-pub-1111/2222")}});
    EXPECT_EQ(platform_->bannerUnit(), "ca-app-pub-1111/2222");
    driver_->step();
    EXPECT_FALSE(drawn("Simulated ad"));

    send(NativeMessages::ShowBannerAd);
    driver_->step();
    EXPECT_TRUE(platform_->overlay().isBannerShown());
    EXPECT_TRUE(drawn("Simulated ad"));
    EXPECT_TRUE(drawn("ca-app-pub-1111/2222"));
    // The y axis points up, so 30 lies on the strip at the bottom edge and 300 lies well above it.
    driver_->tap(Vec2(240, 30));
    EXPECT_EQ(heard, 0) << "the strip keeps the touch";
    driver_->tap(Vec2(240, 300));
    EXPECT_EQ(heard, 1) << "above the strip the game hears it";

    send(NativeMessages::HideBannerAd);
    driver_->step();
    EXPECT_FALSE(drawn("Simulated ad"));
    // The same point as the first tap. It now reaches the popup, so hiding the banner also ends
    // its claim on touches.
    driver_->tap(Vec2(240, 30));
    EXPECT_EQ(heard, 2);
}

// --- interstitial ------------------------------------------------------------------------------------

TEST_F(PlatformTest, InterstitialCoversEverythingSwallowsTouchesAndClosesOnAClick) {
    int heard = 0;
    addPopup(&heard);
    send(NativeMessages::LoadAdMobInterstitial);
    EXPECT_TRUE(platform_->isInterstitialLoaded());
    send(NativeMessages::ShowInterstitial);
    driver_->step();
    EXPECT_TRUE(platform_->overlay().isInterstitialShown());
    EXPECT_TRUE(drawn("Simulated ad"));
    EXPECT_TRUE(drawn("Click anywhere to close"));

    // Press and release are sent apart to show that the press alone neither closes the ad nor
    // tells the game anything.
    driver_->touchDown(Vec2(100, 600));
    EXPECT_TRUE(platform_->overlay().isInterstitialShown()) << "closes on the click's release";
    EXPECT_TRUE(listener_->methods().empty()) << "nothing is told while the ad shows";
    driver_->touchUp(Vec2(100, 600));
    // The closing is answered through the frame loop, not inside the release, so frames have to
    // pass before the list is read.
    driver_->step(2);
    EXPECT_FALSE(platform_->overlay().isInterstitialShown());
    EXPECT_EQ(listener_->methods(), std::vector<std::string>{NativeMessages::InterstitialClosed});
    EXPECT_EQ(heard, 0) << "the popup under it heard nothing";
    // Tapping the same point again shows that the popup was able to hear touches all along and
    // that the overlay no longer takes them.
    driver_->tap(Vec2(100, 600));
    EXPECT_EQ(heard, 1);
}

TEST_F(PlatformTest, InterstitialClosesByItselfAfterFiveSeconds) {
    // No load request comes first: showing works without one.
    send(NativeMessages::ShowInterstitial);
    // 0.1 s is left of the five, and the countdown rounds up, so it reads 1 s and not 0 s.
    driver_->advance(4.9);
    EXPECT_TRUE(platform_->overlay().isInterstitialShown());
    EXPECT_TRUE(drawn("Closes by itself in 1 s"));
    EXPECT_TRUE(listener_->methods().empty());
    driver_->advance(0.1);
    driver_->step();
    EXPECT_FALSE(platform_->overlay().isInterstitialShown());
    EXPECT_FALSE(drawn("Simulated ad"));
    EXPECT_EQ(listener_->methods(), std::vector<std::string>{NativeMessages::InterstitialClosed});
}

TEST_F(PlatformTest, OverlayFollowsTheRunningSceneAndKeepsTakingTouchesThere) {
    send(NativeMessages::ShowInterstitial);
    driver_->step();
    engine::Scene* next = engine::Scene::create();
    // The overlay is a child of the running scene, so it has to move to the new one by itself,
    // with the ad still open.
    driver_->runScene(next);
    driver_->step(2);
    ASSERT_EQ(driver_->scene(), next);
    EXPECT_EQ(platform_->overlay().getParent(), next);
    EXPECT_TRUE(drawn("Simulated ad"));
    int heard = 0;
    // The popup is added after the overlay has moved, at a popup's z-order, and must still lie
    // under it. The tap closes the ad without being counted.
    addPopup(&heard);
    driver_->tap(Vec2(240, 427));
    driver_->step();
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(platform_->overlay().isInterstitialShown());
}

// --- rewarded video ----------------------------------------------------------------------------------

TEST_F(PlatformTest, VideoStatusAfterStartThenCountdownRewardAfterFiveSecondsAndFreshStatus) {
    send(NativeMessages::ShowVideoAds);  // before the ad services start: nothing to show
    driver_->step();
    EXPECT_FALSE(platform_->overlay().isVideoPlaying());

    send(NativeMessages::StartAdsSdk);
    driver_->step(3);
    ASSERT_EQ(listener_->methods(), std::vector<std::string>{NativeMessages::VideoAdsStatusUpdate});
    EXPECT_EQ(engine::valueForKey(listener_->received[0].params.asMap(), NativeParams::AdsAvailable),
              Variant(true));
    // Cleared so that the indexes and counts below refer to the video alone.
    listener_->received.clear();

    int heard = 0;
    addPopup(&heard);
    send(NativeMessages::ShowVideoAds);
    driver_->step();
    EXPECT_TRUE(platform_->overlay().isVideoPlaying());
    EXPECT_TRUE(drawn("Rewarded video"));
    EXPECT_TRUE(drawn("Reward in 5 s"));
    // About 3 s remain and the display rounds up, hence 3 and not 2.
    driver_->advance(2.0);
    EXPECT_TRUE(drawn("Reward in 3 s"));
    driver_->tap(Vec2(240, 427));
    EXPECT_EQ(heard, 0) << "a video cannot be clicked through";
    send(NativeMessages::ShowVideoAds);  // a second request while one plays changes nothing
    // 2.0 + 2.8 makes 4.8 s, so the display reads 1 s. Had the second request restarted the
    // countdown, about 2.2 s would remain and it would read 3 s.
    driver_->advance(2.8);
    EXPECT_TRUE(platform_->overlay().isVideoPlaying());
    EXPECT_TRUE(drawn("Reward in 1 s"));
    EXPECT_TRUE(listener_->received.empty()) << "no reward before five seconds";

    driver_->advance(0.2);
    driver_->step(3);
    EXPECT_FALSE(platform_->overlay().isVideoPlaying());
    // The reward comes before the fresh status. The extra parentheses are needed because the macro
    // would otherwise split its arguments at the comma inside the braces.
    ASSERT_EQ(listener_->methods(), (std::vector<std::string>{NativeMessages::GiveRewardForVideoAds,
                                                              NativeMessages::VideoAdsStatusUpdate}));
    EXPECT_EQ(engine::valueForKey(listener_->received[1].params.asMap(), NativeParams::AdsAvailable),
              Variant(true));
    // Longer than a whole video: had the second request been queued, it would have played out by
    // now and given another reward.
    driver_->advance(6.0);
    EXPECT_EQ(listener_->received.size(), 2u) << "one reward per video";
}

TEST_F(PlatformTest, VideoStatusIsAnnouncedAgainToEachNewScene) {
    send(NativeMessages::StartAdsSdk);
    driver_->step(3);
    auto* lobby = engine::Node::create();
    engine::Scene* next = engine::Scene::create();
    next->addChild(lobby);
    // Registered after the first announcement and before the scene runs, so it cannot have heard
    // the old status and does not miss the new one. Exactly one message is expected.
    Listener lobbyListener(lobby);
    driver_->runScene(next);
    driver_->step(4);
    ASSERT_EQ(lobbyListener.methods(), std::vector<std::string>{NativeMessages::VideoAdsStatusUpdate});
}

// --- start-up order ---------------------------------------------------------------------------------

// The runner makes the platform before the game sets the design size and the search paths that lead
// to the font: the overlay lays out and looks for the font only when a part first shows, so the start
// logs nothing and the parts are whole and on the screen.
TEST_F(PlatformTest, OverlayMadeBeforeDesignSizeAndFontShowsWholePartsOnTheScreenLater) {
    // Undoes what SetUp prepared, so that the platform can be built again while there is neither a
    // design size nor a path to the font.
    usePlatform(nullptr);
    platform_.reset();
    fonts_.reset();
    // Without this precondition the test would prove nothing, as an early search for the font
    // would succeed and log no line.
    ASSERT_TRUE(engine::FileUtils::getInstance().fullPathForFilename("AgencyFB-Bold.ttf").empty());
    engine::View* view = engine::View::create("large", engine::Size(1080, 1920));
    driver_->director().setView(view);
    engine::LogCapture log;
    platform_ = makePlatform(data_.path());
    usePlatform(platform_);
    // A unit id far too long for the strip, loaded before the strip ever shows.
    const std::string unit = "ca-app-pub-" + std::string(60, '7');
    // None of these three shows a part of the overlay, so none may make it look for the font.
    send(NativeMessages::LoadAdMobBanner, VariantMap{{NativeParams::AdUnitId, Variant(unit)}});
    send(NativeMessages::HideBannerAd);
    send(NativeMessages::StartAdsSdk);
    // The streamed text is evaluated only when the check fails, and then at least one line was
    // logged, so front() has something to return.
    EXPECT_FALSE(log.contains("not found")) << log.lines().front();

    // The game's start-up: the design size, then the search paths.
    view->setDesignResolutionSize(480, 854, engine::ResolutionPolicy::EXACT_FIT);
    fonts_ = std::make_unique<testsupport::SearchPathGuard>(std::string(VANTORELLE_RESOURCES_DIR) +
                                                            "/Graphics/data/fonts");
    driver_->step(3);
    // A text that was not drawn gives an empty rectangle. onScreen asks for a width above zero, so
    // a missing text fails there and does not pass as a box at the origin.
    auto boundsOf = [&](const std::string& text) {
        const int index = drawIndexOf(text);
        return index < 0 ? engine::Rect() : driver_->renderer().lastFrame()[index].bounds();
    };
    auto onScreen = [](const engine::Rect& box) {
        return box.size.width > 0 && box.getMinX() >= 0 && box.getMaxX() <= 480 && box.getMinY() >= 0 &&
               box.getMaxY() <= 854;
    };

    // The unit is 71 characters long. The search looks for all of it in one draw, so cutting it
    // short would fail as surely as letting it run over the edge.
    send(NativeMessages::ShowBannerAd);
    driver_->step();
    EXPECT_TRUE(drawn("Simulated ad"));
    EXPECT_TRUE(onScreen(boundsOf(unit))) << "the unit loaded earlier is on the strip, shrunk to fit";

    send(NativeMessages::ShowInterstitial);
    driver_->step();
    const engine::Rect click = boundsOf("Click anywhere to close");
    EXPECT_TRUE(onScreen(click));
    // 240 is the middle of the design width of 480. A layout kept from before the design size was
    // set would be off centre.
    EXPECT_NEAR(click.getMidX(), 240.0f, 1.0f);
    // Lets the interstitial run out its five seconds, so that the video starts on a free overlay.
    // The same wait below clears the video before the toast.
    driver_->advance(5.1);
    send(NativeMessages::ShowVideoAds);
    driver_->step();
    EXPECT_NEAR(boundsOf("Reward in 5 s").getMidX(), 240.0f, 1.0f);
    driver_->advance(5.1);
    send(NativeMessages::ShowToast, VariantMap{{NativeParams::Message, Variant("Requires level 5")}});
    driver_->step();
    const engine::Rect toast = boundsOf("Requires level 5");
    EXPECT_TRUE(onScreen(toast));
    EXPECT_NEAR(toast.getMidX(), 240.0f, 1.0f);
    EXPECT_FALSE(log.contains("not found"));
}

TEST_F(PlatformTest, UnknownMessagesAreLoggedOnce) {
    engine::LogCapture log;
    // Sent twice on purpose: the name must appear in exactly one line, so a message repeated by
    // the game does not fill the log.
    send("openSettings");
    send("openSettings");
    driver_->step();
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& l) { return l.find("openSettings") != std::string::npos; }),
              1);
}

}  // namespace
