#pragma once

#include <string>
#include <vector>

#include "engine/core/Result.h"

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
};

/// Longest game time a screenshot run may ask for.
inline constexpr double kMaxScreenshotSeconds = 600.0;

/// Reads the arguments after the program name; the failure is one line naming the bad argument.
engine::Result<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& arguments);
/// The --help text.
std::string runnerUsage();
