/*
 * Draws a rectangular part of a sprite, chosen by a percentage, a midpoint and a change rate per
 * axis. The setters clamp what they are given, and getVisibleFraction turns the values into a
 * rectangle in fractions of the content size. draw scales that to node units, cuts it to the area
 * the sprite's picture covers, interpolates matching texture coordinates and sends one quad to the
 * backend. The sprite supplies frame, corners and colour, but its own draw is not called here.
 */
#include "engine/scene/ProgressTimer.h"

#include <algorithm>

#include "engine/scene/RenderBackend.h"

namespace engine {
namespace {

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new ProgressTimer();
    if (timer->initWithSprite(sprite)) {
        timer->autorelease();
        return timer;
    }
    delete timer;
    return nullptr;
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!sprite || !Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setSprite(sprite);
    return true;
}

// Null leaves the current sprite in place. The content size is copied from the sprite at this
// moment, and draw measures the shown part against that copy.
void ProgressTimer::setSprite(Sprite* sprite) {
    if (!sprite) return;
    sprite_ = sprite;
    setContentSize(sprite->getContentSize());
}

void ProgressTimer::setPercentage(float percentage) {
    percentage_ = std::clamp(percentage, 0.0f, 100.0f);
}

void ProgressTimer::setMidpoint(const Vec2& midpoint) {
    midpoint_ = Vec2(clamp01(midpoint.x), clamp01(midpoint.y));
}

void ProgressTimer::setBarChangeRate(const Vec2& rate) {
    barChangeRate_ = Vec2(clamp01(rate.x), clamp01(rate.y));
}

Rect ProgressTimer::getVisibleFraction() const {
    const float alpha = percentage_ / 100.0f;
    const Vec2 mid = midpoint_;
    // Along an axis with rate 1 the shown part grows from the midpoint; with rate 0 it is whole.
    auto axis = [alpha](float midpoint, float rate, float& low, float& high) {
        // At 25 percent with rate 1, half is 0.125: midpoint 0.5 gives 0.375 to 0.625, while
        // midpoint 0 gives -0.125 to 0.125, which the next step moves to 0 to 0.25.
        const float half = ((1.0f - rate) + alpha * rate) * 0.5f;
        low = midpoint - half;
        high = midpoint + half;
        // A span that sticks out is moved back inside, not cut, so its length still matches the
        // percentage.
        if (low < 0.0f) {
            high -= low;
            low = 0.0f;
        }
        if (high > 1.0f) {
            low -= high - 1.0f;
            high = 1.0f;
        }
        low = clamp01(low);
        high = clamp01(high);
    };
    float x0, x1, y0, y1;
    axis(mid.x, barChangeRate_.x, x0, x1);
    axis(mid.y, barChangeRate_.y, y0, y1);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void ProgressTimer::draw(const DrawContext& context) {
    if (!context.backend || !sprite_ || !sprite_->getSpriteFrame()) return;
    const Rect fraction = getVisibleFraction();
    if (fraction.size.width <= 0.0f || fraction.size.height <= 0.0f) return;
    const Size& content = getContentSize();
    Vec2 quad[4];
    sprite_->getQuadCorners(quad);
    const Rect drawn(quad[0], Size(quad[2].x - quad[0].x, quad[2].y - quad[0].y));
    const Rect shown(fraction.origin.x * content.width, fraction.origin.y * content.height,
                     fraction.size.width * content.width, fraction.size.height * content.height);
    // A trimmed frame covers less than the content size, so the quad is the overlap of both areas.
    // The check below also keeps texAt from dividing by zero.
    const float x0 = std::max(drawn.getMinX(), shown.getMinX()),
                x1 = std::min(drawn.getMaxX(), shown.getMaxX());
    const float y0 = std::max(drawn.getMinY(), shown.getMinY()),
                y1 = std::min(drawn.getMaxY(), shown.getMaxY());
    if (x1 <= x0 || y1 <= y0 || drawn.size.width <= 0.0f || drawn.size.height <= 0.0f) return;

    // Texture coordinates follow the sprite's own corners, so rotation and flips carry over.
    Vec2 tc[4];
    sprite_->getQuadTexCoords(tc);
    auto texAt = [&](float x, float y) {
        const float s = (x - drawn.getMinX()) / drawn.size.width;
        const float t = (y - drawn.getMinY()) / drawn.size.height;
        // Corners 1 and 3 are the neighbours of corner 0 along x and y, so these two edges reach
        // any point of the picture.
        return tc[0] + (tc[1] - tc[0]) * s + (tc[3] - tc[0]) * t;
    };

    QuadCommand command;
    command.textureFile = sprite_->getSpriteFrame()->getTextureFile();
    command.frameName = sprite_->getSpriteFrame()->getName();
    command.node = this;
    command.kind = kindName();
    const Vec2 local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        command.corners[i] = context.nodeToWorld.apply(local[i]);
        command.texCoords[i] = texAt(local[i].x, local[i].y);
    }
    const Color3B& own = sprite_->getColor();
    const Color3B& shade = context.displayedColor;
    // Adding 127 rounds to the nearest value: 255 with 255 stays 255, and 128 with 128 gives 64.
    auto mul = [](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
    };
    command.color = Color3B(mul(own.r, shade.r), mul(own.g, shade.g), mul(own.b, shade.b));
    command.opacity = mul(sprite_->getOpacity(), context.displayedOpacity);
    context.backend->drawQuad(command);
}

}  // namespace engine
