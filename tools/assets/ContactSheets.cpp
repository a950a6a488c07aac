// vantorelle-contact-sheets: draws every frame of every sheet of a bucket, and every single picture, onto
// labelled PNG pages over a checkerboard, so the art can be looked over at a glance.
//
//   vantorelle-contact-sheets OUTDIR [--bucket sd|hd|hdr] [--resources DIR]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Image.h"
#include "engine/base/PropertyList.h"
#include "stb_truetype.h"

namespace {
namespace fs = std::filesystem;

constexpr int kPageWidth = 1600;
constexpr int kPageMaxHeight = 2000;
constexpr int kGap = 18;
// Height of the strip under each picture that holds its name and size.
constexpr int kLabel = 22;
// Longest side of a drawn picture in pixels; larger ones are shrunk to it, smaller ones are never
// enlarged.
constexpr int kMaxCell = 700;

struct Font {
    std::vector<unsigned char> data;
    // stb_truetype keeps a pointer into data here, so the bytes must live unchanged as long as the
    // font is used. Moving a Font keeps the buffer; a copy's info would still point at the first
    // one's bytes.
    stbtt_fontinfo info{};
    bool ok = false;
};

Font loadFont(const std::string& path) {
    Font font;
    std::ifstream in(path, std::ios::binary);
    font.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A missing file leaves data empty, and the test for that must come first because
    // stbtt_InitFont reads the bytes without knowing their length.
    font.ok = !font.data.empty() && stbtt_InitFont(&font.info, font.data.data(), 0);
    return font;
}

// Lays a colour with straight (not premultiplied) alpha over an opaque pixel. With alpha 128, 200
// over 100 gives about 100.4 + 49.8, stored as 150.
void blendPixel(uint8_t* dst, const uint8_t* src, double alphaScale = 1.0) {
    const double a = src[3] / 255.0 * alphaScale;
    for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(std::lround(src[c] * a + dst[c] * (1 - a)));
    dst[3] = 255;
}

// Draws text on a baseline and returns the width used, which lets the caller continue on the same
// line. Without a font it draws nothing and returns 0.
int drawText(assets::Image& page, const Font& font, int x, int baseline, const std::string& text,
             float pixels, const uint8_t colour[3], int maxWidth) {
    if (!font.ok) return 0;
    const float scale = stbtt_ScaleForPixelHeight(&font.info, pixels);
    float pen = static_cast<float>(x);
    // Each byte is taken as one code point; unsigned keeps bytes above 127 from turning negative.
    for (unsigned char ch : text) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font.info, ch, &advance, &bearing);
        // The text is cut before the first character that would pass maxWidth.
        if (pen + advance * scale > x + maxWidth) break;
        int w = 0, h = 0, ox = 0, oy = 0;
        // A space has no bitmap: the width and height stay 0, the loops do nothing and only the
        // pen moves.
        unsigned char* glyph = stbtt_GetCodepointBitmap(&font.info, scale, scale, ch, &w, &h, &ox, &oy);
        for (int gy = 0; gy < h; ++gy) {
            for (int gx = 0; gx < w; ++gx) {
                const int px = static_cast<int>(pen) + ox + gx, py = baseline + oy + gy;
                if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
                // The glyph's coverage serves as alpha, which smooths the edges.
                const uint8_t src[4] = {colour[0], colour[1], colour[2], glyph[gy * w + gx]};
                blendPixel(page.at(px, py), src);
            }
        }
        stbtt_FreeBitmap(glyph, nullptr);
        pen += advance * scale;
    }
    return static_cast<int>(pen) - x;
}

void checker(assets::Image& page, int x0, int y0, int w, int h) {
    for (int y = std::max(0, y0); y < std::min(page.height, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(page.width, x0 + w); ++x) {
            // Squares of 10 pixels counted from the cell's own corner, so each cell starts with a
            // dark one. At offset (25, 5) the sum is 2 + 0, even, hence dark.
            const bool dark = (((x - x0) / 10) + ((y - y0) / 10)) % 2 == 0;
            uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = dark ? 150 : 190;
            p[3] = 255;
        }
    }
}

// Draws a rectangle of a picture scaled by `scale` (box filter when shrinking) at (x, y).
void blit(assets::Image& page, const assets::Image& source, int sx, int sy, int sw, int sh, int x, int y,
          double scale) {
    const int dw = std::max(1, static_cast<int>(sw * scale)), dh = std::max(1, static_cast<int>(sh * scale));
    for (int dy = 0; dy < dh; ++dy) {
        for (int dx = 0; dx < dw; ++dx) {
            // Finds the block of source pixels this target pixel covers. At scale 0.5, dx = 3
            // covers columns 6 and 7; at scale 1 it covers a single one. The max below keeps the
            // block at least one pixel wide.
            const int fx0 = sx + static_cast<int>(dx / scale), fy0 = sy + static_cast<int>(dy / scale);
            const int fx1 = std::max(fx0 + 1, sx + static_cast<int>((dx + 1) / scale));
            const int fy1 = std::max(fy0 + 1, sy + static_cast<int>((dy + 1) / scale));
            double sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int fy = fy0; fy < std::min(fy1, sy + sh); ++fy) {
                for (int fx = fx0; fx < std::min(fx1, sx + sw); ++fx) {
                    const uint8_t* p = source.at(fx, fy);
                    const double a = p[3] / 255.0;
                    // Colours are weighted by alpha, so the hidden colour of transparent pixels
                    // does not bleed into the edges.
                    for (int c = 0; c < 3; ++c) sum[c] += p[c] * a;
                    sum[3] += p[3];
                    ++n;
                }
            }
            // The block can be empty when rounding carries it past the rectangle's edge; skipping
            // it also avoids dividing by 0.
            if (n == 0 || x + dx >= page.width || y + dy >= page.height) continue;
            uint8_t px[4];
            // Undoes the weighting. An opaque pixel of 200 beside a transparent one gives sum 200,
            // n 2 and alpha 127.5, and 200 / 2 * 255 / 127.5 is 200 again.
            const double alpha = sum[3] / n;
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<uint8_t>(alpha > 0 ? std::lround(sum[c] / n * 255.0 / alpha) : 0);
            px[3] = static_cast<uint8_t>(std::lround(alpha));
            blendPixel(page.at(x + dx, y + dy), px);
        }
    }
}

struct Item {
    std::string label;
    // Not owned: the image must stay alive and in place until emit has returned. The rectangle
    // below is in that image's pixels.
    const assets::Image* image;
    int x, y, w, h;
};

struct Pages {
    std::string title;
    fs::path outDir;
    std::string stem;
    const Font* font;
    int written = 0;

    // Places all cells first and draws afterwards, because a page's height and the total in its
    // heading are known only once the layout is done. An empty list still gives one page, bearing
    // just the heading.
    void emit(const std::vector<Item>& items) {
        // Flow the cells into rows, starting a new page when one fills up.
        std::vector<std::vector<std::pair<Item, std::pair<int, int>>>> pages(1);
        // Cells start at 60 to leave room for the heading, whose baseline is at 40.
        int x = kGap, y = 60, rowHeight = 0, pageHeight = 0;
        std::vector<int> heights;
        for (const Item& item : items) {
            // A 1400x700 frame gets scale 0.5 and a cell 700 wide and 350 + 28 = 378 high. The
            // minimum width of 150 leaves small frames room for a label.
            const double scale = std::min(1.0, static_cast<double>(kMaxCell) / std::max(item.w, item.h));
            const int cw = std::max(static_cast<int>(item.w * scale), 150);
            const int ch = static_cast<int>(item.h * scale) + kLabel + 6;
            // Two cells of 700 fill a row: x goes from 18 to 736 to 1454, where even the narrowest
            // cell would end at 1622, past the page width.
            if (x + cw + kGap > kPageWidth) {
                x = kGap;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            // Comes after the row break, so it tests the row the cell would really join; a tall
            // cell can also move to a new page from the middle of a row. The test for an empty
            // page avoids leaving blank pages behind.
            if (y + ch + kGap > kPageMaxHeight && !pages.back().empty()) {
                heights.push_back(pageHeight);
                pages.emplace_back();
                x = kGap;
                y = 60;
                rowHeight = 0;
            }
            pages.back().push_back({item, {x, y}});
            x += cw + kGap;
            rowHeight = std::max(rowHeight, ch);
            pageHeight = y + rowHeight + kGap;
        }
        // Closes the last page, so heights has exactly one entry per page.
        heights.push_back(pageHeight);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            assets::Image page(kPageWidth, std::max(heights[p], 120));
            // The ground must be filled before drawing, as blendPixel mixes with what is already
            // there.
            for (std::size_t i = 0; i < page.pixels.size(); i += 4) {
                page.pixels[i] = 34, page.pixels[i + 1] = 30, page.pixels[i + 2] = 44,
                page.pixels[i + 3] = 255;
            }
            const uint8_t white[3] = {240, 236, 250}, grey[3] = {200, 196, 214};
            char heading[256];
            std::snprintf(heading, sizeof heading, "%s  (page %zu of %zu)", title.c_str(), p + 1,
                          pages.size());
            drawText(page, *font, kGap, 40, heading, 30, white, kPageWidth);
            for (const auto& [item, at] : pages[p]) {
                // Must stay the same formula as in the layout above, or pictures would outgrow
                // their cells.
                const double scale = std::min(1.0, static_cast<double>(kMaxCell) / std::max(item.w, item.h));
                const int dw = static_cast<int>(item.w * scale), dh = static_cast<int>(item.h * scale);
                checker(page, at.first, at.second, dw, dh);
                blit(page, *item.image, item.x, item.y, item.w, item.h, at.first, at.second, scale);
                char size[64];
                std::snprintf(size, sizeof size, " %dx%d", item.w, item.h);
                // The label may run into the gap but stops 4 pixels before the next cell. For a
                // picture 100 wide that allows 164; if the name takes 90, the size gets the
                // remaining 74.
                const int used = drawText(page, *font, at.first, at.second + dh + kLabel - 4, item.label, 18,
                                          white, std::max(dw, 150) + kGap - 4);
                drawText(page, *font, at.first + used, at.second + dh + kLabel - 4, size, 14, grey,
                         std::max(dw, 150) + kGap - 4 - used);
            }
            char name[512];
            std::snprintf(name, sizeof name, "%s-%02zu.png", stem.c_str(), p + 1);
            engine::Status saved = assets::savePng(page, (outDir / name).string());
            if (!saved) std::fprintf(stderr, "vantorelle-contact-sheets: %s\n", saved.error().c_str());
            ++written;
        }
    }
};

bool readVariantFile(const fs::path& path, engine::Variant& root) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    engine::Result<engine::Variant> parsed = engine::parsePropertyList(text.str());
    if (!parsed) {
        std::fprintf(stderr, "vantorelle-contact-sheets: %s: %s\n", path.string().c_str(),
                     parsed.error().c_str());
        return false;
    }
    root = parsed.value();
    // A file that parses but whose root is not a map also counts as unreadable, so the caller can
    // use asMap at once.
    return root.getType() == engine::Variant::Type::Map;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bucket = "hd";
    fs::path resources = VANTORELLE_RESOURCES_DIR;
    fs::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option without its value fails this test and, beginning with a dash, ends in the
        // usage message, as does a second output directory.
        if (arg == "--bucket" && i + 1 < argc) {
            bucket = argv[++i];
        } else if (arg == "--resources" && i + 1 < argc) {
            resources = argv[++i];
        } else if (out.empty() && !arg.empty() && arg[0] != '-') {
            out = arg;
        } else {
            std::fprintf(stderr,
                         "usage: vantorelle-contact-sheets OUTDIR [--bucket sd|hd|hdr] [--resources DIR]\n");
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr,
                     "usage: vantorelle-contact-sheets OUTDIR [--bucket sd|hd|hdr] [--resources DIR]\n");
        return 2;
    }
    const fs::path textures = resources / "Graphics/data/textures" / bucket;
    // The bucket's name is not checked earlier, so an unknown one is caught here.
    if (!fs::is_directory(textures)) {
        std::fprintf(stderr, "vantorelle-contact-sheets: %s: no such bucket directory\n",
                     textures.string().c_str());
        return 1;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    const Font font = loadFont(VANTORELLE_LABEL_FONT);
    if (!font.ok) std::fprintf(stderr, "vantorelle-contact-sheets: no label font, pages are unlabelled\n");

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(textures)) files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the pages come out alike on each run.
    std::sort(files.begin(), files.end());
    std::map<std::string, bool> sheetTextures;
    int failures = 0, pages = 0;
    for (const fs::path& file : files) {
        if (file.extension() != ".plist") continue;
        engine::Variant root;
        if (!readVariantFile(file, root)) {
            ++failures;
            continue;
        }
        const engine::VariantMap& map = root.asMap();
        const std::string textureName = engine::valueForKey(map, "texture").asString();
        // Noted before the texture is loaded, so one that cannot be decoded is not tried again
        // among the single pictures below.
        sheetTextures[textureName] = true;
        engine::Result<assets::Image> texture = assets::loadImage((textures / textureName).string());
        if (!texture) {
            std::fprintf(stderr, "vantorelle-contact-sheets: %s\n", texture.error().c_str());
            ++failures;
            continue;
        }
        std::vector<Item> items;
        for (const auto& [name, frame] : engine::valueForKey(map, "frames").asMap()) {
            const engine::VariantMap& f = frame.asMap();
            Item item{name,
                      &texture.value(),
                      engine::valueForKey(f, "x").asInt(),
                      engine::valueForKey(f, "y").asInt(),
                      engine::valueForKey(f, "w").asInt(),
                      engine::valueForKey(f, "h").asInt()};
            // blit reads the source without checking these bounds, and the scale divides by the
            // larger side, so a bad frame is dropped here while the others are still drawn.
            if (item.x < 0 || item.y < 0 || item.w <= 0 || item.h <= 0 ||
                item.x + item.w > texture.value().width || item.y + item.h > texture.value().height) {
                std::fprintf(stderr, "vantorelle-contact-sheets: %s: frame %s lies outside its texture\n",
                             file.string().c_str(), name.c_str());
                ++failures;
                continue;
            }
            items.push_back(item);
        }
        Pages sheetPages{
            file.stem().string() + " (" + bucket + ", " + std::to_string(items.size()) + " frames)", out,
            bucket + "-" + file.stem().string(), &font};
        // Must run within this round of the loop, as the items point at its local texture.
        sheetPages.emit(items);
        pages += sheetPages.written;
    }
    // Pictures that are files of their own.
    std::vector<assets::Image> pictures;
    std::vector<std::string> names;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        if ((file.extension() == ".png" || file.extension() == ".jpg") && !sheetTextures.count(name)) {
            engine::Result<assets::Image> image = assets::loadImage(file.string());
            if (!image) {
                std::fprintf(stderr, "vantorelle-contact-sheets: %s\n", image.error().c_str());
                ++failures;
                continue;
            }
            pictures.push_back(std::move(image).value());
            names.push_back(name);
        }
    }
    std::vector<Item> items;
    // Pointers are taken only now that the vector is complete; while it was growing, its elements
    // could still move.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        items.push_back(Item{names[i], &pictures[i], 0, 0, pictures[i].width, pictures[i].height});
    }
    if (!items.empty()) {
        Pages picturePages{"Pictures (" + bucket + ")", out, bucket + "-zz-pictures", &font};
        picturePages.emit(items);
        pages += picturePages.written;
    }
    std::printf("%d pages in %s\n", pages, out.string().c_str());
    // Skipped sheets, frames or pictures do not stop the run, but they make it exit with 1.
    return failures == 0 ? 0 : 1;
}
