#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Result.h"

/// What the command line asks of the desktop runner.
struct RunnerOptions {
    bool help = false;
    bool version = false;
    /// Folder of the settings store and the device identifier (empty: the default).
    std::string dataDirectory;
    /// Folder holding "Graphics" (empty: found next to the program).
    std::string resourcesDirectory;
    int windowWidth = 480;
    int windowHeight = 854;
    bool mute = false;
    /// PNG to write after `afterSeconds` of game time, offscreen (empty: open a window).
    std::string screenshot;
    double afterSeconds = 1.0;
    /// Open the art gallery instead of the game.
    bool gallery = false;
    /// Page of the art gallery to open on, from 1.
    int galleryPage = 1;
    /// Spins the bot plays headless before it stops (0: no bot, play in a window).
    int64_t autoplaySpins = 0;
    /// Seed of the game's random draws in an autoplay run (when not given: from the time, printed).
    bool seedGiven = false;
    uint64_t seed = 0;
    /// Draw every frame of an autoplay run into an offscreen picture.
    bool render = false;
    /// Game seconds without progress after which an autoplay run counts as stuck.
    double stuckAfterSeconds = 300.0;
    /// Let an autoplay run play in the player's own data folder (refused otherwise).
    bool allowPlayerFolder = false;
    /// Print the last spins and the credit meters of the data folder, then exit.
    bool recall = false;
    /// In a window: print when the first frame was shown, and once a second the frames and their CPU.
    bool frameStats = false;
};

/// Longest game time a screenshot run may ask for.
inline constexpr double kMaxScreenshotSeconds = 600.0;
/// Most spins one autoplay run may ask for.
inline constexpr int64_t kMaxAutoplaySpins = 1'000'000'000'000;
/// Longest quiet spell an autoplay run may be told to allow, in game seconds (one day).
inline constexpr double kMaxStuckAfterSeconds = 86400.0;

/// Reads the arguments after the program name; the failure is one line naming the bad argument.
engine::Result<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& arguments);
/// The --help text.
std::string runnerUsage();
