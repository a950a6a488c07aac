/*
 * Loads shipped plist files for the content tests and provides scope guards. A guard saves
 * engine-wide state on construction and puts it back on destruction.
 */
#include "ContentFixture.h"

#include <gtest/gtest.h>

#include "engine/base/Ref.h"

namespace content {

engine::VariantMap readShipped(const std::string& name) {
    auto file = engine::FileUtils::getInstance().readValueMap(kDataDir + name);
    EXPECT_TRUE(file.ok()) << file.error();
    // The failed expectation does not stop the caller, so an unreadable file continues as an empty
    // map.
    return file.ok() ? file.value() : engine::VariantMap{};
}

ShippedDataPaths::ShippedDataPaths() {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    previousPaths_ = files.getSearchPaths();
    previousRoot_ = files.getResourceRoot();
    // Both old values must be saved before this overwrites them.
    files.setResourceRoot(kDataDir);
    files.setSearchPaths({""});
}

ShippedDataPaths::~ShippedDataPaths() {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setResourceRoot(previousRoot_);
    files.setSearchPaths(previousPaths_);
}

FrameEnd::~FrameEnd() {
    engine::AutoreleasePool::current().drain();
}

SeededRandom::SeededRandom(uint64_t seed) : seeded_(seed) {}

SeededRandom::~SeededRandom() = default;

}  // namespace content
