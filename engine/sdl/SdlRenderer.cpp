/*
 * Draws the engine's quads and text with an SDL renderer, taking pictures and rendered text lines
 * from two caches. A frame goes from beginFrame, which sets the mapping from design points to
 * output pixels and clears, through the draw calls, to endFrame, which presents or flushes. Each
 * draw turns four corners into pixels and submits them as two triangles. Once detach() has cleared
 * the caches and dropped the renderer, drawing and measuring calls return without doing anything.
 */
#include "engine/sdl/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/sdl/SdlTextCache.h"
#include "engine/sdl/SdlTextureCache.h"

namespace engine::sdl {
namespace {

// Two triangles that share the diagonal from corner 0 to corner 2, so corners must be given in
// order around the quad.
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
// Sizes beyond this are drawn scaled up from it; glyph textures that large help nobody.
constexpr int kLargestFontPixels = 512;

int roundedSize(float size) {
    // Fonts are opened at whole sizes: 12.4 becomes 12, 0.3 becomes 1 and 900 becomes 512. Callers
    // scale the result back by the ratio of the two sizes.
    return std::clamp(static_cast<int>(std::lround(size)), 1, kLargestFontPixels);
}

SDL_Color vertexColor(const Color3B& color, uint8_t opacity) {
    return SDL_Color{color.r, color.g, color.b, opacity};
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, RenderTarget target)
    : renderer_(renderer),
      target_(target),
      textures_(std::make_unique<SdlTextureCache>(renderer)),
      text_(std::make_unique<SdlTextCache>(renderer)) {}

SdlRenderer::~SdlRenderer() {
    detach();
}

void SdlRenderer::detach() {
    // Textures belong to the SDL renderer, so they are freed while it still exists. The destructor
    // comes through here too, after an earlier detach() or without one.
    textures_->clear();
    text_->clear();
    renderer_ = nullptr;
}

std::size_t SdlRenderer::textureCount() const {
    return textures_->size();
}

std::size_t SdlRenderer::textLineCount() const {
    return text_->lineCount();
}

std::optional<TextureInfo> SdlRenderer::textureInfo(const std::string& file) {
    if (!renderer_) return std::nullopt;
    // Asking for a size goes through the same cache as drawQuad.
    const LoadedTexture* loaded = textures_->get(file);
    if (!loaded) return std::nullopt;
    return TextureInfo{loaded->width, loaded->height};
}

// Metrics come from the font at the label's own size in points, so layout does not depend on the
// window; drawing then uses the font at the size it covers on screen.
bool SdlRenderer::canUseFont(const std::string& fontFile, float fontSize) {
    return renderer_ && fontSize > 0.0f && text_->font(fontFile, roundedSize(fontSize)) != nullptr;
}

float SdlRenderer::measureText(const std::string& fontFile, float fontSize, const std::string& text) {
    if (!renderer_ || text.empty() || !(fontSize > 0.0f)) return 0.0f;
    const int size = roundedSize(fontSize);
    TTF_Font* font = text_->font(fontFile, size);
    int width = 0;
    if (!font || TTF_SizeUTF8(font, text.c_str(), &width, nullptr) != 0) return 0.0f;
    // Undoes the rounding of the font size: at 12.4 the font is opened at 12, and a measured width
    // of 120 is reported as 124.
    return static_cast<float>(width) * fontSize / static_cast<float>(size);
}

float SdlRenderer::lineHeight(const std::string& fontFile, float fontSize) {
    if (!renderer_ || !(fontSize > 0.0f)) return 0.0f;
    const int size = roundedSize(fontSize);
    TTF_Font* font = text_->font(fontFile, size);
    // Without a font the size itself serves as the line height, so lines still take up space.
    if (!font) return fontSize;
    return static_cast<float>(TTF_FontLineSkip(font)) * fontSize / static_cast<float>(size);
}

void SdlRenderer::beginFrame(const FrameInfo& frame) {
    // Counted even when detached. The number goes to the text cache with each line drawn and with
    // each sweep.
    ++frames_;
    if (!renderer_) return;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
        width = static_cast<int>(frame.frameSize.width);
        height = static_cast<int>(frame.frameSize.height);
    }
    // Without a usable design size one point equals one pixel, which also avoids dividing by zero
    // below.
    const Size design = frame.designSize.width > 0 && frame.designSize.height > 0
                            ? frame.designSize
                            : Size(static_cast<float>(width), static_cast<float>(height));
    mapping_.scaleX = static_cast<float>(width) / design.width;
    mapping_.scaleY = static_cast<float>(height) / design.height;
    mapping_.outputHeight = static_cast<float>(height);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
    SDL_RenderClear(renderer_);
    // Untextured geometry blends by the draw mode.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void SdlRenderer::drawQuad(const QuadCommand& quad) {
    if (!renderer_ || quad.opacity == 0) return;
    const LoadedTexture* loaded = textures_->get(quad.textureFile);
    if (!loaded) return;
    const float w = static_cast<float>(loaded->width);
    const float h = static_cast<float>(loaded->height);
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toPixel(quad.corners[i]);
        vertices[i].position = SDL_FPoint{p.x, p.y};
        vertices[i].color = vertexColor(quad.color, quad.opacity);
        // Texture coordinates arrive in texture pixels, while SDL wants fractions: 64 in a texture
        // 256 wide becomes 0.25.
        vertices[i].tex_coord = SDL_FPoint{quad.texCoords[i].x / w, quad.texCoords[i].y / h};
    }
    SDL_RenderGeometry(renderer_, loaded->texture, vertices, 4, kQuadIndices, 6);
}

void SdlRenderer::drawSolidQuad(const SolidQuadCommand& quad) {
    if (!renderer_ || quad.opacity == 0) return;
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toPixel(quad.corners[i]);
        vertices[i].position = SDL_FPoint{p.x, p.y};
        vertices[i].color = vertexColor(quad.color, quad.opacity);
        vertices[i].tex_coord = SDL_FPoint{0.0f, 0.0f};
    }
    // With no texture, the vertex colours alone fill the quad.
    SDL_RenderGeometry(renderer_, nullptr, vertices, 4, kQuadIndices, 6);
}

void SdlRenderer::drawText(const TextCommand& text) {
    if (!renderer_ || text.opacity == 0 || !(text.fontSize > 0.0f)) return;
    // Pixels covered by one point of the label's height decide the size the glyphs are made at.
    const AffineTransform& m = text.nodeToWorld;
    // The length of the transform's y axis, which stays right under rotation. A font size of 20 in
    // a node scaled by 1.5, with a vertical mapping of 2, gives glyphs 60 pixels high.
    const float pointsPerUnit = std::sqrt(m.c * m.c + m.d * m.d);
    const int pixelSize = roundedSize(text.fontSize * pointsPerUnit * mapping_.scaleY);
    // Taken from the clamped size, so text past the largest font size is stretched to its proper
    // size. In the example it is 60 / 20 = 3, and a texture 180 wide covers 60 units.
    const float texelsPerUnit = static_cast<float>(pixelSize) / text.fontSize;
    for (const TextCommand::Line& line : text.lines) {
        const TextTexture* rendered = text_->line(text.fontFile, pixelSize, line.text, frames_);
        if (!rendered) continue;
        const float left = line.rect.origin.x;
        // The picture hangs from the top left corner of the line's rectangle and keeps its own
        // size; it is not stretched to fill the rectangle.
        const float top = line.rect.origin.y + line.rect.size.height;
        const float width = static_cast<float>(rendered->width) / texelsPerUnit;
        const float height = static_cast<float>(rendered->height) / texelsPerUnit;
        const Vec2 local[4] = {Vec2(left, top - height), Vec2(left + width, top - height),
                               Vec2(left + width, top), Vec2(left, top)};
        // Texture rows count from the top while local y points up, so the two bottom corners take
        // v = 1.
        const SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        SDL_Vertex vertices[4];
        for (int i = 0; i < 4; ++i) {
            const Vec2 p = toPixel(m.apply(local[i]));
            vertices[i].position = SDL_FPoint{p.x, p.y};
            vertices[i].color = vertexColor(text.color, text.opacity);
            vertices[i].tex_coord = uv[i];
        }
        SDL_RenderGeometry(renderer_, rendered->texture, vertices, 4, kQuadIndices, 6);
    }
}

void SdlRenderer::endFrame() {
    if (!renderer_) return;
    // The text cache is swept on every 60th frame rather than on each one.
    if (frames_ % 60 == 0) text_->sweep(frames_);
    if (target_ == RenderTarget::Window) {
        SDL_RenderPresent(renderer_);
    } else {
        // SDL may hold draws back in a batch; flushing makes them reach the surface before its
        // pixels are read.
        SDL_RenderFlush(renderer_);
    }
}

}  // namespace engine::sdl
