#pragma once

// The match-three card flip over a plain screen, driven headless from the built resources: a fresh
// settings store, the medium bucket's search paths, scripted tile pictures, a delegate that records
// the reports, and taps that can land several in one frame, as quick fingers do.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Match3Game/Match3UI.h"
#include "engine/core/Random.h"
#include "engine/testing/TestDriver.h"
#include "support/TestSupport.h"

namespace match3test {

/// Hands out queued arc4random numbers first, then those of a seeded source.
class ScriptedRandom : public engine::RandomSource {
public:
    explicit ScriptedRandom(uint64_t seed) : fallback_(seed) {}
    uint32_t arc4random() override;
    long lrand48() override { return fallback_.lrand48(); }
    double randomReal(double min, double max) override { return fallback_.randomReal(min, max); }

    void queue(uint32_t value) { queued_.push_back(value); }
    /// Makes the next turned tile show the type (1–6).
    void queueType(int type) { queue(static_cast<uint32_t>(type - 1) + 6u * 1000u); }
    std::size_t pending() const { return queued_.size(); }
    /// arc4random numbers drawn so far.
    int draws() const { return draws_; }

private:
    engine::SeededRandomSource fallback_;
    std::deque<uint32_t> queued_;
    int draws_ = 0;
};

/// Records every report and the frame it came in.
class RecordingMatch3Delegate : public Match3UIDelegate {
public:
    explicit RecordingMatch3Delegate(const engine::testing::TestDriver& driver) : driver_(driver) {}
    void giveMatch3Reward(int multiplier) override {
        multipliers.push_back(multiplier);
        frames.push_back(driver_.framesRun());
    }

    std::vector<int> multipliers;
    std::vector<uint64_t> frames;

private:
    const engine::testing::TestDriver& driver_;
};

/// Sets the build's resource folder and the medium bucket's search paths; puts the old ones back.
class ResourcesGuard {
public:
    ResourcesGuard();
    ~ResourcesGuard();
    ResourcesGuard(const ResourcesGuard&) = delete;
    ResourcesGuard& operator=(const ResourcesGuard&) = delete;

private:
    std::string previousRoot_;
    std::vector<std::string> previousPaths_;
};

class Match3Test : public ::testing::Test {
protected:
    Match3Test();
    ~Match3Test() override;

    /// Builds the game from its layout, sets the delegate and lays it over the plain screen.
    Match3UI* open(Match3UIDelegate* delegate);
    /// Taps the centre of a tile (down and up, two frames).
    void tapTile(int index);
    /// Taps the tiles all within the next frame, one finger each, then runs that frame.
    void tapTilesInOneFrame(const std::vector<int>& indices);
    /// Runs frames until the game is over (at most `limit`); the frames run.
    int stepUntilGameOver(int limit = 600);
    /// Files of the effects played so far.
    std::vector<std::string> effects() { return driver_.audio().effectFiles(); }
    /// Tiles face up now.
    int faceUpCount() const;

    ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    engine::testing::TestDriver driver_;
    ScriptedRandom* random_ = nullptr;
    RecordingMatch3Delegate delegate_{driver_};
    /// The screen beneath, counting the touches and key releases that reach it.
    engine::RefPtr<engine::Layer> screen_;
    int screenTouches_ = 0;
    int screenKeys_ = 0;
    Match3UI* game_ = nullptr;
    /// Keeps the game inspectable after it has removed itself.
    engine::RefPtr<Match3UI> held_;

private:
    std::unique_ptr<engine::RandomSource> previousRandom_;
    int nextFinger_ = 0;
};

}  // namespace match3test
