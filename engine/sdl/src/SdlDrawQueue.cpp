/*
 * Collects copies, triangles and fills as Draw records and hands them to SDL, either immediately
 * through run() or, when grouped, at submit(). Held draws keep a bounding box, and submit() uses
 * it to move a later draw up beside an earlier one with the same texture and blend mode if that
 * cannot change the picture. Held triangles live in two arrays shared by the whole frame, so these
 * are emptied together with the draws. After detach() no call reaches SDL.
 */
#include "SdlDrawQueue.h"

#include <algorithm>
#include <cmath>

namespace engine::sdl {
namespace {

// How many draws ahead a run of one texture looks for more of it; the frames hold about a hundred.
constexpr std::size_t kLookAhead = 48;

}  // namespace

void SdlDrawQueue::coverRect(Draw& draw, const SDL_FRect& rect) {
    draw.left = rect.x;
    draw.top = rect.y;
    draw.right = rect.x + rect.w;
    draw.bottom = rect.y + rect.h;
}

void SdlDrawQueue::copy(SDL_Texture* texture, SDL_BlendMode blend, SDL_Color color, const SDL_Rect& source,
                        const SDL_FRect& destination, SDL_RendererFlip flip) {
    Draw draw;
    draw.kind = Kind::Copy;
    draw.texture = texture;
    draw.blend = blend;
    draw.color = color;
    draw.source = source;
    draw.destination = destination;
    draw.flip = flip;
    coverRect(draw, destination);
    add(draw);
}

void SdlDrawQueue::geometry(SDL_Texture* texture, SDL_BlendMode blend, const SDL_Vertex* vertices,
                            int vertexCount, const int* indices, int indexCount) {
    // Empty input ends here, so vertices[0] may be read below.
    if (vertexCount <= 0 || indexCount <= 0 || !renderer_) return;
    if (!grouped_) {
        // Handed over at once: nothing to keep, no bounds to work out.
        if (texture) SDL_SetTextureBlendMode(texture, blend);
        SDL_RenderGeometry(renderer_, texture, vertices, vertexCount, indices, indexCount);
        return;
    }
    Draw draw;
    draw.kind = Kind::Geometry;
    draw.texture = texture;
    draw.blend = blend;
    // Offsets rather than pointers, since the arrays can move as later draws are added. The
    // indices need no shifting: run() passes the draw's own first vertex as the base.
    draw.firstVertex = vertices_.size();
    draw.vertexCount = static_cast<std::size_t>(vertexCount);
    draw.firstIndex = indices_.size();
    draw.indexCount = static_cast<std::size_t>(indexCount);
    draw.left = draw.right = vertices[0].position.x;
    draw.top = draw.bottom = vertices[0].position.y;
    for (int i = 0; i < vertexCount; ++i) {
        draw.left = std::min(draw.left, vertices[i].position.x);
        draw.right = std::max(draw.right, vertices[i].position.x);
        draw.top = std::min(draw.top, vertices[i].position.y);
        draw.bottom = std::max(draw.bottom, vertices[i].position.y);
    }
    // Copied because the draw runs later, when the caller's arrays may be gone.
    vertices_.insert(vertices_.end(), vertices, vertices + vertexCount);
    indices_.insert(indices_.end(), indices, indices + indexCount);
    add(draw);
}

void SdlDrawQueue::fill(SDL_Color color, const SDL_FRect& rect) {
    Draw draw;
    draw.kind = Kind::Fill;
    draw.color = color;
    draw.destination = rect;
    coverRect(draw, rect);
    add(draw);
}

// Takes the draw by value so that it can widen the box: one from 10.2 to 20.5 becomes 9 to 22.
void SdlDrawQueue::add(Draw draw) {
    if (!renderer_) return;
    if (!grouped_) {
        run(draw);
        return;
    }
    // Filtering and rounding reach at most into the next pixel.
    draw.left = std::floor(draw.left) - 1.0f;
    draw.top = std::floor(draw.top) - 1.0f;
    draw.right = std::ceil(draw.right) + 1.0f;
    draw.bottom = std::ceil(draw.bottom) + 1.0f;
    draws_.push_back(draw);
}

// Strict comparisons: boxes that merely share an edge do not overlap.
bool SdlDrawQueue::overlap(const Draw& a, const Draw& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void SdlDrawQueue::run(const Draw& draw) const {
    switch (draw.kind) {
        case Kind::Copy:
            // Blend mode and modulation belong to the texture and last beyond the call, so they
            // are set for every copy; otherwise the previous draw's values would apply.
            SDL_SetTextureBlendMode(draw.texture, draw.blend);
            SDL_SetTextureColorMod(draw.texture, draw.color.r, draw.color.g, draw.color.b);
            SDL_SetTextureAlphaMod(draw.texture, draw.color.a);
            if (draw.flip == SDL_FLIP_NONE) {
                SDL_RenderCopyF(renderer_, draw.texture, &draw.source, &draw.destination);
            } else {
                SDL_RenderCopyExF(renderer_, draw.texture, &draw.source, &draw.destination, 0.0, nullptr,
                                  draw.flip);
            }
            break;
        case Kind::Geometry:
            if (draw.texture) SDL_SetTextureBlendMode(draw.texture, draw.blend);
            SDL_RenderGeometry(renderer_, draw.texture, vertices_.data() + draw.firstVertex,
                               static_cast<int>(draw.vertexCount), indices_.data() + draw.firstIndex,
                               static_cast<int>(draw.indexCount));
            break;
        case Kind::Fill:
            // Fills blend by the renderer's own draw blend mode, which the queue does not set; the
            // same holds for triangles without a texture.
            SDL_SetRenderDrawColor(renderer_, draw.color.r, draw.color.g, draw.color.b, draw.color.a);
            SDL_RenderFillRectF(renderer_, &draw.destination);
            break;
    }
}

void SdlDrawQueue::submit() {
    if (!renderer_ || draws_.empty()) {
        draws_.clear();
        return;
    }
    const std::size_t count = draws_.size();
    done_.assign(count, false);
    for (std::size_t first = 0; first < count; ++first) {
        if (done_[first]) continue;
        const Draw& lead = draws_[first];
        // Each lead runs in its original order, since everything before it has been drawn by now.
        run(lead);
        done_[first] = true;
        // Later draws of the same texture join this one while every draw still waiting between them
        // keeps clear of their pixels; a draw that cannot move blocks what would pass it.
        passed_.clear();
        // Bounds the search: a lead at 0 looks at draws 1 to 48, so the work per draw does not
        // grow with the frame.
        const std::size_t end = std::min(count, first + 1 + kLookAhead);
        for (std::size_t next = first + 1; next < end; ++next) {
            if (done_[next]) continue;
            const Draw& candidate = draws_[next];
            // Copies and triangles may join each other, but fills have no texture either and would
            // match untextured triangles, so the kind is compared as well.
            const bool sameKind = candidate.texture == lead.texture && candidate.blend == lead.blend &&
                                  (candidate.kind == Kind::Fill) == (lead.kind == Kind::Fill);
            bool clear = sameKind;
            // With textures A, B, A, the third draw is checked against B: if they are apart the
            // order becomes A, A, B, otherwise it stays.
            for (std::size_t i = 0; clear && i < passed_.size(); ++i)
                clear = !overlap(draws_[passed_[i]], candidate);
            if (clear) {
                run(candidate);
                done_[next] = true;
            } else {
                // Left for a later turn as lead; until then anything overlapping it has to stay
                // behind it.
                passed_.push_back(next);
            }
        }
    }
    // Clearing keeps the capacity, so the next frame can usually be collected without allocating.
    draws_.clear();
    vertices_.clear();
    indices_.clear();
}

void SdlDrawQueue::detach() {
    draws_.clear();
    vertices_.clear();
    indices_.clear();
    renderer_ = nullptr;
}

}  // namespace engine::sdl
