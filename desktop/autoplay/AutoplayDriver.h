#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "RunnerOptions.h"
#include "autoplay/AutoplayBot.h"
#include "autoplay/AutoplayLedger.h"
#include "autoplay/AutoplayReport.h"
#include "engine/base/Result.h"

class DesktopPlatform;
namespace engine {
class ManualWallClock;
class ScopedServices;
struct Services;
class WallClock;
}  // namespace engine

/// What an autoplay run is asked to do, with the data folder and the seed already settled.
struct AutoplaySettings {
    int64_t spins = 0;
    uint64_t seed = 0;
    bool render = false;
    double stuckAfterSeconds = 300.0;
    /// Folder of the settings store (must not be empty).
    std::string dataDirectory;
    /// Folder holding "Graphics".
    std::string resourcesDirectory;
    int windowWidth = 480;
    int windowHeight = 854;
};

/// Exit statuses of an autoplay run.
inline constexpr int kAutoplayDone = 0;
inline constexpr int kAutoplayBroken = 1;
/// As for bad arguments: the data folder is the player's own and not allowed.
inline constexpr int kAutoplayRefused = 2;
inline constexpr int kAutoplayStuck = 3;
/// A run stopped by a signal ends with 128 + the signal, as a shell reports it.
inline constexpr int kAutoplayStoppedBySignal = 128;

/// The headless frame loop of an autoplay run: the game starts as on the desktop, but drawn by a
/// backend without pixels (or offscreen with `render`), silent, with the random draws seeded and a
/// wall clock that follows the frames (starting at the time of the clock installed before it:
/// the system's, or a test's). Frames of 1/60 s are run as fast as they compute while the bot
/// plays, until the spins asked for are settled, the ledger breaks, or nothing happens for the
/// stuck time, or a stop is asked for. However the run ends (but for SIGKILL or a crash, which leave
/// them as they are), the data folder's time stamps are moved back by how far the game clock ran
/// ahead, so none is left in the future.
class AutoplayDriver : public AutoplayHost {
public:
    /// Called after every frame (tests use it to meddle with a run).
    using FrameHook = std::function<void(AutoplayDriver& driver)>;

    explicit AutoplayDriver(AutoplaySettings settings);
    ~AutoplayDriver() override;
    AutoplayDriver(const AutoplayDriver&) = delete;
    AutoplayDriver& operator=(const AutoplayDriver&) = delete;

    void setFrameHook(FrameHook hook) { hook_ = std::move(hook); }
    /// Ends the run under way before its next frame, as when it is done but with status 128 + the
    /// signal. Safe in a signal handler.
    static void requestStop(int signal);
    /// Plays the run; the summary goes to `out`, what broke or got stuck to `err`. Returns the exit status.
    int run(std::FILE* out, std::FILE* err);

    // AutoplayHost
    uint64_t frame() const override { return frames_; }
    int64_t nowSeconds() const override;
    void moveClockForward(int64_t seconds) override;
    const DesktopOverlay* desktopOverlay() const override;
    void giveUp(const std::string& reason) override;

    const AutoplayReport& report() const { return report_; }
    AutoplayLedger& ledger() { return ledger_; }
    /// Spins settled since the run began.
    int64_t settledSpins() const { return ledger_.settled(); }

private:
    bool start(std::FILE* err);
    /// The run's set: no pixels (or the offscreen target's), silence, the desktop platform, the
    /// game clock and the seeded draws.
    engine::Services services();
    void stop();
    /// Puts the data folder's time stamps back to the real clock, the run's lead taken off.
    void moveTimesBack();
    int loop(std::FILE* err);
    void printStuck(std::FILE* err, const std::string& why);
    void printBroken(std::FILE* err);
    std::string recentLog() const;

    AutoplaySettings settings_;
    AutoplayReport report_;
    AutoplayLedger ledger_;
    AutoplayBot bot_;
    FrameHook hook_;

    std::shared_ptr<DesktopPlatform> platform_;
    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
    std::shared_ptr<engine::ManualWallClock> clock_;
    /// The clock the run started from, to put the folder's time stamps back by.
    std::shared_ptr<engine::WallClock> realClock_;
    std::unique_ptr<engine::ScopedServices> services_;
    int64_t clockStartMicros_ = 0;
    int64_t clockSkippedMicros_ = 0;
    int64_t clockAheadSeconds_ = 0;
    engine::Result<int> timesMoved_ = engine::Result<int>::success(0);
    uint64_t frames_ = 0;
    std::string giveUpReason_;
    std::deque<std::string> logLines_;
    bool started_ = false;
};

/// `--autoplay N`: settles the data folder (a fresh temporary one without --data-dir, and never the
/// player's own folder without --allow-player-folder, so a real player's credits are not spent by
/// accident) and the seed (from the time unless given; both printed),
/// plays and prints the summary; SIGINT, SIGTERM and SIGHUP end the run as requestStop does.
/// Returns the exit status.
int runAutoplay(const RunnerOptions& options);

/// `--recall`: prints the journal's recall of the data folder. Returns 0 when its meters balance,
/// 1 when they do not.
int runRecall(const RunnerOptions& options);
