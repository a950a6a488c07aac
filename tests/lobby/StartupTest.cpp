// Start-up: surface, view, bucket and content scale by frame height, search paths, the ad calls
// in order, and the splash that gives way to the lobby.

#include <cstring>

#include "GameApplication.h"
#include "LobbyFixture.h"
#include "NativeBridge/NativeMessages.h"
#include "SplashScene.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TransitionFade.h"
#include "engine/scene/View.h"

namespace lobbytest {
namespace {

// Each test launches the application against a director and view that it has prepared itself, then
// reads the outcome from the director, the search paths, the log and the recorded platform
// messages.
class StartupTest : public ScreensTest {
protected:
    engine::Director& director() { return engine::Director::getInstance(); }

    /// The director as a new process finds it, still drawing through the driver's recorder (a
    /// reset keeps the services installed).
    void freshDirector() {
        // The reset comes first and the dispatcher is attached after it, so the attachment is made
        // to the director in its new state.
        director().reset();
        engine::EventDispatcher::getInstance().attachToDirector();
    }

    /// A view whose frame has this size in pixels, with no design resolution yet.
    void useFrame(float width, float height) {
        // The design resolution is left out so that the one a test finds afterwards must have come
        // from the launch.
        director().setView(engine::View::create("test", {width, height}));
    }

    // initialise() hands back the same application on each call, so a test that launches in a loop
    // gets its fresh start from freshDirector() and not from a new application.
    bool launch() {
        GameApplication& application = GameApplication::initialise();
        return application.applicationDidFinishLaunching();
    }

    // Answers null both without a scene and once the lobby has taken over, so a null result alone
    // does not tell the two apart.
    SplashScene* shownSplash() const {
        engine::Scene* scene = driver_.scene();
        if (!scene) return nullptr;
        for (const auto& child : scene->getChildren()) {
            if (auto* splash = dynamic_cast<SplashScene*>(child.get())) return splash;
        }
        return nullptr;
    }
};

TEST_F(StartupTest, FrameHeightChoosesTheBucketAndContentScale) {
    struct Case {
        float width, height;
        const char* directory;
        float scale;
        const char* logged;
    };
    // The rows sit on both sides of each limit: 1558 is large and 1557 medium, 754 is medium and
    // 753 small. Those pairs share a width, so only the height can decide. The space that ends
    // each logged text keeps "hd" from also matching "hdr".
    const Case cases[] = {
        {1080, 1920, "Graphics/data/textures/hdr", 2.0f, "large directory is Graphics/data/textures/hdr "},
        {720, 1280, "Graphics/data/textures/hd", 1.0f, "medium directory is Graphics/data/textures/hd "},
        {480, 800, "Graphics/data/textures/hd", 1.0f, "medium directory is Graphics/data/textures/hd "},
        {900, 1558, "Graphics/data/textures/hdr", 2.0f, "large directory is Graphics/data/textures/hdr "},
        {900, 1557, "Graphics/data/textures/hd", 1.0f, "medium directory is Graphics/data/textures/hd "},
        {420, 754, "Graphics/data/textures/hd", 1.0f, "medium directory is Graphics/data/textures/hd "},
        {420, 753, "Graphics/data/textures/sd", 0.5f, "small directory is Graphics/data/textures/sd "},
        {240, 427, "Graphics/data/textures/sd", 0.5f, "small directory is Graphics/data/textures/sd "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.width)) + "x" +
                     std::to_string(static_cast<int>(c.height)));
        // The order matters: the director is reset, then given its view, and only then launched.
        // Without the reset a case would start from the scale and scene of the one before.
        freshDirector();
        useFrame(c.width, c.height);
        // A new capture for each case, so a line logged by an earlier launch cannot satisfy this
        // one.
        engine::LogCapture log;
        ASSERT_TRUE(launch());

        EXPECT_FLOAT_EQ(director().getContentScaleFactor(), c.scale);
        EXPECT_EQ(engine::FileUtils::getInstance().getSearchPaths().front(), std::string(c.directory) + "/");
        EXPECT_TRUE(log.contains(c.logged));
        char scaleLine[64];
        // The %f form writes six decimals, so a scale of 2 is looked for as "scale factor of
        // 2.000000".
        std::snprintf(scaleLine, sizeof scaleLine, "scale factor of %f", c.scale);
        EXPECT_TRUE(log.contains(scaleLine)) << scaleLine;
        // Stretched to the frame on every device: the design area, no borders.
        engine::View* view = director().getView();
        EXPECT_EQ(view->getDesignResolutionSize(), engine::Size(480, 854));
        EXPECT_EQ(view->getResolutionPolicy(), engine::ResolutionPolicy::EXACT_FIT);
        // The axes are scaled separately: a 1080x1920 frame gives 2.25 across and about 2.248 up,
        // where a policy that keeps proportions would give one number for both.
        EXPECT_FLOAT_EQ(view->getScaleX(), c.width / 480.0f);
        EXPECT_FLOAT_EQ(view->getScaleY(), c.height / 854.0f);
    }
}

TEST_F(StartupTest, WindowExactly1704HighAlsoTakesTheLargeBucket) {
    // A window height read before the design resolution that differs from the frame's: a view that
    // already carries a 1704-point-high design over a small frame.
    for (float designHeight : {1704.0f, 1703.0f}) {
        freshDirector();
        useFrame(600, 1000);
        // A frame 1000 high is in the medium range by itself, so only the design height can lift
        // it to the large bucket: 1704 gives a scale of 2 and 1703 leaves it at 1.
        director().getView()->setDesignResolutionSize(960, designHeight, engine::ResolutionPolicy::EXACT_FIT);
        ASSERT_TRUE(launch());
        EXPECT_FLOAT_EQ(director().getContentScaleFactor(), designHeight == 1704.0f ? 2.0f : 1.0f)
            << designHeight;
    }
}

TEST_F(StartupTest, BucketChoiceAtTheBoundaries) {
    struct Case {
        float frameHeight, windowHeight;
        const ResourceBucket* bucket;
    };
    // The pair 753 and 1704 is large by its window height alone, while 1557 and 1705 stays medium,
    // so the window height counts only when it is exactly 1704 and is not a second lower limit.
    // Zero heights fall to the small bucket.
    const Case cases[] = {
        {1558, 1558, &largeResource}, {1557, 1557, &mediumResource}, {754, 754, &mediumResource},
        {753, 753, &smallResource},   {753, 1704, &largeResource},   {1557, 1705, &mediumResource},
        {0, 0, &smallResource},
    };
    for (const Case& c : cases) {
        // Addresses are compared, so the function must return a reference to one of the shared
        // buckets and not to an equal copy.
        EXPECT_EQ(&GameApplication::chooseResourceBucket(c.frameHeight, c.windowHeight), c.bucket)
            << c.frameHeight << " / " << c.windowHeight;
    }
    // Twice the 480x854 design area in both directions, which agrees with the content scale of 2
    // for this bucket.
    EXPECT_EQ(largeResource.size, engine::Size(960, 1708));
    EXPECT_STREQ(smallResource.directory, "Graphics/data/textures/sd");
}

TEST_F(StartupTest, SearchPathsInOrderAndBucketFilesFoundFirst) {
    useFrame(1080, 1920);
    ASSERT_TRUE(launch());
    // Only the first entry depends on the frame. The order is part of the contract, since a file
    // present in several folders is taken from the earliest.
    const std::vector<std::string> expected = {"Graphics/data/textures/hdr/", "Graphics/data/layouts/",
                                               "Graphics/data/", "Graphics/data/fonts/", "Graphics/"};
    EXPECT_EQ(engine::FileUtils::getInstance().getSearchPaths(), expected);
    // Present in every bucket: the large one answers.
    const std::string splash = engine::FileUtils::getInstance().fullPathForFilename("Splash.jpg");
    EXPECT_NE(splash.find("/textures/hdr/Splash.jpg"), std::string::npos) << splash;
    // An empty path would mean that the file was not found, so these two show that fonts and
    // sounds can be reached through the folders after the bucket.
    EXPECT_NE(engine::FileUtils::getInstance().fullPathForFilename("AgencyFB-Bold.ttf"), "");
    EXPECT_NE(engine::FileUtils::getInstance().fullPathForFilename("Sounds/reelStop.mp3"), "");
}

TEST_F(StartupTest, DisplaySettingsAdsInOrderAndTheSplashAsFirstScene) {
    // Both settings start at values that the launch has to change, so leaving them untouched
    // cannot pass.
    director().setDisplayStats(true);
    director().setAnimationInterval(0.5);
    ASSERT_TRUE(launch());

    EXPECT_FALSE(director().isDisplayStats());
    EXPECT_DOUBLE_EQ(director().getAnimationInterval(), 1.0 / 60.0);
    // The whole list is compared, so a further message fails as well as a wrong order. Hiding the
    // banner comes after loading it, so the splash starts with the banner hidden.
    const std::vector<std::string> ads = {NativeMessages::LoadAdMobBanner, NativeMessages::HideBannerAd,
                                          NativeMessages::LoadAdMobInterstitial, NativeMessages::StartAdsSdk};
    EXPECT_EQ(sent(), ads);
    // Run at once and with no transition.
    EXPECT_FALSE(director().isInTransition());
    ASSERT_NE(shownSplash(), nullptr);
    // The splash's parent is itself the running scene, so no transition stands between them.
    EXPECT_EQ(director().getRunningScene(), shownSplash()->getParent());
}

TEST_F(StartupTest, WithoutAViewOneIsMadeWithTheGamesTitle) {
    // Removing the view leads the launch down the path where it has to create one; the other tests
    // hand it a view that already exists.
    director().setView(nullptr);
    ASSERT_TRUE(launch());
    ASSERT_NE(director().getView(), nullptr);
    EXPECT_EQ(director().getView()->getTitle(), "My Game");
    EXPECT_EQ(director().getView()->getDesignResolutionSize(), engine::Size(480, 854));
}

TEST_F(StartupTest, InitialisationLogsUnderMainAndKeepsOneApplication) {
    engine::LogCapture log;
    GameApplication& first = GameApplication::initialise();
    EXPECT_TRUE(log.contains("main"));
    // The addresses are compared to show that a second call returns the existing application
    // instead of replacing it.
    EXPECT_EQ(&GameApplication::initialise(), &first);
    EXPECT_EQ(GameApplication::getInstance(), &first);

    first.initGLContextAttrs();
    const SurfaceAttributes& surface = first.getSurfaceAttributes();
    // Gathered in one list so that all six sizes are compared at once, in the order red, green,
    // blue, alpha, depth and stencil.
    EXPECT_EQ((std::vector<int>{surface.red, surface.green, surface.blue, surface.alpha, surface.depth,
                                surface.stencil}),
              (std::vector<int>{8, 8, 8, 8, 24, 8}));
}

TEST_F(StartupTest, BackgroundAndForegroundOnlyStopAndStartTheFrameLoop) {
    ASSERT_TRUE(launch());
    driver_.step(10);
    // What the launch itself sent and played is dropped, so the empty lists further down speak
    // only for the stop and the restart.
    driver_.audio().clear();
    driver_.platform().clear();
    // Taken after the first ten frames and before the stop, so it must still be the total at the
    // end: the 300 steps add nothing, and the restart draws no frame by itself.
    const uint64_t frames = director().getTotalFrames();
    GameApplication& application = *GameApplication::getInstance();

    application.applicationDidEnterBackground();
    EXPECT_FALSE(director().isAnimating());
    // At 60 frames a second this is 5 s, against the 3.0 s after which the splash gives way.
    driver_.step(300);  // long past the splash's timer: nothing moves while stopped
    EXPECT_NE(shownSplash(), nullptr);
    application.applicationWillEnterForeground();
    EXPECT_TRUE(director().isAnimating());

    EXPECT_TRUE(driver_.audio().volumeChanges().empty());
    EXPECT_TRUE(driver_.audio().musicHistory().empty());
    EXPECT_TRUE(driver_.platform().messages().empty());
    EXPECT_EQ(director().getTotalFrames(), frames) << "stopped frames are not counted";
}

TEST_F(StartupTest, SplashStretchesItsPictureOverTheVisibleArea) {
    // Three different proportions, from 3:4 to 9:16, must all give the same box, because it is
    // measured in design points and the view does the stretching.
    for (engine::Size frame : {engine::Size(480, 854), engine::Size(1536, 2048), engine::Size(1080, 1920)}) {
        freshDirector();
        useFrame(frame.width, frame.height);
        ASSERT_TRUE(launch());
        SplashScene* splash = shownSplash();
        ASSERT_NE(splash, nullptr);
        // Checked before the first child is taken, since an empty splash would make that access
        // invalid.
        ASSERT_EQ(splash->getChildrenCount(), 1u);
        auto* picture = dynamic_cast<engine::Sprite*>(splash->getChildren()[0].get());
        ASSERT_NE(picture, nullptr);
        const engine::Rect box = picture->getBoundingBox();
        // A small tolerance is allowed because the picture's size comes from multiplying it by a
        // floating-point scale.
        EXPECT_NEAR(box.origin.x, 0, 0.01);
        EXPECT_NEAR(box.origin.y, 0, 0.01);
        EXPECT_NEAR(box.size.width, 480, 0.01);
        EXPECT_NEAR(box.size.height, 854, 0.01);
    }
}

TEST_F(StartupTest, LobbyReplacesTheSplashAtThreeSecondsAndTheFadeEndsAtFour) {
    ASSERT_TRUE(launch());
    engine::Scene* splashScene = director().getRunningScene();

    // 179 frames at 60 a second are about 2.98 s, the last frame on which the splash must still be
    // alone.
    driver_.step(179);
    EXPECT_EQ(director().getRunningScene(), splashScene) << "before 3.0 s";
    EXPECT_FALSE(director().isInTransition());

    driver_.step(1);  // 180 frames: 3.0 s
    ASSERT_TRUE(director().isInTransition());
    auto* fade = dynamic_cast<engine::TransitionFade*>(director().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 1.0f);
    EXPECT_NE(shownLobby(), nullptr);
    // The fade must leave from the very scene that the launch ran, so nothing was shown between
    // the splash and the lobby.
    EXPECT_EQ(fade->getOutScene(), splashScene);

    // The fade began at frame 180 and needs 60 frames, so it is still running at 239 and over at
    // 240. The single steps on either side of each limit catch a shift of one frame.
    driver_.step(59);  // 239 frames
    EXPECT_TRUE(director().isInTransition()) << "the fade lasts 1.0 s";
    driver_.step(1);  // 240 frames: 4.0 s
    EXPECT_FALSE(director().isInTransition());
    ASSERT_NE(shownLobby(), nullptr);
    // Once the fade is over, the lobby's own scene has replaced it as the running scene.
    EXPECT_EQ(director().getRunningScene(), shownLobby()->getParent());
}

}  // namespace
}  // namespace lobbytest
