#pragma once

#include "RunnerOptions.h"

/// Runs the game as the options ask: in a window until it ends, or offscreen for a screenshot.
/// Returns the process exit status; failures print one line on standard error.
int runDesktop(const RunnerOptions& options);
