#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/AffineTransform.h"
#include "engine/scene/Color.h"
#include "engine/scene/Geometry.h"

namespace engine {

class Node;

/// Size of a picture file in pixels.
struct TextureInfo {
    int pixelWidth = 0;
    int pixelHeight = 0;
};

/// What a frame is drawn onto.
struct FrameInfo {
    /// Design resolution in points and the frame (window) size in pixels.
    Size designSize;
    Size frameSize;
    /// Pixels per point in x and y.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

/// A textured quad. Corners are in world points (bottom-left, bottom-right, top-right, top-left of
/// the picture); texture coordinates are texture pixels from the top-left corner, one per corner.
struct QuadCommand {
    const Node* node = nullptr;
    const char* kind = "";
    std::string textureFile;
    std::string frameName;
    Vec2 corners[4];
    Vec2 texCoords[4];
    Color3B color;
    uint8_t opacity = 255;
};

/// A quad of one colour, corners in world points.
struct SolidQuadCommand {
    const Node* node = nullptr;
    const char* kind = "";
    Vec2 corners[4];
    Color3B color;
    uint8_t opacity = 255;
};

/// Lines of text in one font; each line's rectangle is in the node's space, mapped by nodeToWorld.
struct TextCommand {
    const Node* node = nullptr;
    const char* kind = "";
    std::string fontFile;
    float fontSize = 0.0f;
    struct Line {
        std::string text;
        Rect rect;
    };
    std::vector<Line> lines;
    AffineTransform nodeToWorld;
    Color3B color;
    uint8_t opacity = 255;
};

/// Pictures, font metrics and drawing; the SDL renderer in the game, a recorder in tests.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    /// Pixel size of a picture (a resolved path, or a bare name when no file was found); nothing
    /// when it cannot be read.
    virtual std::optional<TextureInfo> textureInfo(const std::string& file) = 0;
    /// Whether the font file (a resolved path) can be used at that size.
    virtual bool canUseFont(const std::string& fontFile, float fontSize) = 0;
    /// Width in points of one line of text.
    virtual float measureText(const std::string& fontFile, float fontSize, const std::string& text) = 0;
    /// Distance between two lines' baselines, in points.
    virtual float lineHeight(const std::string& fontFile, float fontSize) = 0;

    virtual void beginFrame(const FrameInfo& frame) = 0;
    virtual void drawQuad(const QuadCommand& quad) = 0;
    virtual void drawSolidQuad(const SolidQuadCommand& quad) = 0;
    virtual void drawText(const TextCommand& text) = 0;
    virtual void endFrame() = 0;
};

}  // namespace engine
