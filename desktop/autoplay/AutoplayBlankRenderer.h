#pragma once

#include <string>
#include <unordered_map>

#include "engine/scene/RenderBackend.h"

/// The render backend of an autoplay run without pixels: pictures are sized from their file
/// headers (each file read once), fonts are usable when their file exists, text is measured by a
/// fixed glyph width, and every frame is dropped without a draw.
class AutoplayBlankRenderer : public engine::RenderBackend {
public:
    /// Width of one glyph as a fraction of the font size, and the line height likewise.
    static constexpr float kGlyphWidth = 0.5f;
    static constexpr float kLineHeight = 1.2f;

    std::optional<engine::TextureInfo> textureInfo(const std::string& file) override;
    bool canUseFont(const std::string& fontFile, float fontSize) override;
    float measureText(const std::string& fontFile, float fontSize, const std::string& text) override;
    float lineHeight(const std::string& fontFile, float fontSize) override;

    void beginFrame(const engine::FrameInfo&) override {}
    void drawQuad(const engine::QuadCommand&) override {}
    void drawSolidQuad(const engine::SolidQuadCommand&) override {}
    void drawText(const engine::TextCommand&) override {}
    void endFrame() override {}

private:
    std::unordered_map<std::string, std::optional<engine::TextureInfo>> pictures_;
    std::unordered_map<std::string, bool> fonts_;
};
