/*
 * Keeps rendered text between frames. A request for a line first looks for a finished texture,
 * then gets its font, renders the text and uploads it. Failures are remembered in refused sets, so
 * the same request is not tried or logged again until the cache is cleared. Each hit stamps the
 * line with the caller's frame number, which sweeping compares to decide what to drop.
 */
#include "SdlTextCache.h"

#include <algorithm>
#include <vector>

#include "engine/base/Log.h"

namespace engine::sdl {

TTF_Font* SdlTextCache::font(const std::string& path, int pixelSize) {
    // Sizes below 1 share one entry: 0 and -3 both become 1.
    const auto key = std::make_pair(path, std::max(1, pixelSize));
    if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
    if (refusedFonts_.count(key)) return nullptr;
    TTF_Font* opened = TTF_OpenFont(path.c_str(), key.second);
    if (!opened) {
        log("Font %s at %d px cannot be used (%s)", path.c_str(), key.second, TTF_GetError());
        refusedFonts_.insert(key);
        return nullptr;
    }
    fonts_.emplace(key, opened);
    return opened;
}

const TextTexture* SdlTextCache::line(const std::string& path, int pixelSize, const std::string& text,
                                      uint64_t frame) {
    if (text.empty()) return nullptr;
    // The zero bytes keep the parts apart: without them size 12 with text "3" and size 1 with text
    // "23" would give the same key.
    std::string key = path;
    key += '\0';
    key += std::to_string(pixelSize);
    key += '\0';
    key += text;
    if (auto found = lines_.find(key); found != lines_.end()) {
        found->second.lastUsed = frame;
        return &found->second;
    }
    if (refusedLines_.count(key)) return nullptr;
    TTF_Font* opened = font(path, pixelSize);
    if (!opened) return nullptr;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(opened, text.c_str(), SDL_Color{255, 255, 255, 255});
    SDL_Texture* texture = surface ? SDL_CreateTextureFromSurface(renderer_, surface) : nullptr;
    if (!texture) {
        log("Text \"%s\" in %s cannot be drawn (%s)", text.c_str(), path.c_str(), SDL_GetError());
        if (surface) SDL_FreeSurface(surface);
        refusedLines_.insert(key);
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    // The size is copied out before the surface is freed.
    TextTexture entry{texture, surface->w, surface->h, frame};
    SDL_FreeSurface(surface);
    return &lines_.emplace(std::move(key), entry).first->second;
}

void SdlTextCache::sweep(uint64_t frame) {
    for (auto it = lines_.begin(); it != lines_.end();) {
        // A line last used in frame 10 survives the sweep of frame 130 and goes in that of 131.
        if (it->second.lastUsed + kUnusedFrames < frame) {
            SDL_DestroyTexture(it->second.texture);
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
    if (lines_.size() <= kMaxLines) return;
    std::vector<std::pair<uint64_t, std::string>> byAge;
    byAge.reserve(lines_.size());
    for (const auto& [key, entry] : lines_) byAge.emplace_back(entry.lastUsed, key);
    std::sort(byAge.begin(), byAge.end());
    // Oldest first: with 1030 lines left, the first 6 go. The early return above keeps this
    // subtraction from wrapping below zero.
    for (std::size_t i = 0; i < byAge.size() - kMaxLines; ++i) {
        auto it = lines_.find(byAge[i].second);
        SDL_DestroyTexture(it->second.texture);
        lines_.erase(it);
    }
}

// Needs the renderer and SDL_ttf still running, since it destroys textures and closes fonts.
void SdlTextCache::clear() {
    for (auto& [key, entry] : lines_) SDL_DestroyTexture(entry.texture);
    lines_.clear();
    refusedLines_.clear();
    for (auto& [key, opened] : fonts_) TTF_CloseFont(opened);
    fonts_.clear();
    refusedFonts_.clear();
}

}  // namespace engine::sdl
