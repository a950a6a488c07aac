#pragma once

#include "engine/scene/Event.h"

namespace engine {

class Touch;

/// A touch event: one touch at one phase.
class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };
};

}  // namespace engine
