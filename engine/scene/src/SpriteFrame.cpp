/*
 * Describes a region of a texture file, in units that the director's content scale factor turns
 * into pixels. The short create makes an unrotated frame without offset, whose original size is
 * the region's size.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/scene/Director.h"

namespace engine {

SpriteFrame* SpriteFrame::create(const std::string& textureFile, const Rect& rect) {
    return create(textureFile, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::create(const std::string& textureFile, const Rect& rect, bool rotated,
                                 const Vec2& offset, const Size& originalSize) {
    return createAutoreleased<SpriteFrame>(textureFile, rect, rotated, offset, originalSize);
}

bool SpriteFrame::init(const std::string& textureFile, const Rect& rect, bool rotated, const Vec2& offset,
                       const Size& originalSize) {
    textureFile_ = textureFile;
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

Rect SpriteFrame::getRectInPixels() const {
    // Read at each call, so a changed factor takes effect at once. At factor 2, a rectangle at
    // (10, 20) of 30 by 40 becomes (20, 40) of 60 by 80.
    const float scale = Director::getInstance().getContentScaleFactor();
    return Rect(rect_.origin.x * scale, rect_.origin.y * scale, rect_.size.width * scale,
                rect_.size.height * scale);
}

}  // namespace engine
