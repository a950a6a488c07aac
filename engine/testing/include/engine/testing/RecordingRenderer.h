#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/scene/RenderBackend.h"

namespace engine::testing {

/// One draw command as the recording renderer saw it.
struct DrawRecord {
    enum class Type { Quad, Solid, Text };
    Type type = Type::Quad;
    const Node* node = nullptr;
    /// Kind of the drawing node ("Sprite", "Label", "LayerColor", ...).
    std::string kind;
    /// Texture file and frame name of a textured quad.
    std::string texture;
    std::string frameName;
    /// Text of a label, lines joined with "\n".
    std::string text;
    /// World corners: bottom-left, bottom-right, top-right, top-left (a text's whole block).
    Vec2 corners[4];
    /// Texture pixels at those corners (textured quads only).
    Vec2 texCoords[4];
    Color3B color;
    uint8_t opacity = 255;
    /// Axis-aligned hull of the corners.
    Rect bounds() const;
};

/// A render backend without pixels: deterministic metrics, picture sizes from a table or from the
/// files' headers, and a record of every frame's draws.
class RecordingRenderer : public RenderBackend {
public:
    /// Width of one glyph as a fraction of the font size; the line height likewise.
    static constexpr float kGlyphWidth = 0.6f;
    static constexpr float kLineHeight = 1.2f;

    /// Makes a picture known by name (a bare name matches any path ending in "/name").
    void setTextureSize(const std::string& name, int pixelWidth, int pixelHeight);
    /// Makes a font file unusable although it exists.
    void refuseFont(const std::string& name) { refusedFonts_.push_back(name); }

    std::optional<TextureInfo> textureInfo(const std::string& file) override;
    /// Any existing file can serve as a font, unless refused.
    bool canUseFont(const std::string& fontFile, float fontSize) override;
    /// kGlyphWidth × size per character (UTF-8 code point).
    float measureText(const std::string& fontFile, float fontSize, const std::string& text) override;
    float lineHeight(const std::string& fontFile, float fontSize) override;

    void beginFrame(const FrameInfo& frame) override;
    void drawQuad(const QuadCommand& quad) override;
    void drawSolidQuad(const SolidQuadCommand& quad) override;
    void drawText(const TextCommand& text) override;
    void endFrame() override;

    /// Draws of the last finished frame, in order.
    const std::vector<DrawRecord>& lastFrame() const { return lastFrame_; }
    /// Frames finished so far.
    std::size_t frameCount() const { return frameCount_; }
    /// The node's draws in the last frame.
    std::vector<DrawRecord> drawsOf(const Node* node) const;

private:
    bool matches(const std::string& name, const std::string& file) const;

    std::map<std::string, TextureInfo> textures_;
    std::vector<std::string> refusedFonts_;
    std::vector<DrawRecord> current_;
    std::vector<DrawRecord> lastFrame_;
    std::size_t frameCount_ = 0;
};

}  // namespace engine::testing
