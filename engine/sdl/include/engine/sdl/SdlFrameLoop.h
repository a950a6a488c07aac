#pragma once

#include <functional>
#include <memory>

namespace engine {
class Director;
}

namespace engine::sdl {

class SdlWindow;

/// The longest delta one frame hands the director, so a stall (a dragged window, a debugger) does
/// not fire every timer at once.
inline constexpr float kMaxFrameDelta = 0.1f;

/// What the frame loop does when the window is hidden and shown again (by default the director's
/// frame loop stops and starts), and who hears of each frame.
struct FrameLoopHooks {
    std::function<void()> enterBackground;
    std::function<void()> enterForeground;
    /// Called after each frame the director ran (drawn and presented).
    std::function<void()> frameDone;
};

class SdlInput;

/// The loop's work one frame at a time, for a host that calls back on frames of its own (a
/// browser's animation frames): events become touches and keys, then the director runs once.
class FrameStepper {
public:
    /// Steps the director in the window; both must outlive the stepper.
    FrameStepper(SdlWindow& window, Director& director, FrameLoopHooks hooks = {});
    ~FrameStepper();
    FrameStepper(const FrameStepper&) = delete;
    FrameStepper& operator=(const FrameStepper&) = delete;

    /// Handles the events waiting (for up to waitMilliseconds when there are none and the director
    /// is stopped); false once the engine has ended.
    bool handleEvents(int waitMilliseconds = 0);
    /// Runs one director frame with the time since the last one (clamped).
    void runFrame();
    /// Handles the events, then runs a frame; false once the engine has ended.
    bool step();

private:
    void syncFrame();

    SdlWindow& window_;
    Director& director_;
    FrameLoopHooks hooks_;
    std::unique_ptr<SdlInput> input_;
    double frequency_ = 1.0;
    double last_ = 0.0;
};

/// Runs the director in the window at its animation interval until the engine ends: events are
/// turned into touches and keys, the delta comes from the clock (clamped), resizing keeps the design
/// area fitted to the window, F11 toggles fullscreen, closing the window ends the engine.
void runFrameLoop(SdlWindow& window, Director& director, const FrameLoopHooks& hooks = {});

/// The delta handed to the director for a measured frame time.
float clampFrameDelta(double seconds);

}  // namespace engine::sdl
