#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Geometry.h"

namespace engine {

/// How the design resolution is mapped onto the frame.
enum class ResolutionPolicy {
    /// The design area is stretched over the whole frame, x and y scaled independently.
    EXACT_FIT,
};

/// The drawing surface: its frame size in pixels and the design resolution laid over it.
class View : public Ref {
public:
    /// A view with a title and a frame size in pixels (480 × 854 when not given).
    static View* create(const std::string& title, const Size& frameSize = Size(480, 854));

    const std::string& getTitle() const { return title_; }
    /// Frame size in pixels.
    void setFrameSize(const Size& size) { frameSize_ = size; }
    const Size& getFrameSize() const { return frameSize_; }
    /// Lays a design resolution in points over the frame.
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    /// The design resolution, or the frame size while none is set.
    Size getDesignResolutionSize() const;
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    /// Pixels per design point along x and y.
    float getScaleX() const;
    float getScaleY() const;
    /// The part of the design area that is visible, in points (all of it under exact fit).
    Size getVisibleSize() const { return getDesignResolutionSize(); }
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    /// A frame pixel (origin top left, y down) as a design point (origin bottom left, y up).
    Vec2 convertFramePixelToPoint(const Vec2& pixel) const;
    /// A design point as a frame pixel.
    Vec2 convertPointToFramePixel(const Vec2& point) const;

    View() = default;
    bool init(const std::string& title, const Size& frameSize);

private:
    std::string title_;
    Size frameSize_;
    Size designSize_;
    bool hasDesign_ = false;
    ResolutionPolicy policy_ = ResolutionPolicy::EXACT_FIT;
};

}  // namespace engine
