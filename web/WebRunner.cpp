#include "WebRunner.h"

#include <emscripten.h>

#include <memory>
#include <string>

#include "GameApplication.h"
#include "SettingsKeys.h"
#include "SpinJournal.h"
#include "WebPage.h"
#include "WebPageViews.h"
#include "WebPlatform.h"
#include "WebStoreSync.h"
#include "engine/base/AppIdentity.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "engine/base/StorePersistence.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Services.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlFrameLoop.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/sdl/SdlWindow.h"

namespace {

// The saved game's folder (IndexedDB underneath) and the packaged resources.
constexpr const char* kDataFolder = "/save";
constexpr const char* kResources = "/Resources";

// A start waits for the saved game, then the texture bucket its screen needs, then plays.
enum class Stage { ReadingStore, OpeningWindow, FetchingBucket, Playing, Stopped };

struct WebGame {
    Stage stage = Stage::ReadingStore;
    std::string bucket;
    std::unique_ptr<engine::sdl::SdlSystem> system;
    std::unique_ptr<engine::sdl::SdlWindow> window;
    std::shared_ptr<WebPageViews> views;
    std::unique_ptr<engine::ScopedServices> services;
    std::unique_ptr<engine::sdl::FrameStepper> stepper;
    std::shared_ptr<WebStoreSync> store;
};

WebGame theGame;

void stop(const std::string& why) {
    if (!why.empty()) engine::log("%s", why.c_str());
    emscripten_cancel_main_loop();
    WebPage::showEnded();
}

void openStore(WebGame& web) {
    const std::string failure = WebPage::storeFailure();
    engine::SettingsStore::setDataDirectory(kDataFolder);
    web.store = std::make_shared<WebStoreSync>(kDataFolder);
    if (!failure.empty()) {
        // The player is told on screen that nothing will be kept, as on the desktop.
        engine::SettingsStore::useSharedInMemory(engine::SettingsStore::defaultPath(), failure);
        return;
    }
    engine::SettingsStore::getInstance();
    // A commit is kept only once IndexedDB has it; the game waits for that where it matters.
    engine::exchangeStorePersistence(web.store);
}

// The window first: its size in pixels chooses the texture bucket, as on the desktop.
bool openWindow(WebGame& web) {
    engine::sdl::SdlSystemOptions systemOptions;
    systemOptions.video = true;
    auto system = engine::sdl::SdlSystem::start(systemOptions);
    if (!system) {
        stop(system.error());
        return false;
    }
    web.system = std::move(system.value());
    // The page's style sizes the canvas; SDL takes that size and the device pixel ratio.
    auto window = engine::sdl::SdlWindow::open(engine::sdl::WindowOptions{});
    if (!window) {
        stop(window.error());
        return false;
    }
    web.window = std::move(window.value());
    const float height = web.window->outputSize().height;
    const std::string folder = GameApplication::chooseResourceBucket(height, height).directory;
    web.bucket = folder.substr(folder.find_last_of('/') + 1);
    WebPage::loadBucket(web.bucket);
    return true;
}

void start(WebGame& web) {
    openStore(web);
    GameApplication& game = GameApplication::initialise();
    game.initGLContextAttrs();
    // The Back key in the lobby ends the director; the frames then stop.
    GameApplication::setExitHandler([](int) {});

    engine::Director& director = engine::Director::getInstance();
    engine::FileUtils::getInstance().setResourceRoot(kResources);
    director.setView(engine::View::create(engine::appIdentity().displayName, web.window->outputSize()));
    director.setAnimationInterval(1.0 / 60.0);
    engine::EventDispatcher::getInstance().attachToDirector();

    engine::Services services;
    services.renderBackend = web.window->renderer();
    if (auto audio = engine::sdl::SdlAudio::open()) {
        services.audio = audio.value();
    } else {
        engine::log("%s; playing without sound", audio.error().c_str());
    }
    web.views = std::make_shared<WebPageViews>();
    services.webViews = web.views;
    services.platform = std::make_shared<WebPlatform>();
    web.services = std::make_unique<engine::ScopedServices>(std::move(services));
    game.applicationDidFinishLaunching();

    engine::sdl::FrameLoopHooks hooks;
    hooks.enterBackground = [&game] { game.applicationDidEnterBackground(); };
    hooks.enterForeground = [&game] { game.applicationWillEnterForeground(); };
    web.stepper = std::make_unique<engine::sdl::FrameStepper>(*web.window, director, hooks);
}

void frame(void* argument) {
    auto& web = *static_cast<WebGame*>(argument);
    switch (web.stage) {
        case Stage::ReadingStore:
            // The saved game is read from IndexedDB before anything looks at it.
            if (WebPage::isStoreReady()) web.stage = Stage::OpeningWindow;
            return;
        case Stage::OpeningWindow:
            web.stage = openWindow(web) ? Stage::FetchingBucket : Stage::Stopped;
            return;
        case Stage::FetchingBucket: {
            const int state = WebPage::bucketState(web.bucket);
            // A failed download is told by the page; the game does not start without its art.
            if (state == 2) stop("the textures of bucket " + web.bucket + " did not arrive");
            if (state != 1) return;
            start(web);
            web.stage = Stage::Playing;
            break;
        }
        case Stage::Playing:
            break;
        case Stage::Stopped:
            return;
    }
    const double began = emscripten_get_now();
    const bool running = web.stepper->step();
    web.views->place();
    web.store->afterFrame();
    WebPage::frameDone(emscripten_get_now() - began);
    if (!running) {
        web.stage = Stage::Stopped;
        stop("");
    }
}

}  // namespace

// The tests' one look inside: the recall the desktop's --recall prints. It only reads, so it
// answers nothing before the game has opened its store or before the meters exist.
const char* vantorelleRecall() {
    static std::string text;
    text.clear();
    if (theGame.stage == Stage::Playing && theGame.stepper &&
        engine::SettingsStore::getInstance().hasKey(SettingsKeys::MeterOpening))
        text = SpinJournal::getInstance()->formatRecall();
    return text.c_str();
}

void runWeb() {
    EM_ASM({
        window.vantorelle = Object.freeze({
            recall : function() { return UTF8ToString(Module['_vantorelleRecall']()); }
});
});
WebPage::mountStore(kDataFolder);
// The loop exists before the renderer asks for vsync, which sets the loop's timing.
emscripten_set_main_loop_arg(frame, &theGame, 0, 0);
}
