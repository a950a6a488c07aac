#pragma once

// Frames derived from one drawing: recoloured, lit (glowing and brighter), pressed or greyed. Each is the
// drawing's own SVG text with a filter group around its content, so the derived art follows every change
// of the drawing.

#include <string>

#include "Manifest.h"
#include "engine/base/Result.h"

namespace assets {

/// A drawing's size in points, from the root's width and height.
struct SvgSize {
    int width = 0;
    int height = 0;
};

/// The root size of an SVG text; refused unless both are whole, even numbers of points (so that the
/// half-size bucket keeps whole pixels).
engine::Result<SvgSize> svgSize(const std::string& svgText);

/// The SVG text of a frame: the drawing with its recolouring and variant applied.
engine::Result<std::string> deriveSvg(const std::string& svgText, const FrameSpec& spec);

}  // namespace assets
