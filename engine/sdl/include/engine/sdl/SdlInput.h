#pragma once

#include <cstdint>
#include <map>

#include "engine/scene/EventKeyboard.h"
#include "engine/scene/Geometry.h"

union SDL_Event;

namespace engine::sdl {

/// The spaces an event is read in: the window in screen units and the design area in points.
struct InputGeometry {
    Size windowSize;
    Size designSize;
};

/// What a window event asks of the frame loop (touches and keys go straight to the dispatcher).
enum class WindowRequest { None, Quit, ToggleFullscreen, Resized, Background, Foreground };

/// Turns SDL events into the engine's touches and keys, queued on the event dispatcher for the next
/// frame's input step. The left mouse button is touch 0; fingers get ids from 1. Positions become
/// design points with the origin at the bottom left and y up. Escape, Backspace and the Android
/// Back key are the Back key; F11 asks for fullscreen.
class SdlInput {
public:
    /// Handles one event; returns what the frame loop has to do about it.
    WindowRequest handle(const SDL_Event& event, const InputGeometry& geometry);
    /// A window position (screen units, origin top left) as a design point.
    static Vec2 toDesignPoint(float windowX, float windowY, const InputGeometry& geometry);
    /// The engine key for an SDL key code; KEY_NONE for keys the game has no use for.
    static EventKeyboard::KeyCode keyFor(int32_t sdlKey);
    /// Whether the mouse button is holding touch 0.
    bool isMouseDown() const { return mouseDown_; }

private:
    int fingerId(int64_t finger, bool create);
    void cancelAll(const InputGeometry& geometry);

    bool mouseDown_ = false;
    Vec2 lastMouse_;
    std::map<int64_t, int> fingers_;
    std::map<int, Vec2> fingerPoints_;
    int nextFinger_ = 1;
};

}  // namespace engine::sdl
