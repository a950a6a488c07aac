#include "engine/scene/ImageHeader.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace engine {
namespace {

uint32_t bigEndian32(std::string_view b, std::size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3]));
}

uint32_t bigEndian16(std::string_view b, std::size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1]));
}

std::optional<TextureInfo> pngSize(std::string_view b) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    // Signature, then the IHDR chunk: length 13, type, width, height.
    if (b.size() < 24 || b.substr(0, 8) != signature || b.substr(12, 4) != "IHDR") return std::nullopt;
    const uint32_t w = bigEndian32(b, 16), h = bigEndian32(b, 20);
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
    return TextureInfo{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<TextureInfo> jpegSize(std::string_view b) {
    if (b.size() < 4 || static_cast<uint8_t>(b[0]) != 0xFF || static_cast<uint8_t>(b[1]) != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xFF) return std::nullopt;
        const uint8_t marker = static_cast<uint8_t>(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const uint32_t length = bigEndian16(b, at + 2);
        if (length < 2) return std::nullopt;
        const bool frameHeader =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (at + 9 > b.size()) return std::nullopt;
            const uint32_t h = bigEndian16(b, at + 5), w = bigEndian16(b, at + 7);
            if (w == 0 || h == 0) return std::nullopt;
            return TextureInfo{static_cast<int>(w), static_cast<int>(h)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TextureInfo> readImageSize(std::string_view bytes) {
    if (auto png = pngSize(bytes)) return png;
    return jpegSize(bytes);
}

std::optional<TextureInfo> readImageFileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // A JPEG's frame header can follow large metadata blocks; 1 MiB covers what our builder writes.
    // Headers nearly always sit in the first few kilobytes, so the file is read in growing pieces:
    // filling a whole mebibyte for every picture cost more than the start-up's other file reads.
    constexpr std::size_t kLargestHeader = 1 << 20;
    std::string bytes;
    std::size_t piece = 4096;
    while (bytes.size() < kLargestHeader) {
        const std::size_t had = bytes.size();
        bytes.resize(std::min(kLargestHeader, had + piece));
        in.read(bytes.data() + had, static_cast<std::streamsize>(bytes.size() - had));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        if (std::optional<TextureInfo> size = readImageSize(bytes)) return size;
        if (!in) break;  // the whole file was read
        piece *= 4;
    }
    return std::nullopt;
}

}  // namespace engine
