#pragma once

// Rasterises SVG texts with rsvg-convert, several at once, skipping pictures whose SVG text and size are
// unchanged since they were last made.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Result.h"

namespace assets {

struct RenderJob {
    std::string svgText;
    std::filesystem::path png;  // where the picture goes; a ".key" file beside it records what made it
    int width = 0;              // pixels
    int height = 0;
};

/// Renders every job that is out of date; the failure names the picture and rsvg-convert's complaint.
engine::Status renderAll(const std::vector<RenderJob>& jobs);

/// Runs a program with arguments (no shell); returns its exit status, or -1 when it cannot be started.
/// Standard error goes to errorFile when one is given.
int runProgram(const std::vector<std::string>& argv, const std::string& errorFile = {});

}  // namespace assets
