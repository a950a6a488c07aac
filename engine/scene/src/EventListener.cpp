/*
 * Makes the auto-released touch and keyboard listeners and tells whether a touch listener has
 * claimed a given touch.
 */
#include <algorithm>

#include "engine/scene/EventListenerKeyboard.h"
#include "engine/scene/EventListenerTouchOneByOne.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return createAutoreleased<EventListenerTouchOneByOne>();
}

bool EventListenerTouchOneByOne::hasClaimed(const Touch* touch) const {
    // Compares pointers, so an equal copy of a touch does not match.
    return std::any_of(claimed_.begin(), claimed_.end(),
                       [touch](const RefPtr<Touch>& t) { return t == touch; });
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return createAutoreleased<EventListenerKeyboard>();
}

}  // namespace engine
