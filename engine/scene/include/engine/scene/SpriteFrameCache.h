#pragma once

// Sprite-sheet index files are property lists (XML or binary) written by our packer:
//
//   root dictionary
//     "texture": string   the sheet's picture, looked up next to the index first, then along the
//                         search paths
//     "frames":  dictionary of frame name → dictionary
//         "x", "y", "w", "h": numbers   the frame's rectangle in the texture, in pixels of the
//                                       bucket, from the top-left corner (w and h as displayed)
//         "rotated": bool (optional)     stored turned 90° clockwise (then it occupies h × w)
//         "offsetX", "offsetY": numbers (optional, pixels)  trimmed centre minus original centre
//         "sourceW", "sourceH": numbers (optional, pixels)  untrimmed size (default w and h)
//
// Pixels are divided by the content scale factor into points. A broken index (wrong types,
// missing keys, empty or negative sizes, a frame outside a texture of known size, a missing
// texture) is refused as a whole with one line naming the file; nothing is added.

#include <map>
#include <set>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Result.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

/// Process-wide table of sprite frames by name, filled from sprite-sheet index files.
class SpriteFrameCache {
public:
    static SpriteFrameCache& getInstance();

    /// Reads an index file (found through the search paths) and adds all its frames; a sheet
    /// already loaded is not read again. Refuses a broken index whole, logging why.
    Status addSpriteFramesWithFile(const std::string& indexFile);
    /// Whether the index file has been loaded.
    bool isSpriteFramesWithFileLoaded(const std::string& indexFile) const;
    /// Adds or replaces one frame under a name.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    /// The frame of that name, or null.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    /// Removes every frame that came from the index file.
    void removeSpriteFramesFromFile(const std::string& indexFile);
    /// Empties the cache.
    void removeSpriteFrames();
    /// Number of frames held.
    std::size_t size() const { return frames_.size(); }

private:
    SpriteFrameCache() = default;
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::map<std::string, std::set<std::string>> framesByFile_;
};

}  // namespace engine
