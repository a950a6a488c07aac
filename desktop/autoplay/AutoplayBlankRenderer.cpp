/*
 * Answers the engine's questions about pictures and text without drawing, so screens can lay
 * themselves out.
 */
#include "autoplay/AutoplayBlankRenderer.h"

#include <sys/stat.h>

#include "engine/scene/ImageHeader.h"

std::optional<engine::TextureInfo> AutoplayBlankRenderer::textureInfo(const std::string& file) {
    // Screens are built again on every visit; their pictures do not change during a run.
    auto found = pictures_.find(file);
    // A file that gave no size is remembered too and not read again.
    if (found == pictures_.end()) found = pictures_.emplace(file, engine::readImageFileSize(file)).first;
    return found->second;
}

bool AutoplayBlankRenderer::canUseFont(const std::string& fontFile, float fontSize) {
    // Tested before the lookup, because the cache is kept by file and knows nothing of sizes.
    if (fontSize <= 0.0f) return false;
    auto found = fonts_.find(fontFile);
    if (found == fonts_.end()) {
        struct stat info {};
        const bool usable = ::stat(fontFile.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
        found = fonts_.emplace(fontFile, usable).first;
    }
    return found->second;
}

float AutoplayBlankRenderer::measureText(const std::string&, float fontSize, const std::string& text) {
    std::size_t codePoints = 0;
    for (unsigned char c : text) {
        // Skips UTF-8 continuation bytes, so a two-byte letter counts once. Five letters at size
        // 20 measure 0.5 * 20 * 5 = 50.
        if ((c & 0xC0) != 0x80) ++codePoints;
    }
    return kGlyphWidth * fontSize * static_cast<float>(codePoints);
}

float AutoplayBlankRenderer::lineHeight(const std::string&, float fontSize) {
    return kLineHeight * fontSize;
}
