#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Geometry.h"

namespace engine {

/// A rectangle of a texture that a sprite shows. Rectangles are in points, measured from the
/// texture's top-left corner; pixels are points × the content scale factor.
class SpriteFrame : public Ref {
public:
    /// A frame showing `rect` of the texture, untrimmed and not rotated.
    static SpriteFrame* create(const std::string& textureFile, const Rect& rect);
    /// A frame with all its properties: `rotated` means the rectangle is stored turned 90° clockwise
    /// in the texture; `offset` is the trimmed rectangle's centre relative to the original's centre.
    static SpriteFrame* create(const std::string& textureFile, const Rect& rect, bool rotated,
                               const Vec2& offset, const Size& originalSize);

    /// The texture's file (a resolved path, or the name as given when it was not found on disk).
    const std::string& getTextureFile() const { return textureFile_; }
    /// The rectangle in the texture, in points (width and height as displayed, before rotation).
    const Rect& getRect() const { return rect_; }
    /// The rectangle in the texture's pixels.
    Rect getRectInPixels() const;
    bool isRotated() const { return rotated_; }
    /// Offset of the trimmed rectangle's centre from the original's centre, in points.
    const Vec2& getOffset() const { return offset_; }
    /// Size of the untrimmed picture, in points; a sprite showing the frame has this content size.
    const Size& getOriginalSize() const { return originalSize_; }
    /// Name under which the cache holds the frame (empty when created directly).
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    SpriteFrame() = default;
    bool init(const std::string& textureFile, const Rect& rect, bool rotated, const Vec2& offset,
              const Size& originalSize);

private:
    std::string textureFile_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    std::string name_;
};

}  // namespace engine
