#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/scene/Color.h"
#include "engine/scene/RenderBackend.h"

struct SDL_Renderer;

namespace engine::sdl {

class SdlDrawQueue;
class SdlTextureCache;
class SdlTextCache;

/// Where a renderer's frames go.
enum class RenderTarget {
    /// A window: each frame is presented.
    Window,
    /// A surface: each frame is flushed into its pixels.
    Surface,
};

/// The order draws reach the SDL renderer in.
enum class DrawOrder {
    /// One by one as the scene draws them.
    AsDrawn,
    /// Held for the frame and handed over with draws of one texture moved next to each other where
    /// nothing between them covers the same pixels (the same picture, fewer texture switches).
    GroupedByTexture,
};

/// Where a design area sits in an output when it keeps its proportions: one scale for both axes,
/// centred, with bars on the two sides the shapes differ in.
struct Letterbox {
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

/// The letterbox of a design area in an output of the given size (same units as the offsets).
Letterbox fitKeepingShape(const Size& output, const Size& design);

/// The render backend on an SDL renderer: textured and solid quads through SDL_RenderGeometry
/// (so every node transform, skew included, is drawn as is; big textured quads in pieces the
/// software rasteriser can handle, and quads past drawing left out), pictures through SDL_image, text
/// through SDL_ttf. World points map onto the renderer's output with y turned downwards: in a window
/// keeping the design's proportions (black bars where the shapes differ, nothing drawn on them), on
/// a surface with x and y scaled independently.
class SdlRenderer : public RenderBackend {
public:
    /// Draws with an SDL renderer it does not own; SDL_image and SDL_ttf must be started. Without an
    /// order, draws are grouped by texture on accelerated renderers and drawn as they come otherwise.
    SdlRenderer(SDL_Renderer* renderer, RenderTarget target, std::optional<DrawOrder> order = std::nullopt);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    std::optional<TextureInfo> textureInfo(const std::string& file) override;
    bool canUseFont(const std::string& fontFile, float fontSize) override;
    float measureText(const std::string& fontFile, float fontSize, const std::string& text) override;
    float lineHeight(const std::string& fontFile, float fontSize) override;

    void beginFrame(const FrameInfo& frame) override;
    void drawQuad(const QuadCommand& quad) override;
    void drawSolidQuad(const SolidQuadCommand& quad) override;
    void drawText(const TextCommand& text) override;
    void endFrame() override;

    /// Frees every texture and font and stops drawing: the SDL renderer is about to go.
    void detach();
    /// Pictures held as textures.
    std::size_t textureCount() const;
    /// Rendered lines of text held as textures.
    std::size_t textLineCount() const;

private:
    struct Mapping {
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        float offsetX = 0.0f;
        // The pixel row of design y = 0.
        float bottom = 0.0f;
    };
    struct PixelArea {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
    };
    Vec2 toPixel(const Vec2& point) const {
        return Vec2(mapping_.offsetX + point.x * mapping_.scaleX,
                    mapping_.bottom - point.y * mapping_.scaleY);
    }

    SDL_Renderer* renderer_;
    RenderTarget target_;
    std::unique_ptr<SdlTextureCache> textures_;
    std::unique_ptr<SdlTextCache> text_;
    std::unique_ptr<SdlDrawQueue> queue_;
    Mapping mapping_;
    // The output's pixels a frame can reach: the letterbox's clip or the whole output.
    PixelArea visible_;
    uint64_t frames_ = 0;
};

}  // namespace engine::sdl
