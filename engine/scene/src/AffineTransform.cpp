/*
 * Maps rectangles through a 2D affine transform, and composes and inverts such transforms.
 */
#include "engine/scene/AffineTransform.h"

#include <algorithm>

namespace engine {

// The result is the upright box around the four mapped corners, so a turned rectangle gets a
// larger box: a unit square turned by 45 degrees yields sides of about 1.41.
Rect AffineTransform::applyToRect(const Rect& r) const {
    const Vec2 corners[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                             apply({r.getMaxX(), r.getMaxY()}), apply({r.getMinX(), r.getMaxY()})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// The argument is applied first and this transform second. With this scaling by 2 and first moving
// x by 3, tx becomes 2 * 3 = 6; swapping the two would give 3.
AffineTransform AffineTransform::after(const AffineTransform& first) const {
    AffineTransform r;
    r.a = a * first.a + c * first.b;
    r.b = b * first.a + d * first.b;
    r.c = a * first.c + c * first.d;
    r.d = b * first.c + d * first.d;
    r.tx = a * first.tx + c * first.ty + tx;
    r.ty = b * first.tx + d * first.ty + ty;
    return r;
}

AffineTransform AffineTransform::inverted() const {
    // Double precision keeps round trips through deep trees close to exact.
    const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    // A transform that flattens the plane, such as a scale of 0, has no inverse, so callers get
    // identity instead of infinities.
    if (det == 0.0) return identity();
    AffineTransform r;
    r.a = static_cast<float>(d / det);
    r.b = static_cast<float>(-b / det);
    r.c = static_cast<float>(-c / det);
    r.d = static_cast<float>(a / det);
    r.tx = static_cast<float>((static_cast<double>(c) * ty - static_cast<double>(d) * tx) / det);
    r.ty = static_cast<float>((static_cast<double>(b) * tx - static_cast<double>(a) * ty) / det);
    return r;
}

}  // namespace engine
