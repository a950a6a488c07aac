/*
 * Fits a fixed 480 by 854 design space to the frame and picks artwork to match. configureDisplay
 * drives the rest: it gets one bucket for the frame height and takes both the content scale and
 * the search paths from it, so the two agree. Without a view it works from a 480 by 854 frame.
 */
#include "DesktopDisplay.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"

const std::vector<TextureBucket>& textureBuckets() {
    static const std::vector<TextureBucket> buckets = {
        {engine::Size(240, 427), "Graphics/data/textures/sd", 0.5f},
        {engine::Size(480, 854), "Graphics/data/textures/hd", 1.0f},
        {engine::Size(960, 1708), "Graphics/data/textures/hdr", 2.0f},
    };
    return buckets;
}

const TextureBucket& chooseBucket(float frameHeight, float windowHeight) {
    const auto& buckets = textureBuckets();
    // The large set starts at 1708 - 150 = 1558 pixels and the middle one at 854 - 100 = 754, so
    // 1600 gives hdr, 800 gives hd and 700 gives sd.
    if (frameHeight >= buckets[2].size.height - 150 || windowHeight == 1704.0f) return buckets[2];
    if (frameHeight >= buckets[1].size.height - 100) return buckets[1];
    return buckets[0];
}

std::vector<std::string> searchPathsFor(const TextureBucket& bucket) {
    return {bucket.directory, kLayoutDirectory, "Graphics/data", "Graphics/data/fonts", "Graphics"};
}

const TextureBucket& configureDisplay(engine::Director& director) {
    engine::View* view = director.getView();
    const engine::Size frame = view ? view->getFrameSize() : engine::Size(480, 854);
    if (view) view->setDesignResolutionSize(480, 854, engine::ResolutionPolicy::EXACT_FIT);
    const TextureBucket& bucket = chooseBucket(frame.height, frame.height);
    director.setContentScaleFactor(bucket.contentScale);
    engine::FileUtils::getInstance().setSearchPaths(searchPathsFor(bucket));
    engine::log("Display: %gx%g pixels, textures from %s, scale factor %g", frame.width, frame.height,
                bucket.directory, bucket.contentScale);
    return bucket;
}
