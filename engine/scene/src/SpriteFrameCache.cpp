/*
 * Loads sprite sheets: an index file names one texture and the pixel rectangles cut from it, and
 * each rectangle becomes a SpriteFrame that can be looked up by name. A load runs in stages: read
 * the index, check every entry, find the texture and its size, check that the frames fit, and only
 * then register them, so a load that fails leaves the cache as it was. Two maps are kept in step:
 * frames by name, and for each loaded index the names it brought in. The second map tells whether
 * a file is already loaded and what to drop when it is removed.
 */
#include "engine/scene/SpriteFrameCache.h"

#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/ImageHeader.h"

namespace engine {
namespace {

// One checked index entry, still in texture pixels. Entries wait in this form until the texture
// size is known and the whole sheet has passed.
struct ParsedFrame {
    std::string name;
    Rect pixels;
    bool rotated = false;
    Vec2 offsetPixels;
    Size sourcePixels;
};

std::string directoryOf(const std::string& path) {
    // The slash stays on the result so a file name can be appended directly: "ui/menu/a.plist"
    // gives "ui/menu/", and a path without a slash gives an empty string.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads an optional number; false when present but not a number.
bool optionalNumber(const VariantMap& map, const char* key, double fallback, double& out) {
    const Variant& value = valueForKey(map, key);
    if (value.isNull()) {
        out = fallback;
        return true;
    }
    // On this path out keeps the value the caller gave it.
    if (!value.isNumber()) return false;
    out = value.asDouble();
    return true;
}

}  // namespace

SpriteFrameCache& SpriteFrameCache::getInstance() {
    // Allocated once and never deleted, so the cache can still be used by objects destroyed while
    // the program exits.
    static SpriteFrameCache* cache = new SpriteFrameCache();
    return *cache;
}

Status SpriteFrameCache::addSpriteFramesWithFile(const std::string& indexFile) {
    // Loading the same index again succeeds without reading it. The test is on the exact string,
    // so two spellings of one path count as two files.
    if (isSpriteFramesWithFileLoaded(indexFile)) return Status::success();
    // Logs the message with the index file in front and returns it as the failure, so each check
    // below can report and leave in one statement.
    auto fail = [&](const std::string& what) {
        std::string message = indexFile + ": " + what;
        log("%s", message.c_str());
        return Status::failure(message);
    };

    FileUtils& files = FileUtils::getInstance();
    Result<VariantMap> read = files.readValueMap(indexFile);
    if (!read) return Status::failure(read.error());  // already logged by the reader
    const VariantMap& root = read.value();

    const Variant& texture = valueForKey(root, "texture");
    if (texture.getType() != Variant::Type::String || texture.asString().empty()) {
        return fail("\"texture\" must be a non-empty string");
    }
    const Variant& frames = valueForKey(root, "frames");
    if (frames.getType() != Variant::Type::Map) return fail("\"frames\" must be a dictionary");

    // Nothing goes into the cache while entries are being read; a bad entry late in the file must
    // not leave the earlier ones registered.
    std::vector<ParsedFrame> parsed;
    for (const auto& [name, entry] : frames.asMap()) {
        if (name.empty()) return fail("a frame has an empty name");
        if (entry.getType() != Variant::Type::Map) return fail("frame \"" + name + "\" is not a dictionary");
        const VariantMap& f = entry.asMap();
        double number[4];
        const char* keys[4] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i) {
            const Variant& v = valueForKey(f, keys[i]);
            if (!v.isNumber()) return fail("frame \"" + name + "\" needs a number \"" + keys[i] + "\"");
            number[i] = v.asDouble();
        }
        if (number[0] < 0 || number[1] < 0) return fail("frame \"" + name + "\" has a negative position");
        if (number[2] <= 0 || number[3] <= 0) return fail("frame \"" + name + "\" has an empty size");
        ParsedFrame frame;
        frame.name = name;
        frame.pixels = Rect(static_cast<float>(number[0]), static_cast<float>(number[1]),
                            static_cast<float>(number[2]), static_cast<float>(number[3]));
        const Variant& rotated = valueForKey(f, "rotated");
        if (!rotated.isNull() && rotated.getType() != Variant::Type::Bool) {
            return fail("frame \"" + name + "\": \"rotated\" must be a boolean");
        }
        frame.rotated = rotated.asBool();
        double ox = 0, oy = 0, sw = 0, sh = 0;
        if (!optionalNumber(f, "offsetX", 0.0, ox) || !optionalNumber(f, "offsetY", 0.0, oy)) {
            return fail("frame \"" + name + "\": offsets must be numbers");
        }
        // A missing source size falls back to the frame's own width or height, meaning that
        // nothing was trimmed, and then passes the check below. With w = 30, a sourceW of 40 is
        // accepted and 20 is refused.
        if (!optionalNumber(f, "sourceW", number[2], sw) || !optionalNumber(f, "sourceH", number[3], sh)) {
            return fail("frame \"" + name + "\": source sizes must be numbers");
        }
        if (sw < number[2] || sh < number[3])
            return fail("frame \"" + name + "\" is larger than its source size");
        frame.offsetPixels = Vec2(static_cast<float>(ox), static_cast<float>(oy));
        frame.sourcePixels = Size(static_cast<float>(sw), static_cast<float>(sh));
        parsed.push_back(std::move(frame));
    }

    // The picture sits next to its index; the search paths are the fallback.
    const std::string textureName = texture.asString();
    std::string texturePath;
    const std::string indexPath = files.fullPathForFilename(indexFile);
    // An absolute texture name is not joined to the index's directory. Calling front() relies on
    // the earlier check that the name is not empty.
    if (!indexPath.empty() && textureName.front() != '/') {
        const std::string sibling = directoryOf(indexPath) + textureName;
        if (files.isFileExist(sibling)) texturePath = sibling;
    }
    if (texturePath.empty()) texturePath = files.fullPathForFilename(textureName);
    std::optional<TextureInfo> size;
    if (RenderBackend* backend = Director::getInstance().getRenderBackend()) {
        // A name that was not found on disk is still offered to the backend, which may know it by
        // that name. Without a backend only a file that was found can be measured.
        size = backend->textureInfo(texturePath.empty() ? textureName : texturePath);
    } else if (!texturePath.empty()) {
        size = readImageFileSize(texturePath);
    }
    if (!size) return fail("texture \"" + textureName + "\" not found or unreadable");
    // The backend knew the texture by its bare name, so the frames carry that name as their path.
    if (texturePath.empty()) texturePath = textureName;

    for (const ParsedFrame& frame : parsed) {
        // A rotated frame lies on its side in the texture, so width and height swap for the bounds
        // check. A 30 x 50 frame at x = 100 then covers 50 pixels across and needs a texture at
        // least 150 wide.
        const float w = frame.rotated ? frame.pixels.size.height : frame.pixels.size.width;
        const float h = frame.rotated ? frame.pixels.size.width : frame.pixels.size.height;
        if (frame.pixels.origin.x + w > static_cast<float>(size->pixelWidth) ||
            frame.pixels.origin.y + h > static_cast<float>(size->pixelHeight)) {
            return fail("frame \"" + frame.name + "\" lies outside the " + std::to_string(size->pixelWidth) +
                        " x " + std::to_string(size->pixelHeight) + " texture");
        }
    }

    // Frames are stored in points: with a content scale factor of 2, a frame 64 pixels wide
    // becomes 32 points. The factor is read once per load, and an index that is already loaded is
    // not converted again.
    const float scale = Director::getInstance().getContentScaleFactor();
    // Creating this entry is what marks the index as loaded, so it must come after the last check
    // that can fail. An index with no frames gets an entry too and counts as loaded.
    auto& names = framesByFile_[indexFile];
    for (const ParsedFrame& frame : parsed) {
        const Rect points(frame.pixels.origin.x / scale, frame.pixels.origin.y / scale,
                          frame.pixels.size.width / scale, frame.pixels.size.height / scale);
        SpriteFrame* spriteFrame = SpriteFrame::create(
            texturePath, points, frame.rotated, frame.offsetPixels / scale, frame.sourcePixels / scale);
        addSpriteFrame(spriteFrame, frame.name);
        names.insert(frame.name);
    }
    return Status::success();
}

// A failed load leaves no entry here, so it can be tried again.
bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& indexFile) const {
    return framesByFile_.count(indexFile) != 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    // A null frame or an empty name is ignored silently.
    if (!frame || name.empty()) return;
    frame->setName(name);
    // An existing frame of the same name is replaced. Frames added directly through this method
    // are not recorded under any index file.
    frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    // The pointer is borrowed from the cache's own holder; a caller that keeps it past a removal
    // needs its own reference.
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& indexFile) {
    auto it = framesByFile_.find(indexFile);
    if (it == framesByFile_.end()) return;
    // The names live inside the entry, so they are walked before the entry itself is erased.
    for (const std::string& name : it->second) frames_.erase(name);
    framesByFile_.erase(it);
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
    framesByFile_.clear();
}

}  // namespace engine
