#include "engine/sdl/SdlSystem.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <string>

namespace engine::sdl {

Result<std::unique_ptr<SdlSystem>> SdlSystem::start(const SdlSystemOptions& options) {
    using R = Result<std::unique_ptr<SdlSystem>>;
    std::unique_ptr<SdlSystem> system(new SdlSystem());
    if (SDL_Init(0) != 0) return R::failure(std::string("SDL: cannot start: ") + SDL_GetError());
    if (options.video) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
        // On X11 the input method reads the locale's whole compose table (thousands of lines, about
        // 8 ms before the first frame) when video starts; the game takes no typed text, so it gets an
        // empty one. A player's own setting is kept, and what the game starts later (a browser) sees
        // the environment as it was.
        const bool emptyCompose =
            std::getenv("XCOMPOSEFILE") == nullptr && setenv("XCOMPOSEFILE", "/dev/null", 0) == 0;
        const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
        if (emptyCompose) unsetenv("XCOMPOSEFILE");
#else
        const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
#endif
        if (started != 0) {
            SDL_Quit();
            return R::failure(std::string("SDL: cannot start video: ") + SDL_GetError());
        }
        system->video_ = true;
        // SDL falls back on drivers that show nothing; a window there would run unseen forever.
        const char* driver = SDL_GetCurrentVideoDriver();
        const std::string name = driver ? driver : "";
        if (name.empty() || name == "offscreen" || name == "dummy") {
            system.reset();
            return R::failure("no display to open a window on (SDL video driver \"" + name + "\")");
        }
    }
    const int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
    if ((IMG_Init(wanted) & wanted) != wanted) {
        const std::string reason = IMG_GetError();
        system.reset();
        return R::failure("SDL_image: PNG and JPEG support missing: " + reason);
    }
    system->image_ = true;
    if (TTF_Init() != 0) {
        const std::string reason = TTF_GetError();
        system.reset();
        return R::failure("SDL_ttf: cannot start: " + reason);
    }
    system->ttf_ = true;
    return R::success(std::move(system));
}

SdlSystem::~SdlSystem() {
    if (ttf_) TTF_Quit();
    if (image_) IMG_Quit();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

}  // namespace engine::sdl
