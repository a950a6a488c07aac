#pragma once

// RGBA pictures in memory, read and written through stb.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Result.h"

namespace assets {

/// Straight-alpha RGBA pixels, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
    uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

/// Reads a PNG or JPEG as RGBA.
engine::Result<Image> loadImage(const std::string& path);
/// Writes a PNG.
engine::Status savePng(const Image& image, const std::string& path);
/// Writes a JPEG (alpha dropped over black) of the given quality, 1 to 100.
engine::Status saveJpeg(const Image& image, const std::string& path, int quality);

}  // namespace assets
