#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Random.h"
#include "engine/base/Variant.h"
#include "support/TestSupport.h"

namespace content {

/// The shipped data as committed, not a build copy.
inline const std::string kDataDir = VANTORELLE_SOURCE_DIR "/assets/data/";

/// The five machines in lobby order.
inline const std::vector<std::string> kMachines = {"Delux", "SuperSpin", "Flery", "TenGrand",
                                                   "TripleHundred"};

/// The raw content of a shipped file (empty after a test failure when it cannot be read).
engine::VariantMap readShipped(const std::string& name);

/// Makes the shipped data folder the only search path; restores the previous paths when destroyed.
class ShippedDataPaths {
public:
    ShippedDataPaths();
    ~ShippedDataPaths();
    ShippedDataPaths(const ShippedDataPaths&) = delete;
    ShippedDataPaths& operator=(const ShippedDataPaths&) = delete;

private:
    std::vector<std::string> previousPaths_;
    std::string previousRoot_;
};

/// Drains the auto-release pool when destroyed, as the frame loop would after loading a machine.
class FrameEnd {
public:
    FrameEnd() = default;
    ~FrameEnd();
    FrameEnd(const FrameEnd&) = delete;
    FrameEnd& operator=(const FrameEnd&) = delete;
};

/// Installs a seeded random source; restores the previous one when destroyed.
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed);
    ~SeededRandom();
    SeededRandom(const SeededRandom&) = delete;
    SeededRandom& operator=(const SeededRandom&) = delete;

private:
    testsupport::SeededRandomGuard seeded_;
};

}  // namespace content
