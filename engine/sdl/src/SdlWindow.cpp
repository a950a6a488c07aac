#include "engine/sdl/SdlWindow.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/base/Log.h"

namespace engine::sdl {

bool hasGpuDevice(const std::string& devices) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(devices) / "nvidiactl", error)) return true;
    error.clear();
    std::filesystem::directory_iterator entry(std::filesystem::path(devices) / "dri", error), end;
    for (; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return false;
}

Result<std::unique_ptr<SdlWindow>> SdlWindow::open(const WindowOptions& options) {
    using R = Result<std::unique_ptr<SdlWindow>>;
    std::unique_ptr<SdlWindow> window(new SdlWindow());
    // Smooth scaling of the stretched design area.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    window->window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                         options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window->window_) return R::failure(std::string("cannot open a window: ") + SDL_GetError());
    // A software renderer's frame otherwise reaches an X window through a GL texture, and with
    // Mesa's software GL that upload and draw cost more than drawing the frame; X11 takes the pixels
    // straight (shared memory). Other drivers may have no such path. An environment setting wins.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "x11")
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // Without a graphics card GL is Mesa's software rasteriser: about three times the CPU a frame of
    // SDL's own software renderer, and some 90 ms more before the first frame. A renderer named in
    // SDL_RENDER_DRIVER still wins over this.
    if (!hasGpuDevice() && SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software"))
        log("SDL: no graphics card's device in /dev; drawing with the software renderer");
#endif
    // SDL stops queueing draws when a renderer is asked for by name (SDL_RENDER_DRIVER), in case the
    // program draws past it; this one never does, so its draws are always handed over a frame at a time.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    window->renderer_ =
        SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!window->renderer_) {
        log("SDL: no hardware renderer (%s); drawing in software", SDL_GetError());
        window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!window->renderer_) return R::failure(std::string("cannot create a renderer: ") + SDL_GetError());
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(window->renderer_, &info) == 0) {
        log("SDL: renderer %s%s", info.name, (info.flags & SDL_RENDERER_PRESENTVSYNC) ? " with vsync" : "");
    }
    window->backend_ = std::make_shared<SdlRenderer>(window->renderer_, RenderTarget::Window);
    return R::success(std::move(window));
}

SdlWindow::~SdlWindow() {
    if (backend_) backend_->detach();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

Status SdlWindow::setIcon(const std::string& file) {
    SDL_Surface* picture = IMG_Load(file.c_str());
    if (!picture) return Status::failure("window icon " + file + ": " + IMG_GetError());
    SDL_SetWindowIcon(window_, picture);
    SDL_FreeSurface(picture);
    return Status::success();
}

Size SdlWindow::outputSize() const {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0)
        SDL_GetWindowSize(window_, &width, &height);
    return Size(static_cast<float>(width), static_cast<float>(height));
}

Size SdlWindow::windowSize() const {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return Size(static_cast<float>(width), static_cast<float>(height));
}

void SdlWindow::toggleFullscreen() {
    if (!fullscreen_) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect screen{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        // Without a window manager nothing answers the fullscreen request, so the window is also
        // made to cover the screen itself.
        if (display >= 0 && SDL_GetDisplayBounds(display, &screen) == 0) {
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, screen.x, screen.y);
            SDL_SetWindowSize(window_, screen.w, screen.h);
        }
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            log("SDL: cannot switch fullscreen: %s", SDL_GetError());
        fullscreen_ = true;
    } else {
        if (SDL_SetWindowFullscreen(window_, 0) != 0) log("SDL: cannot leave fullscreen: %s", SDL_GetError());
        SDL_SetWindowBordered(window_, SDL_TRUE);
        if (windowed_.w > 0 && windowed_.h > 0) {
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
        fullscreen_ = false;
    }
}

bool SdlWindow::isFullscreen() const {
    return fullscreen_;
}

}  // namespace engine::sdl
