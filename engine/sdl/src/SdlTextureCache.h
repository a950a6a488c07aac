#pragma once

// Internal to the SDL backend: pictures loaded into textures of one SDL renderer.

#include <SDL.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::sdl {

/// A picture as a texture, with its size in pixels.
struct LoadedTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    /// Whether the texture has no alpha channel (a JPEG): drawn at full opacity it covers what is below.
    bool opaque = false;
};

/// Textures made from PNG and JPEG files through SDL_image, cached by resolved path. A name that is
/// not an absolute path is looked up along the file search paths, so the texture bucket's copy of a
/// picture wins over the ones further down the list. A picture whose header declares more pixels
/// than a texture may hold is refused before it is decoded. A file that cannot be used is logged once.
class SdlTextureCache {
public:
    /// Largest texture side in pixels: a cap on any renderer's own limit, and the limit of one that states
    /// none.
    static constexpr int kLargestSide = 8192;

    explicit SdlTextureCache(SDL_Renderer* renderer);
    ~SdlTextureCache() { clear(); }
    SdlTextureCache(const SdlTextureCache&) = delete;
    SdlTextureCache& operator=(const SdlTextureCache&) = delete;

    /// The texture of a picture, loaded on first use; null when it cannot be found or read.
    const LoadedTexture* get(const std::string& file);
    /// The resolved path of a name (the name itself when absolute); empty when not found.
    static std::string resolve(const std::string& file);
    /// Number of textures held.
    std::size_t size() const { return textures_.size(); }
    /// Destroys every texture.
    void clear();
    /// Largest texture width and height taken, in pixels.
    int maxWidth() const { return maxWidth_; }
    int maxHeight() const { return maxHeight_; }

private:
    const LoadedTexture* load(const std::string& file);

    SDL_Renderer* renderer_;
    int maxWidth_ = kLargestSide;
    int maxHeight_ = kLargestSide;
    std::unordered_map<std::string, LoadedTexture> textures_;
    std::set<std::string> refused_;
    // Names as drawn, to what they resolved to (null: refused), while the search paths and the
    // resource root stay what they were: looking a name up costs a file system call a search path.
    std::unordered_map<std::string, const LoadedTexture*> byName_;
    std::vector<std::string> namedWithPaths_;
    std::string namedWithRoot_;
};

}  // namespace engine::sdl
