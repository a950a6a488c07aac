#pragma once

#include <memory>
#include <string>

#include "engine/base/AppIdentity.h"
#include "engine/base/Result.h"
#include "engine/scene/Geometry.h"
#include "engine/sdl/SdlRenderer.h"

struct SDL_Window;

namespace engine::sdl {

/// How the game's window opens.
struct WindowOptions {
    /// The app's display name unless given.
    std::string title = appIdentity().displayName;
    /// Size in screen units; portrait by default.
    int width = 480;
    int height = 854;
};

/// Whether a folder of device nodes (normally /dev) holds a graphics card's: a DRM node under dri/
/// or NVIDIA's control node. Without one, GL can only be a software rasteriser.
bool hasGpuDevice(const std::string& devices = "/dev");

/// A resizable window with a renderer: hardware with vsync where the machine has one, otherwise
/// SDL's software renderer (also on Linux when no graphics card's device is there, unless
/// SDL_RENDER_DRIVER names a renderer). Needs SdlSystem started with video.
class SdlWindow {
public:
    static Result<std::unique_ptr<SdlWindow>> open(const WindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    /// The render backend drawing into the window.
    const std::shared_ptr<SdlRenderer>& renderer() const { return backend_; }
    /// Drawable size in pixels (larger than the window size on high-density screens).
    Size outputSize() const;
    /// Window size in screen units, the space of mouse positions.
    Size windowSize() const;
    /// Shows a picture file (PNG) as the window's icon; the failure names the file and why.
    Status setIcon(const std::string& file);
    /// Switches between a window and desktop fullscreen, with or without a window manager; the
    /// window gets back its size and place.
    void toggleFullscreen();
    /// Whether the last toggle went to fullscreen.
    bool isFullscreen() const;

private:
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    SdlWindow() = default;
    bool fullscreen_ = false;
    Rect windowed_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::shared_ptr<SdlRenderer> backend_;
};

}  // namespace engine::sdl
