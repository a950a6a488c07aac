#pragma once

// A plain screen for a test to lay a popup or a bonus game over, counting what gets through to it.

#include "engine/scene/Layer.h"

namespace testsupport {

/// A new plain layer (autoreleased, as `create` gives) that takes every touch, counting them in
/// `touches`, and counts key releases in `keys` when given one.
engine::Layer* countingScreen(int& touches, int* keys = nullptr);

}  // namespace testsupport
