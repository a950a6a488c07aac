#pragma once

#include "engine/scene/Geometry.h"

namespace engine {

/// A 2D affine map: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
    float tx = 0.0f, ty = 0.0f;

    /// Maps a point.
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// Maps a direction (no translation).
    Vec2 applyToVector(const Vec2& v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    /// The smallest axis-aligned rectangle holding the mapped rectangle.
    Rect applyToRect(const Rect& r) const;
    /// This map applied after `first`: (this ∘ first)(p) = this(first(p)).
    AffineTransform after(const AffineTransform& first) const;
    /// The inverse map; identity for a map that cannot be inverted.
    AffineTransform inverted() const;

    static AffineTransform identity() { return {}; }
    static AffineTransform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
};

}  // namespace engine
