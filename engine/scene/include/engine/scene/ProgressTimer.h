#pragma once

#include "engine/scene/Sprite.h"

namespace engine {

/// Shows a part of a sprite as a progress bar. Bar type: the shown part grows from the midpoint
/// along the axes whose bar change rate is 1 (midpoint (0, 0.5) with rate (1, 0) fills from the
/// left edge to the right).
class ProgressTimer : public Node {
public:
    enum class Type { BAR };

    /// A progress bar over the sprite (retained); null for a null sprite. Starts at 0 percent.
    static ProgressTimer* create(Sprite* sprite);
    bool initWithSprite(Sprite* sprite);
    const char* kindName() const override { return "ProgressTimer"; }

    /// Bars are the only type; the call is kept for the screens that name it.
    void setType(Type) {}
    /// Percentage shown, clamped to 0 … 100.
    void setPercentage(float percentage);
    float getPercentage() const { return percentage_; }
    /// Where the bar grows from, as a fraction of the content size; clamped to 0 … 1.
    void setMidpoint(const Vec2& midpoint);
    /// Per axis: 1 lets the bar grow along it, 0 keeps it full; clamped to 0 … 1.
    void setBarChangeRate(const Vec2& rate);
    /// Shows another sprite's picture (retained).
    void setSprite(Sprite* sprite);

    /// The part of the content rectangle shown now, as fractions (origin and size in 0 … 1).
    Rect getVisibleFraction() const;

    void draw(const DrawContext& context) override;

private:
    RefPtr<Sprite> sprite_;
    float percentage_ = 0.0f;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1.0f, 1.0f};
};

}  // namespace engine
