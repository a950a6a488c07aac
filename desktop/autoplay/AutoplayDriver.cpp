/*
 * Runs a whole game session from a frame loop instead of a window, with a bot pressing the buttons
 * and a ledger checking the credits. run() goes through start(), loop() and stop() in that order:
 * start() swaps in the run's clock, log sink and services, loop() lets the bot act and then
 * advances clock and director by one frame, and stop() takes everything down in dependency order.
 * The frame count is the source of game time, so computing speed does not change what the game
 * sees. The command-line entries at the end settle folder, seed and signal handlers before a
 * driver exists, or only read the journal.
 */
#include "autoplay/AutoplayDriver.h"

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include "DataFolder.h"
#include "DesktopPlatform.h"
#include "DesktopWebView.h"
#include "GameApplication.h"
#include "ResourceLocator.h"
#include "SpinJournal.h"
#include "autoplay/AutoplayBlankRenderer.h"
#include "autoplay/AutoplayFolders.h"
#include "autoplay/AutoplayScreens.h"
#include "autoplay/AutoplayStoredTimes.h"
#include "engine/base/AppIdentity.h"
#include "engine/base/Clock.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Services.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/View.h"
#include "engine/sdl/SdlOffscreen.h"
#include "engine/sdl/SdlSystem.h"

namespace {

// The step handed to the director. The game clock is not summed from it, so the float's rounding
// never builds up in the time of day.
constexpr float kFrame = 1.0f / 60.0f;
constexpr std::size_t kLogLinesKept = 30;

// Zero means no stop was asked for, as no signal has that number. It belongs to the process, not
// to a driver, because a signal handler has no object to reach; this type is one a handler may
// write while the loop reads it.
volatile std::sig_atomic_t stopSignal = 0;

}  // namespace

// Only stores the number. The frame under way is finished first, and loop() acts on it at the top
// of its next pass.
void AutoplayDriver::requestStop(int signal) {
    stopSignal = signal;
}

// Members are destroyed in reverse order, so the target goes before the SDL system it was created
// under. Keep the system declared first.
struct AutoplayDriver::Sdl {
    std::unique_ptr<engine::sdl::SdlSystem> system;
    std::unique_ptr<engine::sdl::OffscreenTarget> target;
};

// The ledger and the bot keep working on this driver's report, so report_ has to be declared
// before them. The seed is read from settings_, since the parameter has already been moved from by
// then.
AutoplayDriver::AutoplayDriver(AutoplaySettings settings)
    : settings_(std::move(settings)), ledger_(report_), bot_(settings_.seed, *this, ledger_, report_) {
    report_.seed = settings_.seed;
}

// Does nothing after a normal run(), which has stopped already; it matters when an exception
// leaves run() early.
AutoplayDriver::~AutoplayDriver() {
    stop();
}

int64_t AutoplayDriver::nowSeconds() const {
    return engine::wallClock().nowMicroseconds() / 1'000'000;
}

// The skip is recorded twice on purpose: setting the clock makes it count at once, and
// clockSkippedMicros_ makes loop() keep it when it computes the next frame's time. A skip of 60 s
// at frame 120 takes the clock from start + 2 s to start + 62 s, and frame 121 then sets start +
// 62.016667 s. The frame count does not move, so a skip does not use up the stuck time. Zero or
// negative values are ignored, so this cannot turn the clock back.
void AutoplayDriver::moveClockForward(int64_t seconds) {
    if (seconds <= 0) return;
    clockSkippedMicros_ += seconds * 1'000'000;
    report_.clockSkippedSeconds += static_cast<double>(seconds);
    if (clock_) clock_->setMicroseconds(clock_->nowMicroseconds() + seconds * 1'000'000);
}

// Null until services() has made the platform, and again after stop().
const DesktopOverlay* AutoplayDriver::desktopOverlay() const {
    return platform_ ? &platform_->overlay() : nullptr;
}

// The first reason wins. The current frame still runs to its end; loop() reports the reason before
// the next one.
void AutoplayDriver::giveUp(const std::string& reason) {
    if (giveUpReason_.empty()) giveUpReason_ = reason;
}

std::string AutoplayDriver::recentLog() const {
    std::string out;
    for (const std::string& line : logLines_) out += "  " + line + "\n";
    return out;
}

bool AutoplayDriver::start(std::FILE* err) {
    // Set before any other step, so that stop() also takes down a start that fails half way.
    started_ = true;
    // The game's lines are kept for a report, not printed: a long run would print millions.
    engine::setLogSink([this](const std::string& line) {
        ++report_.logLines;
        logLines_.push_back(line);
        if (logLines_.size() > kLogLinesKept) logLines_.pop_front();
    });
    // Comes before the game is created, and services() later gives the platform this same folder.
    engine::SettingsStore::setDataDirectory(settings_.dataDirectory);
    // From a whole second, so the game's whole-second readings fall on the same frames in a replay.
    // The installed clock is the system's unless a test put one in to start the run at its time.
    realClock_ = engine::ScopedServices::installed().clock;
    // Integer division drops the fraction: 12,700,000 µs becomes 12,000,000 µs.
    clockStartMicros_ = realClock_->nowMicroseconds() / 1'000'000 * 1'000'000;
    clock_ = std::make_shared<engine::ManualWallClock>();
    clock_->setMicroseconds(clockStartMicros_);

    GameApplication& game = GameApplication::initialise();
    game.initGLContextAttrs();
    // Nothing the bot does ends the game; should it, the loop sees the director end.
    GameApplication::setExitHandler([](int) {});

    const engine::Size frame(static_cast<float>(settings_.windowWidth),
                             static_cast<float>(settings_.windowHeight));
    if (settings_.render) {
        sdl_ = std::make_unique<Sdl>();
        // The system has to be up before an offscreen target can be made. Either failure returns
        // false with sdl_ partly filled, which stop() clears.
        auto system = engine::sdl::SdlSystem::start({});
        if (!system) {
            std::fprintf(err, "vantorelle: %s\n", system.error().c_str());
            return false;
        }
        sdl_->system = std::move(system.value());
        auto target = engine::sdl::OffscreenTarget::create(settings_.windowWidth, settings_.windowHeight);
        if (!target) {
            std::fprintf(err, "vantorelle: %s\n", target.error().c_str());
            return false;
        }
        sdl_->target = std::move(target.value());
    }

    engine::Director& director = engine::Director::getInstance();
    engine::FileUtils::getInstance().setResourceRoot(settings_.resourcesDirectory);
    director.setView(engine::View::create(engine::appIdentity().displayName, frame));
    // Without pixels there is nothing to draw: the frames only move the game on.
    director.setDrawingEnabled(settings_.render);
    director.setAnimationInterval(1.0 / 60.0);
    engine::EventDispatcher::getInstance().attachToDirector();
    // Installed before the launch below, so the game's very first draws and clock readings already
    // come from the seed and the manual clock.
    services_ = std::make_unique<engine::ScopedServices>(services());

    // The game's start pays a spin an earlier run left in flight; the run's ledger starts after it.
    if (SpinJournal::getInstance()->spinInFlight()) report_.spinsSettledAtStart = 1;
    game.applicationDidFinishLaunching();
    ledger_.begin();
    return true;
}

// Besides filling the set, this creates platform_, which desktopOverlay() reads. It looks at sdl_
// to choose the renderer, so start() must have finished the SDL part first.
engine::Services AutoplayDriver::services() {
    engine::Services services;
    if (sdl_) {
        services.renderBackend = sdl_->target->renderer();
    } else {
        services.renderBackend = std::make_shared<AutoplayBlankRenderer>();
    }
    // Audio stays silent; pages are never opened.
    services.webViews = std::make_shared<DesktopWebView>(DesktopWebView::Mode::Offscreen);
    // The platform follows the director's frames, so it is made once the director is set up.
    platform_ = std::make_shared<DesktopPlatform>(engine::SettingsStore::dataDirectory());
    services.platform = platform_;
    services.clock = clock_;
    services.random = std::make_shared<engine::SeededRandomSource>(settings_.seed);
    return services;
}

// Safe to call twice, as the flag is cleared first. The order below matters: the screens end while
// the ledger and the run's clock still work, and the services, which hold the offscreen target's
// renderer, go before the target itself.
void AutoplayDriver::stop() {
    if (!started_) return;
    started_ = false;
    engine::Director& director = engine::Director::getInstance();
    // A spin still in flight is paid as the screen goes, on the game's clock, while the ledger
    // still listens.
    director.end();
    ledger_.finish();
    platform_.reset();
    services_.reset();
    director.reset();
    engine::EventDispatcher::getInstance().reset();
    engine::SpriteFrameCache::getInstance().removeSpriteFrames();
    sdl_.reset();
    // Needs both clocks, so it has to come before they are released.
    moveTimesBack();
    clock_ = nullptr;
    realClock_ = nullptr;
    // The sink captured this driver, so it must not stay installed after the run.
    engine::setLogSink(nullptr);
}

// With the game clock at 5,000 s and the real one at 1,400 s the lead is 3,600 s. The lead is
// negative when frames took longer to compute than the game time they stand for, and it is passed
// on with its sign. It is kept in a field for the message run() prints.
void AutoplayDriver::moveTimesBack() {
    // After the screens have gone, so nothing the game stores later is left ahead.
    const int64_t gameNow = clock_->nowMicroseconds() / 1'000'000;
    const int64_t realNow = realClock_->nowMicroseconds() / 1'000'000;
    clockAheadSeconds_ = gameNow - realNow;
    timesMoved_ =
        autoplay::moveStoredTimesBack(engine::SettingsStore::getInstance(), clockAheadSeconds_, realNow);
}

// Returns the exit status. The order of the checks at the top decides which status wins when
// several hold after one frame: a ledger break comes before a signal, and giving up comes before
// having played enough spins.
int AutoplayDriver::loop(std::FILE* err) {
    engine::Director& director = engine::Director::getInstance();
    uint64_t lastSignature = bot_.signature();
    int64_t lastSettled = 0;
    uint64_t lastProgress = 0;
    // The stuck time is counted in frames, not in clock time: 300 s is 18,000 frames.
    const double stuckFrames = settings_.stuckAfterSeconds * 60.0;
    for (;;) {
        if (ledger_.failed()) return kAutoplayBroken;
        // Copied to a local so the value tested, printed and returned is one and the same. SIGINT,
        // signal 2, gives status 130.
        if (const int signal = stopSignal) {
            stopSignal = 0;  // used up by the run it stopped
            report_.result = "stopped";
            std::fprintf(err, "vantorelle: autoplay: stopped by signal %d after %" PRId64 " spins\n", signal,
                         ledger_.settled());
            return kAutoplayStoppedBySignal + signal;
        }
        if (!giveUpReason_.empty()) {
            printStuck(err, giveUpReason_);
            return kAutoplayStuck;
        }
        // Zero spins asked for ends the run here before any frame is played.
        if (ledger_.settled() >= settings_.spins) return kAutoplayDone;
        if (director.hasEnded()) {
            std::fprintf(err, "vantorelle: autoplay: the game ended by itself after %" PRId64 " spins\n",
                         ledger_.settled());
            return kAutoplayBroken;
        }

        // The bot acts before the counter and the clock move, so it still sees the number and time
        // of the frame just finished.
        bot_.beforeFrame();
        ++frames_;
        // Frame n of the run is n/60 s after the start, whatever the frame took to compute.
        clock_->setMicroseconds(
            clockStartMicros_ + clockSkippedMicros_ +
            static_cast<int64_t>(std::llround(static_cast<double>(frames_) * 1e6 / 60.0)));
        director.mainLoop(kFrame);
        if (hook_) hook_(*this);

        // Either a new bot signature or another settled spin counts as progress and restarts the
        // stuck count.
        if (bot_.signature() != lastSignature || ledger_.settled() != lastSettled) {
            lastSignature = bot_.signature();
            lastSettled = ledger_.settled();
            lastProgress = frames_;
        } else if (static_cast<double>(frames_ - lastProgress) >= stuckFrames) {
            char seconds[64];
            std::snprintf(seconds, sizeof seconds, "%g", settings_.stuckAfterSeconds);
            printStuck(err, std::string("nothing happened for ") + seconds + " game seconds");
            return kAutoplayStuck;
        }
    }
}

// Describes the live scene, so it has to be called from loop(), before stop() removes the screens.
void AutoplayDriver::printStuck(std::FILE* err, const std::string& why) {
    report_.result = "stuck";
    std::fprintf(err, "vantorelle: autoplay stuck after %" PRId64 " spins, frame %" PRIu64 ": %s\n",
                 ledger_.settled(), frames_, why.c_str());
    std::fprintf(err, "%s", autoplay::describeScene(desktopOverlay()).c_str());
    std::fprintf(err, "the bot's last actions:\n%s", bot_.recentActions().c_str());
    std::fprintf(err, "the game's last log lines:\n%s", recentLog().c_str());
}

// Called after stop(), which works because it uses only text that the ledger, the bot and the log
// have kept.
void AutoplayDriver::printBroken(std::FILE* err) {
    report_.result = "ledger-broke";
    std::fprintf(err, "vantorelle: autoplay: %s", ledger_.failure().c_str());
    std::fprintf(err, "the last spins settled:\n%s", ledger_.recentSpins().c_str());
    std::fprintf(err, "the bot's last actions:\n%s", bot_.recentActions().c_str());
    std::fprintf(err, "the game's last log lines:\n%s", recentLog().c_str());
}

// Nothing resets the frame count or the ledger between calls, so one driver plays one run. The
// report is printed after stop(), because closing the ledger fills in the final balance.
int AutoplayDriver::run(std::FILE* out, std::FILE* err) {
    const auto began = std::chrono::steady_clock::now();
    // Stays in place when start() fails, so a failed start exits with 1.
    int status = kAutoplayBroken;
    if (start(err)) status = loop(err);
    stop();
    // An error means the stamps could not be moved; a value of 0 means there was nothing to move
    // and prints nothing.
    if (!timesMoved_) {
        std::fprintf(err,
                     "vantorelle: autoplay: the data folder's time stamps stay %" PRId64
                     " s ahead of the real clock: %s\n",
                     clockAheadSeconds_, timesMoved_.error().c_str());
    } else if (timesMoved_.value() > 0) {
        std::fprintf(err,
                     "vantorelle: autoplay: the game clock ended %" PRId64
                     " s ahead of the real one; %d time stamps of the data folder moved back by as much\n",
                     clockAheadSeconds_, timesMoved_.value());
    }
    // The last check, when the screens had gone, may have found a break too.
    if (status == kAutoplayDone && ledger_.failed()) status = kAutoplayBroken;
    if (status == kAutoplayBroken && ledger_.failed()) printBroken(err);
    // Reached when the start failed or the game ended by itself, cases that set no result of their
    // own.
    if (status == kAutoplayBroken && !ledger_.failed() && report_.result == "ok") report_.result = "failed";
    report_.frames = frames_;
    report_.gameSeconds = static_cast<double>(frames_) / 60.0;
    report_.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    report_.print(out);
    std::fflush(out);
    return status;
}

// --- the command-line entries ---------------------------------------------------------------------

namespace {

int failLine(const std::string& message) {
    std::fprintf(stderr, "vantorelle: %s\n", message.c_str());
    return 1;
}

// mkdtemp writes the final name over the X's in place, so it needs a writable buffer closed by a
// zero byte. An unset or empty TMPDIR falls back to /tmp, and an empty result means that no folder
// was made.
std::string freshFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantorelle-autoplay-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return {};
    return std::string(buffer.data());
}

// The process id goes into the high bits so that runs started in the same microsecond still get
// different seeds. The mixing steps after it are reversible: they scatter the bits without merging
// two values into one.
uint64_t seedFromTime() {
    uint64_t z = static_cast<uint64_t>(engine::SystemWallClock().nowMicroseconds()) ^
                 (static_cast<uint64_t>(::getpid()) << 40);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

// The folder is judged first, so a refused run has created nothing and started nothing of the
// game.
int runAutoplay(const RunnerOptions& options) {
    if (!options.dataDirectory.empty()) {
        // The runner sets no folder of its own before this, so this is the player's default one.
        const std::string refusal = autoplay::refusalOfFolder(
            options.dataDirectory, engine::SettingsStore::dataDirectory(), options.allowPlayerFolder);
        if (!refusal.empty()) {
            std::fprintf(stderr, "vantorelle: %s\n", refusal.c_str());
            return kAutoplayRefused;
        }
    }
    engine::Result<std::string> resources = findResources(options.resourcesDirectory);
    if (!resources) return failLine(resources.error());
    AutoplaySettings settings;
    settings.spins = options.autoplaySpins;
    // A separate flag, not a test for zero, so that seed 0 can be replayed as well.
    settings.seed = options.seedGiven ? options.seed : seedFromTime();
    settings.render = options.render;
    settings.stuckAfterSeconds = options.stuckAfterSeconds;
    settings.resourcesDirectory = resources.value();
    settings.windowWidth = options.windowWidth;
    settings.windowHeight = options.windowHeight;
    if (options.dataDirectory.empty()) {
        // Never the player's own folder by accident: a bot spends credits.
        settings.dataDirectory = freshFolder();
        if (settings.dataDirectory.empty()) return failLine("autoplay: no temporary folder can be made");
        std::fprintf(stderr, "vantorelle: autoplay: no --data-dir given; playing in the fresh folder %s\n",
                     settings.dataDirectory.c_str());
    } else {
        settings.dataDirectory = options.dataDirectory;
    }
    // A non-zero status is returned as it stands, before any driver exists.
    if (int status = holdDataFolder(settings.dataDirectory, true); status != 0) return status;
    std::fprintf(stderr,
                 "vantorelle: autoplay: %" PRId64 " spins, seed %" PRIu64 " (replay with --seed %" PRIu64
                 "), data folder %s\n",
                 settings.spins, settings.seed, settings.seed, settings.dataDirectory.c_str());
    std::fflush(stderr);
    // A person ending a run with Ctrl-C, or a system shutting down, still gets the run's end: the
    // summary and the folder's time stamps put back. The same signal again ends the program at once.
    const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction stop {};
    stop.sa_handler = [](int signal) { AutoplayDriver::requestStop(signal); };
    // The reset applies per signal: after one SIGINT a second one ends the program, while a first
    // SIGTERM still reaches the handler.
    stop.sa_flags = SA_RESETHAND;
    sigemptyset(&stop.sa_mask);
    struct sigaction previous[3]{};
    for (int i = 0; i < 3; ++i) ::sigaction(stopSignals[i], &stop, &previous[i]);
    AutoplayDriver driver(settings);
    const int status = driver.run(stdout, stderr);
    // Puts the earlier handlers back once the run is over, so a later signal is not swallowed by a
    // flag that no loop reads.
    for (int i = 0; i < 3; ++i) ::sigaction(stopSignals[i], &previous[i], nullptr);
    return status;
}

// Builds no driver and plays no frame. Without a folder in the options it reads the store's
// default one.
int runRecall(const RunnerOptions& options) {
    if (!options.dataDirectory.empty()) engine::SettingsStore::setDataDirectory(options.dataDirectory);
    if (int status = openDataFolderForReading(engine::SettingsStore::dataDirectory()); status != 0)
        return status;
    // The levels file gives the player's level; without the resources the recall still reads.
    if (engine::Result<std::string> resources = findResources(options.resourcesDirectory)) {
        engine::FileUtils::getInstance().setResourceRoot(resources.value());
        engine::FileUtils::getInstance().setSearchPaths(GameApplication::searchPathsFor(mediumResource));
    }
    SpinJournal* journal = SpinJournal::getInstance();
    std::string recall = journal->formatRecall();
    if (!recall.empty() && recall.back() != '\n') recall += '\n';
    std::fputs(recall.c_str(), stdout);
    std::fflush(stdout);
    return journal->metersBalance() ? 0 : 1;
}
