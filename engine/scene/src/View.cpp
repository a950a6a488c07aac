/*
 * Maps between window pixels, with y down from the top, and design points, with y up from the
 * bottom. Each axis has its own scale, frame size over design size, and until a design size is set
 * the frame size stands in, giving a scale of 1.
 */
#include "engine/scene/View.h"

namespace engine {

View* View::create(const std::string& title, const Size& frameSize) {
    return createAutoreleased<View>(title, frameSize);
}

bool View::init(const std::string& title, const Size& frameSize) {
    title_ = title;
    frameSize_ = frameSize;
    return true;
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // Written as negations so that NaN is refused along with zero and negative sizes; the previous
    // design stays.
    if (!(width > 0.0f) || !(height > 0.0f)) return;
    designSize_ = Size(width, height);
    policy_ = policy;
    hasDesign_ = true;
}

Size View::getDesignResolutionSize() const {
    return hasDesign_ ? designSize_ : frameSize_;
}

float View::getScaleX() const {
    const Size design = getDesignResolutionSize();
    return design.width > 0.0f ? frameSize_.width / design.width : 1.0f;
}

float View::getScaleY() const {
    const Size design = getDesignResolutionSize();
    return design.height > 0.0f ? frameSize_.height / design.height : 1.0f;
}

Vec2 View::convertFramePixelToPoint(const Vec2& pixel) const {
    // With a 960 x 640 frame and a 480 x 320 design, pixel (100, 40) becomes point (50, 300). The
    // flip is done in pixels before scaling, and convertPointToFramePixel undoes it in the reverse
    // order.
    return Vec2(pixel.x / getScaleX(), (frameSize_.height - pixel.y) / getScaleY());
}

Vec2 View::convertPointToFramePixel(const Vec2& point) const {
    return Vec2(point.x * getScaleX(), frameSize_.height - point.y * getScaleY());
}

}  // namespace engine
