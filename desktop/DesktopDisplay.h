#pragma once

// The display configuration of the game's start-up, applied by the runner while it opens on the
// art gallery: design resolution 480 × 854 stretched over the frame, the texture bucket and content
// scale chosen by the frame height, and the search paths that put the bucket first.

#include <string>
#include <vector>

#include "engine/scene/Geometry.h"

namespace engine {
class Director;
}

/// One texture set: its size in pixels, its folder and its content scale.
struct TextureBucket {
    engine::Size size;
    const char* directory;
    float contentScale;
};

/// The three buckets, small to large.
const std::vector<TextureBucket>& textureBuckets();
/// The bucket for a frame height in pixels (large also when the window height is exactly 1704).
const TextureBucket& chooseBucket(float frameHeight, float windowHeight);
/// The search paths for a bucket, in lookup order.
std::vector<std::string> searchPathsFor(const TextureBucket& bucket);
/// The folder of the layout files, inside "Graphics/data".
inline constexpr const char* kLayoutDirectory = "Graphics/data/layouts";

/// Applies design resolution, content scale and search paths for the director's view; returns the bucket.
const TextureBucket& configureDisplay(engine::Director& director);
