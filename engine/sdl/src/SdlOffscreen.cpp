/*
 * Draws frames into memory instead of a window, and moves pictures between image files and Image
 * values. OffscreenTarget::create stacks a 32-bit surface, a software renderer that draws into it
 * and an SdlRenderer on top. Read the result with pixelAt or savePng after the backend's endFrame,
 * since draws may be held in its queue until then. readImage and writePng need no target.
 */
#include "engine/sdl/SdlOffscreen.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace engine::sdl {
namespace {

// At this limit a surface takes 16384 × 16384 × 4 bytes, which is 2^30 and still fits a signed
// 32-bit int.
constexpr int kLargestSide = 16384;

// Expects four bytes per pixel and y counted from the top row. Rows are stepped by pitch, which is
// in bytes and may exceed width × 4: with a pitch of 48, pixel (3, 2) starts at byte 2 × 48 + 3 ×
// 4 = 108.
Color4B readPixel(const SDL_Surface* surface, int x, int y) {
    const auto* row =
        static_cast<const uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
    return Color4B(r, g, b, a);
}

}  // namespace

Result<std::unique_ptr<OffscreenTarget>> OffscreenTarget::create(int width, int height, DrawOrder order) {
    using R = Result<std::unique_ptr<OffscreenTarget>>;
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
        return R::failure("offscreen target: size " + std::to_string(width) + "x" + std::to_string(height) +
                          " out of range");
    // Owned from here on, so an early return below runs the destructor, which tests each pointer
    // before releasing it.
    std::unique_ptr<OffscreenTarget> target(new OffscreenTarget());
    target->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!target->surface_) return R::failure(std::string("offscreen target: no surface: ") + SDL_GetError());
    target->renderer_ = SDL_CreateSoftwareRenderer(target->surface_);
    if (!target->renderer_)
        return R::failure(std::string("offscreen target: no software renderer: ") + SDL_GetError());
    // With RenderTarget::Surface the design area is stretched over the whole output without bars,
    // and endFrame flushes instead of presenting.
    target->backend_ = std::make_shared<SdlRenderer>(target->renderer_, RenderTarget::Surface, order);
    target->width_ = width;
    target->height_ = height;
    return R::success(std::move(target));
}

OffscreenTarget::~OffscreenTarget() {
    // The backend may outlive this (the director shares it); it must stop using the renderer now.
    if (backend_) backend_->detach();
    // The renderer draws into the surface, so it has to go first.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

Color4B OffscreenTarget::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color4B(0, 0, 0, 0);
    // SDL batches render commands; without the flush the surface could still lack the latest ones.
    SDL_RenderFlush(renderer_);
    if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
    const Color4B color = readPixel(surface_, x, y);
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    return color;
}

Status OffscreenTarget::savePng(const std::string& path) const {
    SDL_RenderFlush(renderer_);
    if (IMG_SavePNG(surface_, path.c_str()) != 0)
        return Status::failure(path + ": cannot write PNG (" + IMG_GetError() + ")");
    return Status::success();
}

Status writePng(const std::string& path, const Image& image) {
    // The product is taken in size_t because two large int sides could overflow int; the tests
    // before it keep zero and negative sides out of that conversion.
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return Status::failure(path + ": picture size does not match its pixels");
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return Status::failure(path + ": no surface (" + SDL_GetError() + ")");
    for (int y = 0; y < image.height; ++y) {
        auto* row = static_cast<uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = 0; x < image.width; ++x) {
            const Color4B c = image.at(x, y);
            const Uint32 value = SDL_MapRGBA(surface->format, c.r, c.g, c.b, c.a);
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &value, 4);
        }
    }
    // The result is held so that the surface is freed on success and failure alike.
    const int written = IMG_SavePNG(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (written != 0) return Status::failure(path + ": cannot write PNG (" + IMG_GetError() + ")");
    return Status::success();
}

Result<Image> readImage(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return Result<Image>::failure(path + ": cannot be read (" + IMG_GetError() + ")");
    // Whatever format the file had, this gives the four-byte pixels readPixel relies on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return Result<Image>::failure(path + ": cannot be converted (" + SDL_GetError() + ")");
    Image image;
    image.width = rgba->w;
    image.height = rgba->h;
    // Pixels are appended row by row from the top, so (x, y) lands at index y × width + x: in a
    // picture 10 wide, (3, 2) is entry 23.
    image.pixels.reserve(static_cast<std::size_t>(rgba->w) * rgba->h);
    if (SDL_MUSTLOCK(rgba)) SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        for (int x = 0; x < rgba->w; ++x) image.pixels.push_back(readPixel(rgba, x, y));
    }
    if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return Result<Image>::success(std::move(image));
}

}  // namespace engine::sdl
