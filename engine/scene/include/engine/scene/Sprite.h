#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

/// A node showing a sprite frame: a whole picture file or a rectangle of a sprite sheet.
/// Its anchor point is the centre and its content size the frame's original size.
class Sprite : public Node {
public:
    /// A sprite of a whole picture file found through the search paths; null (logged) when the
    /// file is not found or the render backend cannot read its size.
    static Sprite* create(const std::string& imageFile);
    /// A sprite of a frame; null for a null frame.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    /// A sprite of a frame from the sprite-frame cache; null (logged) when the cache lacks it.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);

    bool init() override;
    bool initWithFile(const std::string& imageFile);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithSpriteFrameName(const std::string& frameName);
    const char* kindName() const override { return "Sprite"; }

    /// Shows another frame; the content size becomes its original size. Null is ignored.
    virtual void setSpriteFrame(SpriteFrame* frame);
    /// Shows a frame from the cache; logs and keeps the current one when the cache lacks it.
    void setSpriteFrame(const std::string& frameName);
    /// The frame shown (null for a sprite without a picture).
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    /// Whether this exact frame is shown.
    bool isFrameDisplayed(const SpriteFrame* frame) const { return frame_.get() == frame; }
    /// Mirrors the picture left-right (the content size and anchor stay).
    void setFlippedX(bool flipped) { flippedX_ = flipped; }
    bool isFlippedX() const { return flippedX_; }
    /// Mirrors the picture top-bottom.
    void setFlippedY(bool flipped) { flippedY_ = flipped; }
    bool isFlippedY() const { return flippedY_; }

    void draw(const DrawContext& context) override;

    /// The sprite's four drawn corners in its own space: bottom-left, bottom-right, top-right, top-left.
    void getQuadCorners(Vec2 corners[4]) const;
    /// Texture pixels at those corners, with rotation and flips applied.
    void getQuadTexCoords(Vec2 texCoords[4]) const;

private:
    RefPtr<SpriteFrame> frame_;
    bool flippedX_ = false;
    bool flippedY_ = false;
};

}  // namespace engine
