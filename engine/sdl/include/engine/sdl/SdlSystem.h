#pragma once

#include <memory>

#include "engine/base/Result.h"

namespace engine::sdl {

/// What to start besides SDL_image and SDL_ttf, which are always started.
struct SdlSystemOptions {
    /// The video subsystem on a real display, needed for a window (not for drawing into a surface);
    /// starting fails when SDL finds only a driver that shows nothing.
    bool video = false;
};

/// SDL, SDL_image (PNG and JPEG) and SDL_ttf, started for as long as the object lives.
/// One per process; audio is started separately by SdlAudio.
class SdlSystem {
public:
    /// Starts the libraries; the failure names the library and SDL's reason.
    static Result<std::unique_ptr<SdlSystem>> start(const SdlSystemOptions& options);
    ~SdlSystem();
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

private:
    SdlSystem() = default;
    bool video_ = false;
    bool image_ = false;
    bool ttf_ = false;
};

}  // namespace engine::sdl
