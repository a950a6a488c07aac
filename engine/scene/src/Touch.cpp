/*
 * Tracks one touch by id, with its start, previous and current locations, all equal until the
 * first move.
 */
#include "engine/scene/Touch.h"

namespace engine {

Touch* Touch::create(int id, const Vec2& location) {
    return createAutoreleased<Touch>(id, location);
}

bool Touch::init(int id, const Vec2& location) {
    id_ = id;
    location_ = previousLocation_ = startLocation_ = location;
    return true;
}

void Touch::moveTo(const Vec2& location) {
    // Saved first, because the next assignment overwrites it.
    previousLocation_ = location_;
    location_ = location;
}

}  // namespace engine
