#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/RenderBackend.h"

namespace engine {

/// Pixel size of a PNG (from its IHDR chunk) or JPEG (from its frame header) held in memory;
/// nothing for other or broken data. No pixels are decoded.
std::optional<TextureInfo> readImageSize(std::string_view bytes);

/// Pixel size of a PNG or JPEG file; nothing when it cannot be read.
std::optional<TextureInfo> readImageFileSize(const std::string& path);

}  // namespace engine
