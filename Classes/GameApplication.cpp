/*
 * Starts the game and passes platform lifecycle events on to the engine. Launching runs in a fixed
 * order: view and frame rate, texture set and search paths, settlement of a pending spin, ad
 * requests, then the splash scene. Later, going to the background and coming back only stop and
 * restart the director's animation. Process exit goes through a replaceable handler.
 */
#include "GameApplication.h"

#include <cstdlib>
#include <utility>

#include "AdsManager.h"
#include "SpinJournal.h"
#include "SplashScene.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/LayoutReader.h"
#include "engine/scene/View.h"

using namespace engine;

namespace {

GameApplication* application = nullptr;

// A function-local static is built on first use, so the handler can be installed even during
// static initialisation elsewhere.
std::function<void(int)>& exitHandler() {
    static std::function<void(int)> handler;
    return handler;
}

}  // namespace

GameApplication& GameApplication::initialise() {
    log("main: initialising the game library");
    if (!application) application = new GameApplication();
    return *application;
}

GameApplication* GameApplication::getInstance() {
    return application;
}

void GameApplication::initGLContextAttrs() {
    surface_ = kSurfaceAttributes;
}

const ResourceBucket& GameApplication::chooseResourceBucket(float frameHeight, float windowHeight) {
    // The margins let slightly shorter frames use the bigger textures: large from 1708 - 150 =
    // 1558 pixels, medium from 854 - 100 = 754, small below that. A window height of exactly 1704
    // selects large whatever the frame height.
    if (frameHeight >= largeResource.size.height - 150 || windowHeight == 1704.0f) return largeResource;
    if (frameHeight >= mediumResource.size.height - 100) return mediumResource;
    return smallResource;
}

std::vector<std::string> GameApplication::searchPathsFor(const ResourceBucket& bucket) {
    return {bucket.directory, LayoutReader::kLayoutDirectory, "Graphics/data", "Graphics/data/fonts",
            "Graphics"};
}

bool GameApplication::applicationDidFinishLaunching() {
    Director& director = Director::getInstance();
    View* view = director.getView();
    if (!view) {
        view = View::create(kWindowTitle);
        director.setView(view);
    }
    director.setDisplayStats(false);
    director.setAnimationInterval(kFrameInterval);

    // Read before the design resolution is set below, because chooseResourceBucket() compares the
    // window height from before that change.
    const Size windowSize = director.getWinSize();
    const Size frameSize = view->getFrameSize();
    view->setDesignResolutionSize(kDesignResolution.width, kDesignResolution.height,
                                  ResolutionPolicy::EXACT_FIT);

    const ResourceBucket& bucket = chooseResourceBucket(frameSize.height, windowSize.height);
    // Comparing addresses works because chooseResourceBucket() returns references to the shared
    // bucket constants, not copies.
    if (&bucket == &largeResource) {
        log("large directory is %s ", bucket.directory);
    } else if (&bucket == &mediumResource) {
        log("medium directory is %s ", bucket.directory);
    } else {
        log("small directory is %s ", bucket.directory);
    }
    // Texture pixels per design point: 1708 / 854 = 2 for large, 1 for medium and 0.5 for small.
    // It has to match the folder put first in the search paths, or sprites come out at the wrong
    // size.
    director.setContentScaleFactor(bucket.size.height / kDesignResolution.height);
    FileUtils::getInstance().setSearchPaths(searchPathsFor(bucket));
    log("scale factor of %f", director.getContentScaleFactor());

    // A spin the last run took the bet for and never paid is paid now, before anything shows credits.
    SpinJournal::getInstance()->settlePending();

    AdsManager* ads = AdsManager::sharedManager();
    ads->loginAdmob();
    // The banner is requested and hidden straight away, before the first scene runs.
    ads->hideAdmobBanner();
    ads->loadAdmobInterstitial();
    ads->startAdSDKs();

    director.runWithScene(SplashScene::createScene());
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    Director::getInstance().stopAnimation();
}

void GameApplication::applicationWillEnterForeground() {
    Director::getInstance().startAnimation();
}

void GameApplication::exitProcess(int status) {
    // An installed handler may return, so callers must not rely on exitProcess() ending the
    // process on the spot.
    if (exitHandler()) {
        exitHandler()(status);
        return;
    }
    std::exit(status);
}

std::function<void(int)> GameApplication::setExitHandler(std::function<void(int)> handler) {
    return std::exchange(exitHandler(), std::move(handler));
}
