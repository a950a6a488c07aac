#pragma once

// Internal to the SDL backend: TrueType fonts and rendered lines of text.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace engine::sdl {

/// One line of text rendered white (colour comes from vertex modulation), with its pixel size.
struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    uint64_t lastUsed = 0;
};

/// Fonts opened by file and pixel size, and textures of rendered lines. Lines not drawn for a while
/// are dropped, so a counting label does not pile up a texture per number it showed.
class SdlTextCache {
public:
    /// Lines unused for this many frames are dropped.
    static constexpr uint64_t kUnusedFrames = 120;
    /// At most this many lines are kept; the least recently used go first.
    static constexpr std::size_t kMaxLines = 1024;

    explicit SdlTextCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SdlTextCache() { clear(); }
    SdlTextCache(const SdlTextCache&) = delete;
    SdlTextCache& operator=(const SdlTextCache&) = delete;

    /// The font at a pixel size (at least 1); null (logged once) when the file cannot be used.
    TTF_Font* font(const std::string& path, int pixelSize);
    /// A line rendered in the font at the pixel size; null for an empty line or when it cannot be made.
    const TextTexture* line(const std::string& path, int pixelSize, const std::string& text, uint64_t frame);
    /// Drops lines unused since before frame − kUnusedFrames, and the oldest beyond kMaxLines.
    void sweep(uint64_t frame);
    std::size_t lineCount() const { return lines_.size(); }
    std::size_t fontCount() const { return fonts_.size(); }
    /// Closes every font and destroys every texture.
    void clear();

private:
    SDL_Renderer* renderer_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::set<std::pair<std::string, int>> refusedFonts_;
    std::unordered_map<std::string, TextTexture> lines_;
    std::set<std::string> refusedLines_;
};

}  // namespace engine::sdl
