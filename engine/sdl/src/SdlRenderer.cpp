#include "engine/sdl/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "SdlDrawQueue.h"
#include "SdlTextCache.h"
#include "SdlTextureCache.h"

namespace engine::sdl {
namespace {

constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
// Sizes beyond this are drawn scaled up from it; glyph textures that large help nobody.
constexpr int kLargestFontPixels = 512;

// Clamped before the conversion: an infinite or huge size has no int, and NaN compares false.
int roundedSize(float size) {
    if (!(size >= 1.0f)) return 1;
    if (size >= static_cast<float>(kLargestFontPixels)) return kLargestFontPixels;
    return static_cast<int>(std::lround(size));
}

SDL_Color vertexColor(const Color3B& color, uint8_t opacity) {
    return SDL_Color{color.r, color.g, color.b, opacity};
}

// SDL's software rasteriser finds each texel from texel × 8 × triangle area (in pixels) held in 32
// bits; past 2^31 it samples elsewhere in the texture or outside it. Far frames of the large
// bucket's wide sheets drawn big cross that, so big quads are cut into a grid of smaller ones; this
// keeps a margin of 4 below the limit.
constexpr double kLargestTexelTimesArea = 134217728.0;  // 2^27
constexpr int kLargestGrid = 64;
// Corners beyond this many pixels off the origin are no quad anyone can see; renderers turn them into
// ints, and floats hold every int only up to 2^24.
constexpr float kLargestCoordinate = 16777216.0f;  // 2^24

// Whether every corner is a finite point within reach of the renderer's integer arithmetic.
bool drawable(const Vec2 pixels[4]) {
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(pixels[i].x) <= kLargestCoordinate && std::fabs(pixels[i].y) <= kLargestCoordinate))
            return false;
    }
    return true;
}

// Cells per side of the grid a quad is drawn in; 0 when even the finest grid leaves its cells too
// big, or the texture coordinates are not finite.
int gridCells(const Vec2 pixels[4], const SDL_FPoint texels[4]) {
    float largestTexel = 0.0f;
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(texels[i].x) || !std::isfinite(texels[i].y)) return 0;
        largestTexel = std::max({largestTexel, std::fabs(texels[i].x), std::fabs(texels[i].y)});
    }
    const Vec2 across = pixels[1] - pixels[0], up = pixels[3] - pixels[0];
    const double area =
        std::fabs(static_cast<double>(across.x) * up.y - static_cast<double>(across.y) * up.x);
    const double load = area * largestTexel / kLargestTexelTimesArea;
    if (!std::isfinite(load)) return 0;
    if (!(load > 1.0)) return 1;
    const double cells = std::ceil(std::sqrt(load));
    return cells > kLargestGrid ? 0 : static_cast<int>(cells);
}

// Whether a quad's bounding box misses the area drawn into (the clip, or the whole output): the
// reels' strips reach far past the window, and the renderer would set up every piece anyway.
template <typename Area>
bool outside(const Vec2 pixels[4], const Area& visible) {
    float left = pixels[0].x, right = pixels[0].x, top = pixels[0].y, bottom = pixels[0].y;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, pixels[i].x);
        right = std::max(right, pixels[i].x);
        top = std::min(top, pixels[i].y);
        bottom = std::max(bottom, pixels[i].y);
    }
    return right <= visible.left || left >= visible.right || bottom <= visible.top || top >= visible.bottom;
}

// Scaled copies that reach past the output are stretched through a scratch surface the size of the
// whole copy; past this many times the output's area the triangles are cheaper and safer.
constexpr double kLargestScaledCopy = 4.0;

bool wholeNumber(float value) {
    return std::fabs(value) <= kLargestCoordinate && value == std::nearbyint(value);
}

// The rectangle a quad covers when its edges run along the pixel axes (unrotated, unskewed, maybe
// mirrored); edges are rounded to pixel boundaries the way the rasteriser picks pixel centres.
std::optional<SDL_FRect> axisAlignedRect(const Vec2 pixels[4]) {
    if (pixels[0].y != pixels[1].y || pixels[2].y != pixels[3].y || pixels[0].x != pixels[3].x ||
        pixels[1].x != pixels[2].x)
        return std::nullopt;
    const float left = std::nearbyint(std::min(pixels[0].x, pixels[1].x));
    const float right = std::nearbyint(std::max(pixels[0].x, pixels[1].x));
    const float top = std::nearbyint(std::min(pixels[0].y, pixels[3].y));
    const float bottom = std::nearbyint(std::max(pixels[0].y, pixels[3].y));
    return SDL_FRect{left, top, right - left, bottom - top};
}

// The software renderer copies rectangles many times faster than it fills triangles. A quad is
// copied when it is axis-aligned on screen and covers a whole-texel rectangle of its texture the same
// way round (so not a frame stored turned); false leaves it to the triangles.
bool copyAsRect(SDL_Renderer* renderer, SdlDrawQueue& queue, SDL_Texture* texture, SDL_BlendMode blend,
                const Vec2 pixels[4], const SDL_FPoint texels[4], SDL_Color color) {
    const std::optional<SDL_FRect> destination = axisAlignedRect(pixels);
    if (!destination) return false;
    if (texels[0].y != texels[1].y || texels[2].y != texels[3].y || texels[0].x != texels[3].x ||
        texels[1].x != texels[2].x)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (!wholeNumber(texels[i].x) || !wholeNumber(texels[i].y)) return false;
    }
    if (destination->w <= 0.0f || destination->h <= 0.0f) return true;  // covers no pixel centre
    const float sourceLeft = std::min(texels[0].x, texels[1].x),
                sourceTop = std::min(texels[0].y, texels[3].y);
    const SDL_Rect source{static_cast<int>(sourceLeft), static_cast<int>(sourceTop),
                          static_cast<int>(std::max(texels[0].x, texels[1].x) - sourceLeft),
                          static_cast<int>(std::max(texels[0].y, texels[3].y) - sourceTop)};
    if (source.w <= 0 || source.h <= 0) return false;
    const bool scaled =
        static_cast<float>(source.w) != destination->w || static_cast<float>(source.h) != destination->h;
    int width = 0, height = 0;
    if (scaled && SDL_GetRendererOutputSize(renderer, &width, &height) == 0) {
        const bool inside = destination->x >= 0.0f && destination->y >= 0.0f &&
                            destination->x + destination->w <= static_cast<float>(width) &&
                            destination->y + destination->h <= static_cast<float>(height);
        const double area = static_cast<double>(destination->w) * destination->h;
        if (!inside && area > kLargestScaledCopy * width * height) return false;
    }
    // Texture corners running the other way from the screen's mean a mirrored copy.
    int flip = SDL_FLIP_NONE;
    if ((pixels[1].x < pixels[0].x) != (texels[1].x < texels[0].x)) flip |= SDL_FLIP_HORIZONTAL;
    if ((pixels[3].y < pixels[0].y) != (texels[3].y < texels[0].y)) flip |= SDL_FLIP_VERTICAL;
    queue.copy(texture, blend, color, source, *destination, static_cast<SDL_RendererFlip>(flip));
    return true;
}

// A quad (pixel corners bottom-left, bottom-right, top-right, top-left, with the texture's pixel
// coordinates at each) copied as a rectangle where it can be, else drawn as one piece, or as a grid of pieces
// where one would be too big. A quad scaled past what can be drawn (a scale of 1e10, say, or one that is not
// finite) is left out.
template <typename Area>
void drawTexturedQuad(SDL_Renderer* renderer, SdlDrawQueue& queue, const Area& visible, SDL_Texture* texture,
                      SDL_BlendMode blend, int textureW, int textureH, const Vec2 pixels[4],
                      const SDL_FPoint texels[4], SDL_Color color) {
    if (!drawable(pixels) || outside(pixels, visible)) return;
    if (copyAsRect(renderer, queue, texture, blend, pixels, texels, color)) return;
    const float w = static_cast<float>(textureW), h = static_cast<float>(textureH);
    const int cells = gridCells(pixels, texels);
    if (cells == 0) return;
    if (cells == 1) {
        SDL_Vertex vertices[4];
        for (int i = 0; i < 4; ++i) {
            vertices[i].position = SDL_FPoint{pixels[i].x, pixels[i].y};
            vertices[i].color = color;
            vertices[i].tex_coord = SDL_FPoint{texels[i].x / w, texels[i].y / h};
        }
        queue.geometry(texture, blend, vertices, 4, kQuadIndices, 6);
        return;
    }
    // Corners are shared between neighbouring cells, so the pieces meet without gaps.
    const int side = cells + 1;
    std::vector<SDL_Vertex> vertices(static_cast<std::size_t>(side) * side);
    for (int row = 0; row < side; ++row) {
        const float t = static_cast<float>(row) / static_cast<float>(cells);
        for (int column = 0; column < side; ++column) {
            const float s = static_cast<float>(column) / static_cast<float>(cells);
            const Vec2 p = pixels[0] + (pixels[1] - pixels[0]) * s + (pixels[3] - pixels[0]) * t;
            const float u = texels[0].x + (texels[1].x - texels[0].x) * s + (texels[3].x - texels[0].x) * t;
            const float v = texels[0].y + (texels[1].y - texels[0].y) * s + (texels[3].y - texels[0].y) * t;
            SDL_Vertex& vertex = vertices[static_cast<std::size_t>(row) * side + column];
            vertex.position = SDL_FPoint{p.x, p.y};
            vertex.color = color;
            vertex.tex_coord = SDL_FPoint{u / w, v / h};
        }
    }
    std::vector<int> indices;
    indices.reserve(static_cast<std::size_t>(cells) * cells * 6);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const int bottomLeft = row * side + column;
            const int corners[4] = {bottomLeft, bottomLeft + 1, bottomLeft + side + 1, bottomLeft + side};
            for (int index : kQuadIndices) indices.push_back(corners[index]);
        }
    }
    queue.geometry(texture, blend, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                   static_cast<int>(indices.size()));
}

}  // namespace

Letterbox fitKeepingShape(const Size& output, const Size& design) {
    if (!(design.width > 0.0f) || !(design.height > 0.0f)) return Letterbox{};
    const float scale = std::min(output.width / design.width, output.height / design.height);
    return Letterbox{scale, (output.width - design.width * scale) / 2.0f,
                     (output.height - design.height * scale) / 2.0f};
}

namespace {

// GL and the other accelerated renderers draw a run of one texture in one call; SDL's software
// renderer copies sprite by sprite either way.
bool groupsByTexture(SDL_Renderer* renderer, std::optional<DrawOrder> order) {
    if (order) return *order == DrawOrder::GroupedByTexture;
    SDL_RendererInfo info{};
    return renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, RenderTarget target, std::optional<DrawOrder> order)
    : renderer_(renderer),
      target_(target),
      textures_(std::make_unique<SdlTextureCache>(renderer)),
      text_(std::make_unique<SdlTextCache>(renderer)),
      queue_(std::make_unique<SdlDrawQueue>(renderer, groupsByTexture(renderer, order))) {}

SdlRenderer::~SdlRenderer() {
    detach();
}

void SdlRenderer::detach() {
    queue_->detach();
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
    return static_cast<float>(width) * fontSize / static_cast<float>(size);
}

float SdlRenderer::lineHeight(const std::string& fontFile, float fontSize) {
    if (!renderer_ || !(fontSize > 0.0f)) return 0.0f;
    const int size = roundedSize(fontSize);
    TTF_Font* font = text_->font(fontFile, size);
    if (!font) return fontSize;
    return static_cast<float>(TTF_FontLineSkip(font)) * fontSize / static_cast<float>(size);
}

void SdlRenderer::beginFrame(const FrameInfo& frame) {
    ++frames_;
    if (!renderer_) return;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
        width = static_cast<int>(frame.frameSize.width);
        height = static_cast<int>(frame.frameSize.height);
    }
    const Size design = frame.designSize.width > 0 && frame.designSize.height > 0
                            ? frame.designSize
                            : Size(static_cast<float>(width), static_cast<float>(height));
    const Size output(static_cast<float>(width), static_cast<float>(height));
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);  // every frame starts from opaque black
    SDL_RenderClear(renderer_);
    if (target_ == RenderTarget::Window) {
        const Letterbox box = fitKeepingShape(output, design);
        mapping_ = Mapping{box.scale, box.scale, box.offsetX, box.offsetY + design.height * box.scale};
        // What reaches past the design area (a sliding scene, a wide backdrop) stays off the bars.
        const SDL_Rect clip{static_cast<int>(std::lround(box.offsetX)),
                            static_cast<int>(std::lround(box.offsetY)),
                            static_cast<int>(std::lround(design.width * box.scale)),
                            static_cast<int>(std::lround(design.height * box.scale))};
        if (clip.x > 0 || clip.y > 0) {
            SDL_RenderSetClipRect(renderer_, &clip);
            visible_ = PixelArea{static_cast<float>(clip.x), static_cast<float>(clip.y),
                                 static_cast<float>(clip.x + clip.w), static_cast<float>(clip.y + clip.h)};
        } else {
            visible_ = PixelArea{0.0f, 0.0f, output.width, output.height};
        }
    } else {
        mapping_ = Mapping{output.width / design.width, output.height / design.height, 0.0f, output.height};
        visible_ = PixelArea{0.0f, 0.0f, output.width, output.height};
    }
    // Untextured geometry blends by the draw mode.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void SdlRenderer::drawQuad(const QuadCommand& quad) {
    if (!renderer_ || quad.opacity == 0) return;
    const LoadedTexture* loaded = textures_->get(quad.textureFile);
    if (!loaded) return;
    // A picture without an alpha channel drawn at full opacity gives the same pixels unblended, and the
    // software renderer then copies its rows instead of blending each pixel (the full-screen JPEGs).
    const SDL_BlendMode blend =
        loaded->opaque && quad.opacity == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    Vec2 pixels[4];
    SDL_FPoint texels[4];
    for (int i = 0; i < 4; ++i) {
        pixels[i] = toPixel(quad.corners[i]);
        texels[i] = SDL_FPoint{quad.texCoords[i].x, quad.texCoords[i].y};
    }
    drawTexturedQuad(renderer_, *queue_, visible_, loaded->texture, blend, loaded->width, loaded->height,
                     pixels, texels, vertexColor(quad.color, quad.opacity));
}

void SdlRenderer::drawSolidQuad(const SolidQuadCommand& quad) {
    if (!renderer_ || quad.opacity == 0) return;
    Vec2 pixels[4];
    for (int i = 0; i < 4; ++i) pixels[i] = toPixel(quad.corners[i]);
    if (!drawable(pixels) || outside(pixels, visible_)) return;
    if (const std::optional<SDL_FRect> rect = axisAlignedRect(pixels)) {
        if (rect->w > 0.0f && rect->h > 0.0f) {
            queue_->fill(SDL_Color{quad.color.r, quad.color.g, quad.color.b, quad.opacity}, *rect);
        }
        return;
    }
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2& p = pixels[i];
        vertices[i].position = SDL_FPoint{p.x, p.y};
        vertices[i].color = vertexColor(quad.color, quad.opacity);
        vertices[i].tex_coord = SDL_FPoint{0.0f, 0.0f};
    }
    queue_->geometry(nullptr, SDL_BLENDMODE_BLEND, vertices, 4, kQuadIndices, 6);
}

void SdlRenderer::drawText(const TextCommand& text) {
    if (!renderer_ || text.opacity == 0 || !(text.fontSize > 0.0f)) return;
    // Pixels covered by one point of the label's height decide the size the glyphs are made at.
    const AffineTransform& m = text.nodeToWorld;
    const float pointsPerUnit = std::sqrt(m.c * m.c + m.d * m.d);
    const int pixelSize = roundedSize(text.fontSize * pointsPerUnit * mapping_.scaleY);
    const float texelsPerUnit = static_cast<float>(pixelSize) / text.fontSize;
    for (const TextCommand::Line& line : text.lines) {
        const TextTexture* rendered = text_->line(text.fontFile, pixelSize, line.text, frames_);
        if (!rendered) continue;
        const float left = line.rect.origin.x;
        const float top = line.rect.origin.y + line.rect.size.height;
        const float width = static_cast<float>(rendered->width) / texelsPerUnit;
        const float height = static_cast<float>(rendered->height) / texelsPerUnit;
        const Vec2 local[4] = {Vec2(left, top - height), Vec2(left + width, top - height),
                               Vec2(left + width, top), Vec2(left, top)};
        const float tw = static_cast<float>(rendered->width), th = static_cast<float>(rendered->height);
        const SDL_FPoint texels[4] = {{0, th}, {tw, th}, {tw, 0}, {0, 0}};
        Vec2 pixels[4];
        for (int i = 0; i < 4; ++i) pixels[i] = toPixel(m.apply(local[i]));
        drawTexturedQuad(renderer_, *queue_, visible_, rendered->texture, SDL_BLENDMODE_BLEND,
                         rendered->width, rendered->height, pixels, texels,
                         vertexColor(text.color, text.opacity));
    }
}

void SdlRenderer::endFrame() {
    if (!renderer_) return;
    // Held draws use the frame's text textures, which a sweep may free.
    queue_->submit();
    if (frames_ % 60 == 0) text_->sweep(frames_);
    if (target_ == RenderTarget::Window) {
        SDL_RenderPresent(renderer_);
    } else {
        SDL_RenderFlush(renderer_);
    }
}

}  // namespace engine::sdl
