/*
 * Moves pictures between files and memory through the stb libraries, as four bytes a pixel, and
 * reports failures as a Result or Status that names the path.
 */
#include "Image.h"

#include <cstring>

#include "stb_image.h"
#include "stb_image_write.h"

namespace assets {
using engine::Result;
using engine::Status;

Result<Image> loadImage(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    // The 4 asks for RGBA whatever the file holds, so pictures without alpha come back opaque.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!data) return Result<Image>::failure(path + ": cannot be decoded (" + stbi_failure_reason() + ")");
    Image image(w, h);
    std::memcpy(image.pixels.data(), data, image.pixels.size());
    stbi_image_free(data);
    return Result<Image>::success(std::move(image));
}

Status savePng(const Image& image, const std::string& path) {
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        return Status::failure(path + ": cannot be written");
    }
    return Status::success();
}

Status saveJpeg(const Image& image, const std::string& path, int quality) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.width) * image.height; i < n; ++i) {
        const unsigned a = image.pixels[i * 4 + 3];
        // JPEG has no alpha, so the picture is laid over black: 200 at alpha 128 becomes 200 * 128
        // / 255 = 100.
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<uint8_t>(image.pixels[i * 4 + c] * a / 255);
    }
    if (!stbi_write_jpg(path.c_str(), image.width, image.height, 3, rgb.data(), quality)) {
        return Status::failure(path + ": cannot be written");
    }
    return Status::success();
}

}  // namespace assets
