#pragma once

// A random source whose next draws a test can script, so a spin, a pick or a wheel stops where the
// test says, and a guard that installs one for the length of a test.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/Random.h"
#include "engine/scene/Services.h"

namespace testsupport {

/// Hands out queued numbers of each kind first, then those of a seeded source; counts the draws.
class ScriptedRandom : public engine::RandomSource {
public:
    explicit ScriptedRandom(uint64_t seed) : fallback_(seed) {}
    uint32_t arc4random() override;
    long lrand48() override;
    double randomReal(double min, double max) override;

    void queueArc4random(uint32_t value) { arc4_.push_back(value); }
    void queueLrand48(long value) { lrand_.push_back(value); }
    void queueReal(double value) { real_.push_back(value); }
    /// Numbers queued and not yet drawn.
    std::size_t pending() const { return arc4_.size() + lrand_.size() + real_.size(); }
    void clear();

    int arc4randomCalls = 0;
    int lrand48Calls = 0;
    /// Draws of arc4random and randomReal.
    int otherCalls = 0;

private:
    engine::SeededRandomSource fallback_;
    std::deque<uint32_t> arc4_;
    std::deque<long> lrand_;
    std::deque<double> real_;
};

/// Installs scripted sources; puts back the source it found first when destroyed.
template <typename Source = ScriptedRandom>
class ScriptedRandomGuard {
public:
    /// Installs nothing until `install`.
    ScriptedRandomGuard() = default;
    explicit ScriptedRandomGuard(uint64_t seed) { install(seed); }
    ~ScriptedRandomGuard() {
        while (!installed_.empty()) installed_.pop_back();
    }
    ScriptedRandomGuard(const ScriptedRandomGuard&) = delete;
    ScriptedRandomGuard& operator=(const ScriptedRandomGuard&) = delete;

    /// Installs a fresh source over the current one and returns it (kept until the guard goes).
    Source& install(uint64_t seed) {
        auto source = std::make_shared<Source>(seed);
        engine::Services services = engine::ScopedServices::installed();
        services.random = source;
        installed_.push_back(std::make_unique<engine::ScopedServices>(std::move(services)));
        current_ = source.get();
        return *source;
    }
    /// The source installed last, or null.
    Source* source() const { return current_; }

private:
    // One scope per install, ended newest first.
    std::vector<std::unique_ptr<engine::ScopedServices>> installed_;
    Source* current_ = nullptr;
};

}  // namespace testsupport
