#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Geometry.h"

namespace engine {

/// One finger on the screen, from touch-began to touch-ended. Locations are design points
/// (origin bottom left, y up), the space of the running scene.
class Touch : public Ref {
public:
    /// A touch that begins at a location.
    static Touch* create(int id, const Vec2& location);

    /// The finger's id as the backend reports it; unique among the touches down at once.
    int getId() const { return id_; }
    /// Where the finger is now.
    const Vec2& getLocation() const { return location_; }
    /// Where it was at the previous event of this touch (the start for touch-began).
    const Vec2& getPreviousLocation() const { return previousLocation_; }
    /// Where the touch began.
    const Vec2& getStartLocation() const { return startLocation_; }
    /// Movement since the previous event.
    Vec2 getDelta() const { return location_ - previousLocation_; }

    /// Moves the finger: the current location becomes the previous one.
    void moveTo(const Vec2& location);

    Touch() = default;
    bool init(int id, const Vec2& location);

private:
    int id_ = 0;
    Vec2 location_;
    Vec2 previousLocation_;
    Vec2 startLocation_;
};

}  // namespace engine
