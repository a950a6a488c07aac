#pragma once

#include "engine/scene/Event.h"

namespace engine {

class Touch;

/// A touch event: one touch at one phase.
class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };

    EventTouch(EventCode code, Touch* touch) : Event(Type::TOUCH), code_(code), touch_(touch) {}

    EventCode getEventCode() const { return code_; }
    /// The touch this event is about.
    Touch* getTouch() const { return touch_; }

private:
    EventCode code_;
    Touch* touch_;
};

}  // namespace engine
