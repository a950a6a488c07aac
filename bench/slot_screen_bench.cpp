// What a frame of the slot screen costs while the reels turn (update and draw), on the recording
// backend and on the SDL software renderer drawing into memory, and how long the process takes to
// its first drawn frame. With --shots DIR it writes pictures of the screens instead.
//
//   slot_screen_bench [--benchmark_...]      the figures
//   slot_screen_bench --shots DIR            PNG pictures of every machine at rest, during a spin,
//                                            with a win lit, with a missing picture and with the
//                                            level-up popup

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "GameApplication.h"
#include "GameIdentity.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/Services.h"
#include "engine/scene/View.h"
#include "engine/sdl/SdlOffscreen.h"
#include "engine/sdl/SdlSystem.h"
#include "engine/testing/TestDriver.h"

namespace {

using Clock = std::chrono::steady_clock;
// Taken while the program's globals are built, before main: as close to the process start as the
// program itself can see.
const Clock::time_point gProcessStart = Clock::now();

constexpr float kFrame = 1.0f / 60.0f;

struct Machine {
    const char* slotPrefix;
    const char* machinePrefix;
};
constexpr Machine kMachines[] = {{"DeluxSlots", "Delux"},
                                 {"SuperSpin", "SuperSpin"},
                                 {"FlerySpin", "Flery"},
                                 {"TenGrand", "TenGrand"},
                                 {"TripleHundred", "TripleHundred"}};

/// Settings in a folder of the bench's own, resources of the build, SDL without a display.
void prepareProcess() {
    static bool done = false;
    if (done) return;
    done = true;
    char folder[] = "/tmp/vantorelle-bench-XXXXXX";
    if (!mkdtemp(folder)) std::perror("mkdtemp");
    if (engine::Status opened = engine::SettingsStore::reopenShared(std::string(folder) + "/settings.sqlite");
        !opened)
        std::fprintf(stderr, "settings: %s\n", opened.error().c_str());
    engine::FileUtils::getInstance().setResourceRoot(VANTORELLE_RESOURCES_DIR);
    engine::FileUtils::getInstance().setSearchPaths(GameApplication::searchPathsFor(mediumResource));
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::setLogSink([](const std::string&) {});
}

engine::sdl::SdlSystem* sdlSystem() {
    static std::unique_ptr<engine::sdl::SdlSystem> system = [] {
        auto started = engine::sdl::SdlSystem::start({});
        if (!started) {
            std::fprintf(stderr, "SDL: %s\n", started.error().c_str());
            std::exit(1);
        }
        return std::move(started.value());
    }();
    return system.get();
}

std::unique_ptr<engine::sdl::OffscreenTarget> offscreenTarget() {
    sdlSystem();
    auto made = engine::sdl::OffscreenTarget::create(480, 854);
    if (!made) {
        std::fprintf(stderr, "offscreen target: %s\n", made.error().c_str());
        std::exit(1);
    }
    return std::move(made.value());
}

/// Loads a shipped machine and shows its screen; null when either fails.
CustomSlotsUI* openMachine(engine::testing::TestDriver& driver, const Machine& machine) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->setSpinPrefix(machine.machinePrefix);
    if (!rules->loadSlots(machine.machinePrefix).ok()) return nullptr;
    UserData::getInstance()->setSlotPrefix(machine.slotPrefix);
    auto* screen = dynamic_cast<CustomSlotsUI*>(CustomSlotsUI::createSlotsUI());
    if (!screen) return nullptr;
    driver.runNode(screen);
    if (!screen->isRunning()) driver.step();
    return screen;
}

/// The services in use with seeded random draws.
engine::Services seeded(uint64_t seed) {
    engine::Services services = engine::ScopedServices::installed();
    services.random = std::make_shared<engine::SeededRandomSource>(seed);
    return services;
}

/// The services in use drawing into an offscreen target instead.
engine::Services drawingInto(engine::sdl::OffscreenTarget& target) {
    engine::Services services = engine::ScopedServices::installed();
    services.renderBackend = target.renderer();
    return services;
}

/// Keeps the reels turning: a new spin whenever the last one is over.
void keepSpinning(CustomSlotsUI* screen) {
    if (!screen->isBusy() && !SlotsDataManager::sharedManager()->isFreeSpin()) screen->spinSelector(nullptr);
}

void spinFrames(benchmark::State& state, bool software) {
    prepareProcess();
    engine::ScopedServices draws(seeded(7));
    engine::testing::TestDriver driver;
    std::unique_ptr<engine::sdl::OffscreenTarget> target;
    std::optional<engine::ScopedServices> drawing;
    if (software) {
        target = offscreenTarget();
        drawing.emplace(drawingInto(*target));
    }
    CustomSlotsUI* screen = openMachine(driver, kMachines[state.range(0)]);
    if (!screen) {
        state.SkipWithError("the machine cannot be opened");
        return;
    }
    UserData::getInstance()->updateMyCredit(1e12);
    engine::Director& director = driver.director();
    int64_t spinningFrames = 0;
    for (auto _ : state) {
        keepSpinning(screen);
        director.mainLoop(kFrame);
        spinningFrames += screen->isSpinRunning() ? 1 : 0;
    }
    state.counters["spinning"] =
        benchmark::Counter(static_cast<double>(spinningFrames) / static_cast<double>(state.iterations()));
    state.SetLabel(kMachines[state.range(0)].machinePrefix);
}

void BM_SpinFrameRecording(benchmark::State& state) {
    spinFrames(state, false);
}
void BM_SpinFrameSoftware(benchmark::State& state) {
    spinFrames(state, true);
}
BENCHMARK(BM_SpinFrameRecording)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpinFrameSoftware)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The first frames the process draws with the software renderer: the splash as the game starts,
/// then the Delux slot screen.
void measureFirstFrames() {
    prepareProcess();
    engine::ScopedServices draws(seeded(11));
    engine::testing::TestDriver driver;
    auto target = offscreenTarget();
    engine::ScopedServices drawing(drawingInto(*target));
    const double sdlReady = millisecondsSince(gProcessStart);

    Clock::time_point launch = Clock::now();
    GameApplication::initialise().applicationDidFinishLaunching();
    driver.director().mainLoop(kFrame);
    const double splashFrame = millisecondsSince(gProcessStart);
    const double launchToSplash = millisecondsSince(launch);

    Clock::time_point open = Clock::now();
    CustomSlotsUI* screen = openMachine(driver, kMachines[0]);
    driver.director().mainLoop(kFrame);
    const double slotFrame = millisecondsSince(gProcessStart);
    const double openToSlot = millisecondsSince(open);

    std::printf("first frames (software renderer, 480 x 854):\n");
    std::printf("  process start -> SDL and offscreen target ready   %8.2f ms\n", sdlReady);
    std::printf("  process start -> first splash frame drawn         %8.2f ms  (start-up itself %.2f ms)\n",
                splashFrame, launchToSplash);
    std::printf(
        "  process start -> first Delux slot frame drawn     %8.2f ms  (building the screen %.2f ms)%s\n",
        slotFrame, openToSlot, screen ? "" : "  [the screen could not be built]");
}

// --- pictures --------------------------------------------------------------------------------

bool save(engine::sdl::OffscreenTarget& target, const std::string& path) {
    engine::Status saved = target.savePng(path);
    if (!saved)
        std::fprintf(stderr, "%s\n", saved.error().c_str());
    else
        std::printf("%s\n", path.c_str());
    return saved.ok();
}

/// Runs frames until a spin that pays has ended and its symbols are lit (at most a minute).
bool playUntilLitWin(engine::testing::TestDriver& driver, CustomSlotsUI* screen) {
    for (int frame = 0; frame < 60 * 60; ++frame) {
        // A level reached on the way opens its popup; this picture is of the win.
        for (const auto& child : std::vector<engine::RefPtr<engine::Node>>(screen->getChildren())) {
            if (child->getLocalZOrder() >= kPopupZOrder) child->removeFromParent();
        }
        if (!screen->isBusy() && !SlotsDataManager::sharedManager()->isFreeSpin()) {
            // A paying line, not the credit of a level reached.
            SlotsDataManager* rules = SlotsDataManager::sharedManager();
            if (rules->getRewardAmount(rules->getRewardKey(screen->getCurrentResultString()), 1) > 0) {
                // The lit picture shows in the second 0.4 s of the blink.
                driver.step(30);
                return true;
            }
            screen->spinSelector(nullptr);
        }
        driver.step();
    }
    return false;
}

int writeShots(const std::string& folder) {
    prepareProcess();
    engine::setLogSink({});
    engine::ScopedServices draws(seeded(5));
    int failures = 0;
    for (const Machine& machine : kMachines) {
        engine::testing::TestDriver driver;
        auto target = offscreenTarget();
        engine::ScopedServices drawing(drawingInto(*target));
        UserData::getInstance()->updateMyCredit(25000);
        CustomSlotsUI* screen = openMachine(driver, machine);
        if (!screen) {
            ++failures;
            continue;
        }
        driver.step(90);
        failures += !save(*target, folder + "/" + machine.slotPrefix + "-rest.png");
        screen->spinSelector(nullptr);
        driver.step(50);
        failures += !save(*target, folder + "/" + machine.slotPrefix + "-spinning.png");
        if (playUntilLitWin(driver, screen)) {
            failures += !save(*target, folder + "/" + machine.slotPrefix + "-win.png");
        } else {
            ++failures;
        }
    }

    {
        // A level reached: the popup over the screen.
        engine::testing::TestDriver driver;
        auto target = offscreenTarget();
        engine::ScopedServices drawing(drawingInto(*target));
        engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, 4);
        CustomSlotsUI* screen = openMachine(driver, kMachines[0]);
        if (screen) {
            driver.step(5);
            screen->spinSelector(nullptr);
            driver.step(400);
            failures += !save(*target, folder + "/DeluxSlots-levelup.png");
        }
    }

    {
        // A machine whose sheet lacks one symbol picture: the placeholders show where.
        engine::testing::TestDriver driver;
        auto target = offscreenTarget();
        engine::ScopedServices drawing(drawingInto(*target));
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rules->setSpinPrefix("Delux");
        if (rules->loadSlots("Delux").ok()) {
            engine::VariantMap machine = *rules->getSlotsItemMap();
            engine::VariantMap& reels = machine["ReelMap"].asMap();
            for (auto& [reel, symbols] : reels) symbols.asList()[2] = engine::Variant(66);
            machine["SlotItems"].asMap()["66"] = engine::VariantMap{{"type", 66}};
            rules->applyMachineTables("Delux", machine, false);
            UserData::getInstance()->setSlotPrefix("DeluxSlots");
            auto* screen = dynamic_cast<CustomSlotsUI*>(CustomSlotsUI::createSlotsUI());
            if (screen) {
                driver.runNode(screen);
                driver.step(3);
                screen->setSlotCurrentPositions({66, 66, 66});
                driver.step(3);
                failures += !save(*target, folder + "/DeluxSlots-placeholder.png");
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    engine::setAppIdentity(gameIdentity());
    if (argc == 3 && std::strcmp(argv[1], "--shots") == 0) return writeShots(argv[2]);
    measureFirstFrames();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
