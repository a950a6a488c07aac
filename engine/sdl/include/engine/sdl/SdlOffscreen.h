#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Result.h"
#include "engine/scene/Color.h"
#include "engine/sdl/SdlRenderer.h"

struct SDL_Surface;

namespace engine::sdl {

/// A software renderer drawing into a surface in memory: no display, no window, no GPU. Frames are
/// drawn through renderer() and read back pixel by pixel or written as PNG.
class OffscreenTarget {
public:
    /// A target of that many pixels (each side 1 to 16384), its draws reaching SDL in that order.
    static Result<std::unique_ptr<OffscreenTarget>> create(int width, int height,
                                                           DrawOrder order = DrawOrder::AsDrawn);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    /// The render backend that draws into the surface.
    const std::shared_ptr<SdlRenderer>& renderer() const { return backend_; }
    int width() const { return width_; }
    int height() const { return height_; }
    /// The pixel at column x, row y counted from the top; transparent black outside the surface.
    Color4B pixelAt(int x, int y) const;
    /// Writes the surface as PNG; the failure names the file.
    Status savePng(const std::string& path) const;

private:
    OffscreenTarget() = default;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::shared_ptr<SdlRenderer> backend_;
    int width_ = 0;
    int height_ = 0;
};

/// A picture in memory: rows from the top, RGBA.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Color4B> pixels;
    Color4B at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

/// Writes pixels (rows from the top) as a PNG file; the failure names the file.
Status writePng(const std::string& path, const Image& image);
/// Reads a PNG or JPEG file into pixels; the failure names the file.
Result<Image> readImage(const std::string& path);

}  // namespace engine::sdl
