/*
 * Shows one sprite frame as a textured quad. The create functions lead through the init variants
 * to initWithSpriteFrame, and from there to setSpriteFrame, which also sets the content size. draw
 * pairs the four corners from getQuadCorners with the coordinates from getQuadTexCoords by index,
 * so both must keep the same corner order. Corners are in node units and texture coordinates in
 * pixels.
 */
#include "engine/scene/Sprite.h"

#include <utility>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/RenderBackend.h"
#include "engine/scene/SpriteFrameCache.h"

namespace engine {

Sprite* Sprite::create(const std::string& imageFile) {
    auto* sprite = new Sprite();
    if (sprite->initWithFile(imageFile)) {
        sprite->autorelease();
        return sprite;
    }
    // Not autoreleased yet at this point, so a failed sprite is deleted directly.
    delete sprite;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    auto* sprite = new Sprite();
    if (sprite->initWithSpriteFrame(frame)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    auto* sprite = new Sprite();
    if (sprite->initWithSpriteFrameName(frameName)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

bool Sprite::initWithFile(const std::string& imageFile) {
    const std::string path = FileUtils::getInstance().fullPathForFilename(imageFile);
    RenderBackend* backend = Director::getInstance().getRenderBackend();
    if (!backend) {
        log("Sprite: %s: no render backend to read the picture", imageFile.c_str());
        return false;
    }
    // A name not on disk is still offered to the backend, which may know it (tests do).
    const std::string file = path.empty() ? imageFile : path;
    std::optional<TextureInfo> info = backend->textureInfo(file);
    if (!info) {
        log("Sprite: %s: picture not found or unreadable", imageFile.c_str());
        return false;
    }
    const float scale = Director::getInstance().getContentScaleFactor();
    // Pixels become node units here: a picture 200 pixels wide at scale factor 2 is 100 wide.
    // SpriteFrame::getRectInPixels multiplies by the factor again for drawing.
    const Size size(static_cast<float>(info->pixelWidth) / scale,
                    static_cast<float>(info->pixelHeight) / scale);
    SpriteFrame* frame = SpriteFrame::create(file, Rect(Vec2::ZERO, size));
    // The frame is named after the file as requested, while its texture file is the resolved path.
    frame->setName(imageFile);
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    // The base setup runs before the frame is set, and a null frame fails before either.
    if (!frame || !init()) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: sprite frame %s is not in the sprite-frame cache", frameName.c_str());
        return false;
    }
    return initWithSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    frame_ = frame;
    // Uses the untrimmed size, so trimming a picture does not alter the node's size or the place
    // of its anchor.
    setContentSize(frame->getOriginalSize());
}

// An unknown name is logged and leaves the current frame showing.
void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: sprite frame %s is not in the sprite-frame cache", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

// Corners run from the lowest x and y along x first, then around. An original of 100 by 80 with a
// drawn size of 60 by 40 and offset (5, -10) starts at x 20 + 5 = 25 and y 20 - 10 = 10.
void Sprite::getQuadCorners(Vec2 corners[4]) const {
    if (!frame_) {
        for (int i = 0; i < 4; ++i) corners[i] = Vec2::ZERO;
        return;
    }
    // A trimmed frame sits inside its original rectangle, shifted by its offset.
    const Size& drawn = frame_->getRect().size;
    const Size& original = frame_->getOriginalSize();
    const float x0 = (original.width - drawn.width) * 0.5f + frame_->getOffset().x;
    const float y0 = (original.height - drawn.height) * 0.5f + frame_->getOffset().y;
    corners[0] = Vec2(x0, y0);
    corners[1] = Vec2(x0 + drawn.width, y0);
    corners[2] = Vec2(x0 + drawn.width, y0 + drawn.height);
    corners[3] = Vec2(x0, y0 + drawn.height);
}

void Sprite::getQuadTexCoords(Vec2 texCoords[4]) const {
    if (!frame_) {
        for (int i = 0; i < 4; ++i) texCoords[i] = Vec2::ZERO;
        return;
    }
    // Width and height are those of the upright picture, even for a rotated frame. A rotated 60 by
    // 40 picture therefore takes up 40 across and 60 down in the texture.
    const Rect px = frame_->getRectInPixels();
    const float x = px.origin.x, y = px.origin.y, w = px.size.width, h = px.size.height;
    if (frame_->isRotated()) {
        // Stored turned 90° clockwise: the picture's top edge runs down the region's right side.
        texCoords[0] = Vec2(x, y);
        texCoords[1] = Vec2(x, y + w);
        texCoords[2] = Vec2(x + h, y + w);
        texCoords[3] = Vec2(x + h, y);
    } else {
        // Node y grows upwards and texture y downwards, so the corner with the lowest node y gets
        // the largest texture y.
        texCoords[0] = Vec2(x, y + h);
        texCoords[1] = Vec2(x + w, y + h);
        texCoords[2] = Vec2(x + w, y);
        texCoords[3] = Vec2(x, y);
    }
    // Flips exchange texture coordinates and leave the corners alone, so the quad keeps its place.
    // Coming after the rotation branch, they act on the picture as shown, not as stored.
    if (flippedX_) {
        std::swap(texCoords[0], texCoords[1]);
        std::swap(texCoords[2], texCoords[3]);
    }
    if (flippedY_) {
        std::swap(texCoords[0], texCoords[3]);
        std::swap(texCoords[1], texCoords[2]);
    }
}

void Sprite::draw(const DrawContext& context) {
    if (!frame_ || !context.backend) return;
    QuadCommand quad;
    quad.node = this;
    quad.kind = kindName();
    quad.textureFile = frame_->getTextureFile();
    quad.frameName = frame_->getName();
    Vec2 local[4];
    getQuadCorners(local);
    for (int i = 0; i < 4; ++i) quad.corners[i] = context.nodeToWorld.apply(local[i]);

    getQuadTexCoords(quad.texCoords);
    // Colour and opacity come from the context alone; the sprite's own values are not multiplied
    // in here.
    quad.color = context.displayedColor;
    quad.opacity = context.displayedOpacity;
    context.backend->drawQuad(quad);
}

}  // namespace engine
