/*
 * Turns SDL events into touches and keys queued on the EventDispatcher, and gives back what the
 * window or loop has to do as a WindowRequest. The left mouse button acts as touch 0 and each
 * finger gets a small id of its own, held from press to release. Positions are converted from
 * window units to design coordinates before they are queued or remembered. The last position of
 * each open touch is kept, so that cancelAll() can end it when the window is minimized or loses
 * focus.
 */
#include "engine/sdl/SdlInput.h"

#include <SDL.h>

#include "engine/scene/EventDispatcher.h"
#include "engine/sdl/SdlRenderer.h"

namespace engine::sdl {

using KeyCode = EventKeyboard::KeyCode;

// Undoes the letterbox and turns y over, as windows count down from the top. With scale 0.5,
// offsets 20 and 10 and a design height of 800, window point (120, 110) becomes (200, 600). Points
// in the bars land outside the design area and are not clamped.
Vec2 SdlInput::toDesignPoint(float windowX, float windowY, const InputGeometry& geometry) {
    const Letterbox box = fitKeepingShape(geometry.windowSize, geometry.designSize);
    // Written as a negation so that NaN is caught along with zero, before the division below.
    if (!(box.scale > 0.0f)) return Vec2(windowX, geometry.designSize.height - windowY);
    return Vec2((windowX - box.offsetX) / box.scale,
                geometry.designSize.height - (windowY - box.offsetY) / box.scale);
}

KeyCode SdlInput::keyFor(int32_t sdlKey) {
    // Relies on both enums listing the letters in one unbroken run: SDLK_c is 2 past SDLK_a and so
    // gives KEY_A + 2. The digits work the same way.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_A) + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_0) + (sdlKey - SDLK_0));
    switch (sdlKey) {
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK:
            return KeyCode::KEY_BACK;
        case SDLK_MENU:
        case SDLK_APPLICATION:
            return KeyCode::KEY_MENU;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::KEY_ENTER;
        case SDLK_SPACE:
            return KeyCode::KEY_SPACE;
        case SDLK_TAB:
            return KeyCode::KEY_TAB;
        case SDLK_LEFT:
            return KeyCode::KEY_LEFT_ARROW;
        case SDLK_RIGHT:
            return KeyCode::KEY_RIGHT_ARROW;
        case SDLK_UP:
            return KeyCode::KEY_UP_ARROW;
        case SDLK_DOWN:
            return KeyCode::KEY_DOWN_ARROW;
        // Callers drop KEY_NONE, so an unlisted key queues neither a press nor a release.
        default:
            return KeyCode::KEY_NONE;
    }
}

// Maps SDL's 64-bit finger to a small id. Only a press creates one; for other events an unknown
// finger gives -1, and handle() ignores it.
int SdlInput::fingerId(int64_t finger, bool create) {
    if (auto found = fingers_.find(finger); found != fingers_.end()) return found->second;
    if (!create) return -1;
    const int id = nextFinger_++;
    // Starts over at 1 because 0 is the mouse's touch.
    if (nextFinger_ > 1'000'000) nextFinger_ = 1;
    fingers_[finger] = id;
    return id;
}

// Ends every open touch at its last known position. The finger map is emptied too, so later moves
// or releases of fingers still on the glass find no id and are dropped until a new press.
void SdlInput::cancelAll(const InputGeometry&) {
    EventDispatcher& dispatcher = EventDispatcher::getInstance();
    if (mouseDown_) dispatcher.queueTouchCancelled(0, lastMouse_);
    mouseDown_ = false;
    for (const auto& [id, point] : fingerPoints_) dispatcher.queueTouchCancelled(id, point);
    fingers_.clear();
    fingerPoints_.clear();
}

WindowRequest SdlInput::handle(const SDL_Event& event, const InputGeometry& geometry) {
    EventDispatcher& dispatcher = EventDispatcher::getInstance();
    switch (event.type) {
        case SDL_QUIT:
            return WindowRequest::Quit;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    return WindowRequest::Quit;
                // SDL sends this for size changes made by the program as well as by the user,
                // unlike its plain resized event.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    return WindowRequest::Resized;
                case SDL_WINDOWEVENT_MINIMIZED:
                    // Done before the request is returned, as the game may stop running frames in
                    // the background.
                    cancelAll(geometry);
                    return WindowRequest::Background;
                case SDL_WINDOWEVENT_RESTORED:
                    return WindowRequest::Foreground;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // A button released outside a window that lost focus never reports; end the touch.
                    cancelAll(geometry);
                    return WindowRequest::None;
                default:
                    return WindowRequest::None;
            }
        case SDL_MOUSEBUTTONDOWN:
            // Touches already arrive as finger events; SDL's mouse copies of them are ignored.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            lastMouse_ = toDesignPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y),
                                       geometry);
            mouseDown_ = true;
            dispatcher.queueTouchBegan(0, lastMouse_);
            break;
        case SDL_MOUSEMOTION:
            // Motion without the button held is no touch, so hovering queues nothing.
            if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            lastMouse_ = toDesignPoint(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y),
                                       geometry);
            dispatcher.queueTouchMoved(0, lastMouse_);
            break;
        case SDL_MOUSEBUTTONUP:
            // The button may have been cancelled by a focus loss; its late release must not end a
            // touch that is already over.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
                !mouseDown_)
                break;
            lastMouse_ = toDesignPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y),
                                       geometry);
            mouseDown_ = false;
            dispatcher.queueTouchEnded(0, lastMouse_);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window.
            const Vec2 point = toDesignPoint(event.tfinger.x * geometry.windowSize.width,
                                             event.tfinger.y * geometry.windowSize.height, geometry);
            // A press creates the id, while motion and release have to find an existing one.
            const int id = fingerId(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
            if (id < 0) break;
            if (event.type == SDL_FINGERDOWN) {
                fingerPoints_[id] = point;
                dispatcher.queueTouchBegan(id, point);
            } else if (event.type == SDL_FINGERMOTION) {
                fingerPoints_[id] = point;
                dispatcher.queueTouchMoved(id, point);
            } else {
                // Forgotten on release, so the same SDL finger gets a fresh id at its next press;
                // the local id is still valid for the call below.
                fingers_.erase(event.tfinger.fingerId);
                fingerPoints_.erase(id);
                dispatcher.queueTouchEnded(id, point);
            }
            break;
        }
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_F11) {
                // Key repeat is ignored, or holding F11 would switch back and forth. The key
                // itself is not passed to the game.
                if (!event.key.repeat) return WindowRequest::ToggleFullscreen;
                break;
            }
            // Holding a key queues one press, matched by the single release below.
            if (event.key.repeat) break;
            if (KeyCode key = keyFor(event.key.keysym.sym); key != KeyCode::KEY_NONE)
                dispatcher.queueKeyPressed(key);
            break;
        case SDL_KEYUP:
            if (KeyCode key = keyFor(event.key.keysym.sym); key != KeyCode::KEY_NONE)
                dispatcher.queueKeyReleased(key);
            break;
        default:
            break;
    }
    // Input events end here too: their effect is already queued, and nothing is left for the
    // window to do.
    return WindowRequest::None;
}

}  // namespace engine::sdl
