#include "engine/sdl/SdlFrameLoop.h"

#include <SDL.h>

#include <algorithm>

#include "engine/scene/Director.h"
#include "engine/sdl/SdlInput.h"
#include "engine/sdl/SdlWindow.h"

namespace engine::sdl {

float clampFrameDelta(double seconds) {
    if (!(seconds > 0.0)) return 0.0f;
    return static_cast<float>(std::min(seconds, static_cast<double>(kMaxFrameDelta)));
}

void runFrameLoop(SdlWindow& window, Director& director, const FrameLoopHooks& hooks) {
    SdlInput input;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    auto seconds = [frequency]() { return static_cast<double>(SDL_GetPerformanceCounter()) / frequency; };
    auto geometry = [&]() { return InputGeometry{window.windowSize(), director.getWinSize()}; };
    auto syncFrame = [&]() {
        if (View* view = director.getView()) view->setFrameSize(window.outputSize());
    };
    syncFrame();
    double last = seconds();
    while (!director.hasEnded()) {
        SDL_Event event;
        // While the frame loop is stopped, wait for events instead of spinning.
        const bool waiting = !director.isAnimating();
        bool have = waiting ? SDL_WaitEventTimeout(&event, 100) != 0 : SDL_PollEvent(&event) != 0;
        while (have) {
            switch (input.handle(event, geometry())) {
                case WindowRequest::Quit:
                    director.end();
                    break;
                case WindowRequest::ToggleFullscreen:
                    window.toggleFullscreen();
                    break;
                case WindowRequest::Resized:
                    syncFrame();
                    break;
                case WindowRequest::Background:
                    if (hooks.enterBackground) {
                        hooks.enterBackground();
                    } else {
                        director.stopAnimation();
                    }
                    break;
                case WindowRequest::Foreground:
                    if (hooks.enterForeground) {
                        hooks.enterForeground();
                    } else {
                        director.startAnimation();
                    }
                    last = seconds();
                    break;
                case WindowRequest::None:
                    break;
            }
            if (director.hasEnded()) return;
            have = SDL_PollEvent(&event) != 0;
        }
        const double start = seconds();
        director.mainLoop(clampFrameDelta(start - last));
        last = start;
        // Vsync may already hold the frame; sleep off whatever is left of the interval.
        const double interval = director.getAnimationInterval();
        const double left = interval - (seconds() - start);
        if (left > 0.002) SDL_Delay(static_cast<Uint32>((left - 0.001) * 1000.0));
    }
}

}  // namespace engine::sdl
