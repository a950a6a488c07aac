#pragma once

#include <functional>

#include "engine/scene/EventKeyboard.h"
#include "engine/scene/EventListener.h"

namespace engine {

/// Hears keys going down and up. Every key listener hears every key unless one stops the event.
class EventListenerKeyboard : public EventListener {
public:
    using Handler = std::function<void(EventKeyboard::KeyCode, Event*)>;

    /// A new, auto-released listener; at least one handler must be set before it is added.
    static EventListenerKeyboard* create();

    Handler onKeyPressed;
    Handler onKeyReleased;

    bool checkAvailable() const override { return onKeyPressed || onKeyReleased; }

    EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
    bool init() { return true; }
};

}  // namespace engine
