/*
 * Turns the parsed options into one run and its exit status. Recall and autoplay branch off first;
 * the other runs find the resources, start SDL, open a window or an offscreen target, and hand its
 * renderer to the services. The shared Director then shows the game or the gallery, stepped a
 * counted number of frames for a screenshot or driven by the SDL frame loop in a window. The order
 * matters: the data directory is set before it is read, the view exists before a scene runs, and
 * the teardown goes from nodes down to the window.
 */
#include "DesktopRunner.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "DataFolder.h"
#include "DesktopDisplay.h"
#include "DesktopPlatform.h"
#include "DesktopServices.h"
#include "FrameStats.h"
#include "GalleryScene.h"
#include "GameApplication.h"
#include "ResourceLocator.h"
#include "autoplay/AutoplayDriver.h"
#include "engine/base/AppIdentity.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Services.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/sdl/SdlFrameLoop.h"
#include "engine/sdl/SdlOffscreen.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/sdl/SdlWindow.h"

namespace {

// Gives back the exit status as well, so a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "vantorelle: %s\n", message.c_str());
    return 1;
}

// The screenshot run advances the director by this step however long a frame takes to draw.
constexpr float kFrame = 1.0f / 60.0f;

}  // namespace

int runDesktop(const RunnerOptions& options) {
    // Recall wins when both are asked for.
    if (options.recall) return runRecall(options);
    if (options.autoplaySpins > 0) return runAutoplay(options);
    engine::Result<std::string> resources = findResources(options.resourcesDirectory);
    if (!resources) return fail(resources.error());
    // Has to come before the data folder is held and the platform is made, as both read
    // dataDirectory(). An empty option leaves the store's own choice in place.
    if (!options.dataDirectory.empty()) engine::SettingsStore::setDataDirectory(options.dataDirectory);
    // The art gallery keeps nothing; the game holds its data folder until it ends.
    if (!options.gallery) {
        // A player is told on screen when nothing would be kept, and plays once they have read it.
        if (int status = holdDataFolder(engine::SettingsStore::dataDirectory(), false); status != 0)
            return status;
    }

    const bool offscreen = !options.screenshot.empty();
    // Null stands for the gallery in every later test of this pointer.
    GameApplication* game = nullptr;
    if (!options.gallery) {
        game = &GameApplication::initialise();
        game->initGLContextAttrs();
        // The Back key in the lobby ends the director; the runner then returns with status 0.
        GameApplication::setExitHandler([](int) {});
    }
    engine::sdl::SdlSystemOptions systemOptions;
    // A screenshot run starts without video and so needs no display, which is why only the window
    // run's error speaks of DISPLAY.
    systemOptions.video = !offscreen;
    // Declared before the target, window and renderer, so an early return destroys those first and
    // this last.
    auto system = engine::sdl::SdlSystem::start(systemOptions);
    if (!system) {
        if (offscreen) return fail(system.error());
        return fail(
            system.error() +
            "; set DISPLAY or WAYLAND_DISPLAY, or play without one: --screenshot FILE or --autoplay N");
    }

    std::unique_ptr<engine::sdl::OffscreenTarget> target;
    std::unique_ptr<engine::sdl::SdlWindow> window;
    std::shared_ptr<engine::sdl::SdlRenderer> backend;
    engine::Size frame;
    if (offscreen) {
        auto made = engine::sdl::OffscreenTarget::create(options.windowWidth, options.windowHeight);
        if (!made) return fail(made.error());
        target = std::move(made.value());
        backend = target->renderer();
        frame = engine::Size(static_cast<float>(target->width()), static_cast<float>(target->height()));
    } else {
        engine::sdl::WindowOptions windowOptions;
        windowOptions.width = options.windowWidth;
        windowOptions.height = options.windowHeight;
        auto opened = engine::sdl::SdlWindow::open(windowOptions);
        if (!opened) return fail(opened.error());
        window = std::move(opened.value());
        backend = window->renderer();
        // Taken from the opened window and not from the options, since the drawable size can
        // differ from the size asked for, as on a high-density screen.
        frame = window->outputSize();
    }

    engine::Director& director = engine::Director::getInstance();
    engine::FileUtils::getInstance().setResourceRoot(resources.value());
    director.setView(engine::View::create(engine::appIdentity().displayName, frame));
    director.setAnimationInterval(1.0 / 60.0);
    engine::EventDispatcher::getInstance().attachToDirector();
    if (!game) configureDisplay(director);

    // The platform follows the director's frames, so it is made once the director is set up.
    auto services = std::make_unique<engine::ScopedServices>(desktopServices(
        options, backend, std::make_shared<DesktopPlatform>(engine::SettingsStore::dataDirectory())));
    // By now the view and the services are in place for whatever the first scene creates.
    if (game) {
        game->applicationDidFinishLaunching();
    } else {
        director.runWithScene(GalleryScene::create(options.galleryPage));
    }

    int status = 0;
    if (offscreen) {
        // Rounds to the nearest frame: 2.5 seconds give 150 frames, and 0.004 seconds (0.24 of a
        // frame) give 0.
        const long long frames = std::llround(options.afterSeconds * 60.0);
        // With no frames to run, one step of zero time still draws the scene, so there is a
        // picture to save.
        if (frames == 0) director.mainLoop(0.0f);
        for (long long i = 0; i < frames && !director.hasEnded(); ++i) director.mainLoop(kFrame);
        engine::Status saved = target->savePng(options.screenshot);
        // A failed save only sets the status, because the teardown below still has to run.
        if (!saved) {
            status = fail(saved.error());
        } else {
            std::printf("vantorelle: wrote %s (%dx%d after %lld frames)\n", options.screenshot.c_str(),
                        target->width(), target->height(), frames);
        }
    } else {
        engine::sdl::FrameLoopHooks hooks;
        std::optional<FrameStats> stats;
        if (options.frameStats) stats.emplace(stdout);
        // The icon waits for the first frame: decoding it would hold that frame back.
        bool iconSet = false;
        // The references point at locals that outlive runFrameLoop, the only user of the hooks.
        hooks.frameDone = [&stats, &iconSet, &window, &resources] {
            if (stats) stats->frameDone();
            if (iconSet) return;
            // Set before the attempt, so an icon that fails to load is tried and logged once and
            // not on each frame.
            iconSet = true;
            // A window without its icon still plays.
            if (engine::Status icon = window->setIcon(windowIconFile(resources.value())); !icon)
                engine::log("%s", icon.error().c_str());
        };
        if (game) {
            hooks.enterBackground = [game] { game->applicationDidEnterBackground(); };
            hooks.enterForeground = [game] { game->applicationWillEnterForeground(); };
        }
        engine::sdl::runFrameLoop(*window, director, hooks);
    }

    // Everything that holds textures, sounds or nodes goes before the libraries stop.
    director.end();
    services.reset();
    director.reset();
    engine::EventDispatcher::getInstance().reset();
    // Cached frames refer to textures, so they are dropped while the renderer still exists.
    engine::SpriteFrameCache::getInstance().removeSpriteFrames();
    // This shared reference would otherwise keep the renderer alive after the target or window it
    // came from.
    backend.reset();
    target.reset();
    window.reset();
    return status;
}
