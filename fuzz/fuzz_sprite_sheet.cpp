// Sprite-sheet indexes through SpriteFrameCache. The harness writes a picture header under the
// texture name the index gives, so frame rectangles are checked against a real size.

#include <set>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/base/PropertyList.h"
#include "engine/base/Ref.h"
#include "engine/scene/SpriteFrameCache.h"

namespace {

constexpr char kIndex[] = "FuzzSheet.plist";

bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return name != "." && name != ".." && name != kIndex;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::quietLog();
    fuzzsupport::writeFile("Fuzz.png", fuzzsupport::pngHeader(1024, 512));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string texture;
    if (engine::Result<engine::Variant> read = engine::parsePropertyList(bytes); read) {
        texture = engine::valueForKey(read.value().asMap(), "texture").asString();
        // Every picture written holds the same header, so each name is written once.
        static std::set<std::string> written{"Fuzz.png"};
        if (plainName(texture) && written.insert(texture).second)
            fuzzsupport::writeFile(texture, fuzzsupport::pngHeader(1024, 512));
    }
    fuzzsupport::writeFile(kIndex, bytes);

    engine::SpriteFrameCache& cache = engine::SpriteFrameCache::getInstance();
    const std::size_t before = cache.size();
    engine::Status added = cache.addSpriteFramesWithFile(kIndex);
    // The frames were auto-released; the cache holds what it keeps.
    engine::AutoreleasePool::current().drain();
    if (!added) {
        if (added.error().find(kIndex) == std::string::npos)
            fuzzsupport::fault("a refusal that names no file", size);
        if (cache.size() != before) fuzzsupport::fault("a refused index changed the cache", size);
        return 0;
    }
    cache.removeSpriteFramesFromFile(kIndex);
    if (cache.size() != before) fuzzsupport::fault("the index's frames were not all removed", size);
    return 0;
}
