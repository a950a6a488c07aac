/*
 * Turns draw commands into DrawRecords and answers questions about textures and fonts without a
 * graphics device. Records gather in current_ between beginFrame() and endFrame(), which publishes
 * them as lastFrame_; drawsOf() reads only that finished frame. Text is measured by fixed
 * proportions of the font size, so results do not depend on real glyphs.
 */
#include "engine/testing/RecordingRenderer.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/scene/ImageHeader.h"

namespace engine::testing {
namespace {

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Counts UTF-8 characters by skipping continuation bytes, whose top bits are 10: a two-byte
// character C3 A9 counts once, for C3.
std::size_t codePoints(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

// Gives the upright box around the four corners, so a turned quad gets a box larger than itself: a
// square turned by 45 degrees, one about 1.41 times as wide.
Rect DrawRecord::bounds() const {
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

void RecordingRenderer::setTextureSize(const std::string& name, int pixelWidth, int pixelHeight) {
    textures_[name] = TextureInfo{pixelWidth, pixelHeight};
}

// Takes the whole path or a tail of it that begins at a folder border: "a.png" matches "hd/a.png"
// but not "hd/ba.png". The strict size test guarantees that there is a character before the tail
// to compare with the slash.
bool RecordingRenderer::matches(const std::string& name, const std::string& file) const {
    if (name == file) return true;
    return file.size() > name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0 &&
           file[file.size() - name.size() - 1] == '/';
}

// A size set by the test wins over the file, which then need not exist. If several names match,
// the first in the order of textures_ decides.
std::optional<TextureInfo> RecordingRenderer::textureInfo(const std::string& file) {
    for (const auto& [name, info] : textures_) {
        if (matches(name, file)) return info;
    }
    return readImageFileSize(file);
}

// A refused name wins even when the file exists. Otherwise the font only has to be a regular file;
// its content is not looked at here.
bool RecordingRenderer::canUseFont(const std::string& fontFile, float fontSize) {
    for (const std::string& name : refusedFonts_) {
        if (matches(name, fontFile)) return false;
    }
    return fontSize > 0.0f && isRegularFile(fontFile);
}

// The width grows with characters, not bytes, and a line break inside the text counts as one more.
float RecordingRenderer::measureText(const std::string&, float fontSize, const std::string& text) {
    return kGlyphWidth * fontSize * static_cast<float>(codePoints(text));
}

float RecordingRenderer::lineHeight(const std::string&, float fontSize) {
    return kLineHeight * fontSize;
}

void RecordingRenderer::beginFrame(const FrameInfo&) {
    current_.clear();
}

void RecordingRenderer::drawQuad(const QuadCommand& quad) {
    DrawRecord record;
    record.type = DrawRecord::Type::Quad;
    record.node = quad.node;
    record.kind = quad.kind;
    record.texture = quad.textureFile;
    record.frameName = quad.frameName;
    std::copy(std::begin(quad.corners), std::end(quad.corners), record.corners);
    std::copy(std::begin(quad.texCoords), std::end(quad.texCoords), record.texCoords);
    record.color = quad.color;
    record.opacity = quad.opacity;
    current_.push_back(std::move(record));
}

void RecordingRenderer::drawSolidQuad(const SolidQuadCommand& quad) {
    DrawRecord record;
    record.type = DrawRecord::Type::Solid;
    record.node = quad.node;
    record.kind = quad.kind;
    std::copy(std::begin(quad.corners), std::end(quad.corners), record.corners);
    record.color = quad.color;
    record.opacity = quad.opacity;
    current_.push_back(std::move(record));
}

// The whole block becomes one record: its lines are joined with line breaks, and the font file
// goes into the texture field.
void RecordingRenderer::drawText(const TextCommand& text) {
    DrawRecord record;
    record.type = DrawRecord::Type::Text;
    record.node = text.node;
    record.kind = text.kind;
    record.texture = text.fontFile;
    Rect block;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        if (i > 0) record.text += "\n";
        record.text += text.lines[i].text;
        const Rect& r = text.lines[i].rect;
        if (i == 0) {
            // The first rect is taken as it is, so that the default value of block does not enter
            // the union.
            block = r;
        } else {
            const float x0 = std::min(block.getMinX(), r.getMinX()),
                        y0 = std::min(block.getMinY(), r.getMinY());
            const float x1 = std::max(block.getMaxX(), r.getMaxX()),
                        y1 = std::max(block.getMaxY(), r.getMaxY());
            // Rects are kept as origin and size, so the union is converted back: (0, 0, 40, 10)
            // with (10, 10, 50, 10) spans x 0 to 60 and y 0 to 20, giving (0, 0, 60, 20).
            block = Rect(x0, y0, x1 - x0, y1 - y0);
        }
    }
    // Each corner is transformed by itself, going round the block, so a turned label keeps its
    // shape instead of becoming an upright box.
    record.corners[0] = text.nodeToWorld.apply(Vec2(block.getMinX(), block.getMinY()));
    record.corners[1] = text.nodeToWorld.apply(Vec2(block.getMaxX(), block.getMinY()));
    record.corners[2] = text.nodeToWorld.apply(Vec2(block.getMaxX(), block.getMaxY()));
    record.corners[3] = text.nodeToWorld.apply(Vec2(block.getMinX(), block.getMaxY()));
    record.color = text.color;
    record.opacity = text.opacity;
    current_.push_back(std::move(record));
}

void RecordingRenderer::endFrame() {
    // After the swap current_ holds the previous frame, which the next line drops while lastFrame_
    // keeps the new one.
    lastFrame_.swap(current_);
    current_.clear();
    ++frameCount_;
}

// Returns copies, so the result stays valid when later frames replace lastFrame_. The node serves
// only as an identity to compare.
std::vector<DrawRecord> RecordingRenderer::drawsOf(const Node* node) const {
    std::vector<DrawRecord> found;
    for (const DrawRecord& record : lastFrame_) {
        if (record.node == node) found.push_back(record);
    }
    return found;
}

}  // namespace engine::testing
