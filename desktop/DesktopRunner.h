#pragma once

#include "RunnerOptions.h"

/// Runs the game as the options ask: in a window until it ends, offscreen for a screenshot, played
/// headless by the autoplay bot, or prints the recall of the last spins.
/// Returns the process exit status; failures print one line on standard error.
int runDesktop(const RunnerOptions& options);
