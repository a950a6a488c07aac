/*
 * Lays pictures out in one texture and writes it with an index of where each one lies. packFrames
 * grows each size by the padding, tries several texture widths through tryPack, repeats the best
 * one for real and copies the pixels with blitExtruded. The rectangle's id leads from a packed
 * position back to its picture. writeSheet then stores the finished sheet as two files.
 */
#include "Packer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "engine/base/PropertyList.h"
#include "stb_rect_pack.h"

namespace assets {
using engine::Result;
using engine::Status;

namespace {

// Packs into width x maxHeight; returns the height used, or -1 when something did not fit.
int tryPack(std::vector<stbrp_rect>& rects, int width, int maxHeight) {
    // One node per pixel of width lets stb_rect_pack place at full resolution; with fewer it may
    // round widths up. The nodes must outlive the context, which points into them.
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(width));
    stbrp_context context;
    stbrp_init_target(&context, width, maxHeight, nodes.data(), static_cast<int>(nodes.size()));
    stbrp_setup_heuristic(&context, STBRP_HEURISTIC_Skyline_BL_sortHeight);
    if (!stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()))) return -1;
    int used = 0;
    // The rectangles include their padding, so the lowest bottom edge is the full height needed.
    // No rectangles give 0.
    for (const stbrp_rect& r : rects) used = std::max(used, r.y + r.h);
    return used;
}

// x and y are the corner of the picture itself, so the caller must leave padding pixels free on
// all four sides.
void blitExtruded(Image& texture, const Image& picture, int x, int y, int padding) {
    for (int ty = -padding; ty < picture.height + padding; ++ty) {
        const int sy = std::clamp(ty, 0, picture.height - 1);
        for (int tx = -padding; tx < picture.width + padding; ++tx) {
            // Clamping repeats the edge pixels: with width 10 and padding 2, tx runs from -2 to 11
            // while sx stays within 0 to 9.
            const int sx = std::clamp(tx, 0, picture.width - 1);
            std::memcpy(texture.at(x + tx, y + ty), picture.at(sx, sy), 4);
        }
    }
}

}  // namespace

Result<PackedSheet> packFrames(const std::vector<std::pair<std::string, Image>>& pictures, int padding) {
    std::vector<stbrp_rect> rects(pictures.size());
    long long area = 0;
    int widest = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        rects[i].id = static_cast<int>(i);
        rects[i].w = pictures[i].second.width + 2 * padding;
        rects[i].h = pictures[i].second.height + 2 * padding;
        // Widened before multiplying, because the sum over many frames can exceed an int.
        area += static_cast<long long>(rects[i].w) * rects[i].h;
        widest = std::max(widest, rects[i].w);
    }
    int bestWidth = 0, bestHeight = 0;
    long long bestArea = 0;
    for (int width = 64; width <= 4096; width *= 2) {
        // Skips widths that cannot succeed. For an area of 1000000, width 128 offers 524288 pixels
        // and is skipped, while 256 offers 1048576 and is tried.
        if (width < widest || static_cast<long long>(width) * 4096 < area) continue;
        // Packing writes positions into the rectangles, so each trial works on a copy.
        std::vector<stbrp_rect> trial = rects;
        const int height = tryPack(trial, width, 4096);
        if (height < 0) continue;
        const long long used = static_cast<long long>(width) * height;
        // Widths rise through the loop, so on equal area the narrower one found earlier stays.
        if (bestWidth == 0 || used < bestArea || (used == bestArea && width < bestWidth)) {
            bestWidth = width;
            bestHeight = height;
            bestArea = used;
        }
    }
    if (bestWidth == 0) return Result<PackedSheet>::failure("the frames do not fit in a 4096 x 4096 texture");
    // The trial positions were discarded; the same input and width reproduce the winning layout in
    // rects.
    tryPack(rects, bestWidth, 4096);
    // Rounds up to a multiple of 4, so 130 becomes 132 and 128 stays. 4096 is itself a multiple,
    // so the limit still holds.
    bestHeight = (bestHeight + 3) / 4 * 4;

    PackedSheet sheet;
    sheet.texture = Image(bestWidth, bestHeight);
    sheet.frames.resize(pictures.size());
    for (const stbrp_rect& r : rects) {
        const auto& [name, picture] = pictures[static_cast<std::size_t>(r.id)];
        blitExtruded(sheet.texture, picture, r.x + padding, r.y + padding, padding);
        // The recorded rectangle leaves out the border. Storing by id keeps the frames in the
        // order given.
        sheet.frames[static_cast<std::size_t>(r.id)] =
            PackedFrame{name, r.x + padding, r.y + padding, picture.width, picture.height};
    }
    return Result<PackedSheet>::success(std::move(sheet));
}

// The PNG goes first, and if it fails no index is written.
Status writeSheet(const PackedSheet& sheet, const std::string& pngPath, const std::string& indexPath,
                  const std::string& textureName) {
    Status png = savePng(sheet.texture, pngPath);
    if (!png) return png;
    engine::VariantMap frames;
    for (const PackedFrame& frame : sheet.frames) {
        // Keyed by name, so names must be unique or the later frame replaces the earlier.
        frames[frame.name] =
            engine::VariantMap{{"x", frame.x}, {"y", frame.y}, {"w", frame.w}, {"h", frame.h}};
    }
    engine::VariantMap root{
        {"texture", textureName},
        {"size", engine::VariantMap{{"w", sheet.texture.width}, {"h", sheet.texture.height}}},
        {"frames", std::move(frames)}};
    const std::string text = engine::writeXmlPropertyList(engine::Variant(std::move(root)));
    std::ofstream out(indexPath, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open shows here as well, since the stream's error state persists through the write.
    if (!out) return Status::failure(indexPath + ": cannot be written");
    return Status::success();
}

}  // namespace assets
