/*
 * Turns picture names into textures, decoding a file once per resolved path. A request goes
 * through two levels: the name as given, then the path it resolves to, where the texture itself is
 * held. Name entries point into the texture map or are null for refused pictures, so they must not
 * outlive it. Refusals last until the cache is cleared.
 */
#include "SdlTextureCache.h"

#include <SDL_image.h>

#include <algorithm>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/ImageHeader.h"

namespace engine::sdl {

SdlTextureCache::SdlTextureCache(SDL_Renderer* renderer) : renderer_(renderer) {
    // The game's widest sheet has 4096 pixels; a renderer that would take far more, or states no limit
    // (the software one), must still not decode gigabytes for one picture.
    SDL_RendererInfo info{};
    // The limits only ever shrink: a renderer reporting 16384 leaves the cap of 8192, one
    // reporting 4096 lowers it to 4096, and 0 changes nothing.
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        if (info.max_texture_width > 0) maxWidth_ = std::min(maxWidth_, info.max_texture_width);
        if (info.max_texture_height > 0) maxHeight_ = std::min(maxHeight_, info.max_texture_height);
    }
}

std::string SdlTextureCache::resolve(const std::string& file) {
    if (file.empty()) return {};
    return FileUtils::getInstance().fullPathForFilename(file);
}

const LoadedTexture* SdlTextureCache::get(const std::string& file) {
    const FileUtils& files = FileUtils::getInstance();
    // The same name may now lead to another file, so only the name level is dropped; textures
    // stay, and a name resolving to the same path finds its old one.
    if (files.getSearchPaths() != namedWithPaths_ || files.getResourceRoot() != namedWithRoot_) {
        byName_.clear();
        namedWithPaths_ = files.getSearchPaths();
        namedWithRoot_ = files.getResourceRoot();
    }
    if (auto found = byName_.find(file); found != byName_.end()) return found->second;
    const LoadedTexture* loaded = load(file);
    // Null is stored too, so a refused name costs one map look-up from then on.
    byName_.emplace(file, loaded);
    return loaded;
}

const LoadedTexture* SdlTextureCache::load(const std::string& file) {
    const std::string path = resolve(file);
    // A name that was not found is refused under its own spelling. If changed search paths later
    // resolve it, the key is the path and the picture gets a new try.
    const std::string& key = path.empty() ? file : path;
    if (auto found = textures_.find(key); found != textures_.end()) return &found->second;
    if (refused_.count(key)) return nullptr;

    auto refuse = [&](const std::string& why) -> const LoadedTexture* {
        log("Texture %s: %s", file.c_str(), why.c_str());
        refused_.insert(key);
        return nullptr;
    };
    if (path.empty()) return refuse("not found along the search paths");
    // Decoding costs four bytes a pixel whatever the file's size, so the header decides first.
    const std::optional<TextureInfo> declared = readImageFileSize(path);
    if (!declared) return refuse("not a PNG or JPEG picture, or its header is damaged");
    // Either side alone is enough to refuse: with limits of 8192, a picture of 8193x10 is turned
    // away and one of 8192x8192 passes.
    if (declared->pixelWidth > maxWidth_ || declared->pixelHeight > maxHeight_) {
        return refuse(std::to_string(declared->pixelWidth) + "x" + std::to_string(declared->pixelHeight) +
                      " pixels, more than the largest texture (" + std::to_string(maxWidth_) + "x" +
                      std::to_string(maxHeight_) + "); not decoded");
    }
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface) return refuse(std::string("cannot be read (") + IMG_GetError() + ")");
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    // The size has to be read before the surface is freed.
    const int width = surface->w;
    const int height = surface->h;
    SDL_FreeSurface(surface);
    if (!texture) return refuse(std::string("cannot become a texture (") + SDL_GetError() + ")");
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Sheets are packed with extruded edges, so smooth scaling does not bleed between frames.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    // If the query fails, the texture counts as not opaque, so nothing below it is taken as
    // covered.
    const bool opaque = SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) == 0 &&
                        !SDL_ISPIXELFORMAT_ALPHA(format);
    auto [entry, inserted] = textures_.emplace(key, LoadedTexture{texture, width, height, opaque});
    (void)inserted;
    // Elements of an unordered_map keep their address when it grows, so this pointer holds until
    // the cache is cleared.
    return &entry->second;
}

// Pointers handed out earlier are invalid after this, and the renderer must still exist when it
// runs.
void SdlTextureCache::clear() {
    for (auto& [path, loaded] : textures_) {
        if (loaded.texture) SDL_DestroyTexture(loaded.texture);
    }
    textures_.clear();
    refused_.clear();
    byName_.clear();
}

}  // namespace engine::sdl
