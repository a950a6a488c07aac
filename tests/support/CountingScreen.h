#pragma once

// A plain screen for a test to lay a popup or a bonus game over, counting what gets through to it.

#include "engine/scene/Layer.h"

namespace testsupport {

/// A new plain layer (autoreleased, as `create` gives) that takes every touch, counting them in
/// `touches`, and counts key releases in `keys` when given one.
engine::Layer* countingScreen(int& touches, int* keys = nullptr);

/// Counts in `touches` the touches that reach the node (a screen with listeners of its own), in
/// its place in the scene graph, letting them go on.
void countTouches(engine::Node* node, int& touches);

}  // namespace testsupport
