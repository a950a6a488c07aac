#pragma once

// Packs frames into one texture with a transparent-free border: each frame is surrounded by `padding`
// pixels that repeat its edge pixels, so bilinear filtering at a frame's border never picks up a neighbour.

#include <string>
#include <utility>
#include <vector>

#include "Image.h"
#include "engine/base/Result.h"

namespace assets {

struct PackedFrame {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;  // pixels, from the top-left corner of the texture
};

struct PackedSheet {
    Image texture;
    std::vector<PackedFrame> frames;  // in the order given
};

/// Packs the pictures into the smallest texture found among widths 64 to 4096; refuses what does not fit
/// in 4096 x 4096.
engine::Result<PackedSheet> packFrames(const std::vector<std::pair<std::string, Image>>& pictures,
                                       int padding);

/// Writes the texture as PNG and its property-list index (texture name, size, frames by name).
engine::Status writeSheet(const PackedSheet& sheet, const std::string& pngPath, const std::string& indexPath,
                          const std::string& textureName);

}  // namespace assets
