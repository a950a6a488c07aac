#include "engine/sdl/SdlFrameLoop.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

#include "engine/scene/Director.h"
#include "engine/sdl/SdlInput.h"
#include "engine/sdl/SdlWindow.h"

namespace engine::sdl {

float clampFrameDelta(double seconds) {
    if (!(seconds > 0.0)) return 0.0f;
    return static_cast<float>(std::min(seconds, static_cast<double>(kMaxFrameDelta)));
}

FrameStepper::FrameStepper(SdlWindow& window, Director& director, FrameLoopHooks hooks)
    : window_(window),
      director_(director),
      hooks_(std::move(hooks)),
      input_(std::make_unique<SdlInput>()),
      frequency_(static_cast<double>(SDL_GetPerformanceFrequency())) {
    syncFrame();
    last_ = static_cast<double>(SDL_GetPerformanceCounter()) / frequency_;
}

FrameStepper::~FrameStepper() = default;

void FrameStepper::syncFrame() {
    if (View* view = director_.getView()) view->setFrameSize(window_.outputSize());
}

bool FrameStepper::handleEvents(int waitMilliseconds) {
    if (director_.hasEnded()) return false;
    SDL_Event event;
    // While the frame loop is stopped, wait for events instead of spinning.
    const bool waiting = waitMilliseconds > 0 && !director_.isAnimating();
    bool have = waiting ? SDL_WaitEventTimeout(&event, waitMilliseconds) != 0 : SDL_PollEvent(&event) != 0;
    while (have) {
        const InputGeometry geometry{window_.windowSize(), director_.getWinSize()};
        switch (input_->handle(event, geometry)) {
            case WindowRequest::Quit:
                director_.end();
                break;
            case WindowRequest::ToggleFullscreen:
                window_.toggleFullscreen();
                // Without a window manager no resize event may follow.
                syncFrame();
                break;
            case WindowRequest::Resized:
                syncFrame();
                break;
            case WindowRequest::Background:
                if (hooks_.enterBackground) {
                    hooks_.enterBackground();
                } else {
                    director_.stopAnimation();
                }
                break;
            case WindowRequest::Foreground:
                if (hooks_.enterForeground) {
                    hooks_.enterForeground();
                } else {
                    director_.startAnimation();
                }
                last_ = static_cast<double>(SDL_GetPerformanceCounter()) / frequency_;
                break;
            case WindowRequest::None:
                break;
        }
        if (director_.hasEnded()) return false;
        have = SDL_PollEvent(&event) != 0;
    }
    return true;
}

void FrameStepper::runFrame() {
    const double start = static_cast<double>(SDL_GetPerformanceCounter()) / frequency_;
    director_.mainLoop(clampFrameDelta(start - last_));
    last_ = start;
    if (hooks_.frameDone) hooks_.frameDone();
}

bool FrameStepper::step() {
    if (!handleEvents()) return false;
    runFrame();
    return !director_.hasEnded();
}

void runFrameLoop(SdlWindow& window, Director& director, const FrameLoopHooks& hooks) {
    FrameStepper stepper(window, director, hooks);
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    auto seconds = [frequency]() { return static_cast<double>(SDL_GetPerformanceCounter()) / frequency; };
    // Frames are due at whole intervals from a start, so the rounding of each sleep to milliseconds
    // does not add up into a faster or slower rate.
    double due = seconds();
    while (stepper.handleEvents(100)) {
        stepper.runFrame();
        // Vsync may already hold the frame; sleep off whatever is left of the interval.
        const double interval = director.getAnimationInterval();
        const double now = seconds();
        due += interval;
        // Behind by more than a frame (a stall, a stopped loop): start counting again from now.
        if (now - due > interval) due = now;
        const double left = due - now;
        if (left > 0.001) SDL_Delay(static_cast<Uint32>(left * 1000.0));
    }
}

}  // namespace engine::sdl
