#pragma once

#include <functional>

namespace engine {
class Director;
}

namespace engine::sdl {

class SdlWindow;

/// The longest delta one frame hands the director, so a stall (a dragged window, a debugger) does
/// not fire every timer at once.
inline constexpr float kMaxFrameDelta = 0.1f;

/// What the frame loop does when the window is hidden and shown again; by default the director's
/// frame loop stops and starts.
struct FrameLoopHooks {
    std::function<void()> enterBackground;
    std::function<void()> enterForeground;
};

/// Runs the director in the window at its animation interval until the engine ends: events are
/// turned into touches and keys, the delta comes from the clock (clamped), resizing keeps the design
/// area stretched over the window, F11 toggles fullscreen, closing the window ends the engine.
void runFrameLoop(SdlWindow& window, Director& director, const FrameLoopHooks& hooks = {});

/// The delta handed to the director for a measured frame time.
float clampFrameDelta(double seconds);

}  // namespace engine::sdl
