#pragma once

// Internal to the SDL backend: a frame's draws, handed to SDL grouped by texture where the order
// allows it.

#include <SDL.h>

#include <cstddef>
#include <vector>

namespace engine::sdl {

/// The draws of a frame for one SDL renderer. Either handed over at once, or held until submit() and
/// then handed over with a later draw of a texture moved up next to an earlier one of the same texture
/// wherever no draw it passes touches the same pixels: the picture is the same, and a GL renderer
/// draws each run of one texture in one call instead of switching textures for every sprite.
class SdlDrawQueue {
public:
    SdlDrawQueue(SDL_Renderer* renderer, bool grouped) : renderer_(renderer), grouped_(grouped) {}

    /// A rectangle of a texture copied with a colour and alpha modulation and a blend mode.
    void copy(SDL_Texture* texture, SDL_BlendMode blend, SDL_Color color, const SDL_Rect& source,
              const SDL_FRect& destination, SDL_RendererFlip flip);
    /// Triangles of a texture (null: of the vertices' colours alone, blended) with a blend mode.
    void geometry(SDL_Texture* texture, SDL_BlendMode blend, const SDL_Vertex* vertices, int vertexCount,
                  const int* indices, int indexCount);
    /// A rectangle of one colour, blended.
    void fill(SDL_Color color, const SDL_FRect& rect);
    /// Hands what is held over to SDL, grouped, and empties the queue.
    void submit();
    /// Drops what is held and draws nothing more: the SDL renderer is about to go.
    void detach();
    /// Whether draws are held and grouped, rather than handed over as they come.
    bool grouped() const { return grouped_; }

private:
    enum class Kind { Copy, Geometry, Fill };
    struct Draw {
        Kind kind = Kind::Copy;
        SDL_Texture* texture = nullptr;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_Color color{};
        SDL_Rect source{};
        SDL_FRect destination{};
        SDL_RendererFlip flip = SDL_FLIP_NONE;
        std::size_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        // Pixels the draw may touch: its bounding box, widened to whole pixels and one more.
        float left = 0, top = 0, right = 0, bottom = 0;
    };
    void add(Draw draw);
    void run(const Draw& draw) const;
    static bool overlap(const Draw& a, const Draw& b);
    static void coverRect(Draw& draw, const SDL_FRect& rect);

    SDL_Renderer* renderer_;
    bool grouped_;
    std::vector<Draw> draws_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<bool> done_;
    std::vector<std::size_t> passed_;
};

}  // namespace engine::sdl
