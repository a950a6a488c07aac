#pragma once

// The match-three card flip over a plain screen, driven headless from the built resources: a fresh
// settings store, the medium bucket's search paths, scripted tile pictures, a delegate that records
// the reports, and taps that can land several in one frame, as quick fingers do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Match3Game/Match3UI.h"
#include "engine/testing/TestDriver.h"
#include "support/BonusDelegates.h"
#include "support/CountingScreen.h"
#include "support/GameFixtures.h"
#include "support/ScriptedRandom.h"
#include "support/TestSupport.h"

namespace match3test {

/// Scripted tile pictures: the game draws them from arc4random.
class TileRandom : public testsupport::ScriptedRandom {
public:
    using ScriptedRandom::ScriptedRandom;
    void queue(uint32_t value) { queueArc4random(value); }
    /// Makes the next turned tile show the type (1–6).
    void queueType(int type) { queue(static_cast<uint32_t>(type - 1) + 6u * 1000u); }
    /// arc4random numbers drawn so far.
    int draws() const { return arc4randomCalls; }
};

using testsupport::RecordingMatch3Delegate;

class Match3Test : public ::testing::Test {
protected:
    Match3Test();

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

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    engine::testing::TestDriver driver_;
    testsupport::ScriptedRandomGuard<TileRandom> scripted_{33};
    TileRandom* random_ = scripted_.source();
    RecordingMatch3Delegate delegate_{driver_};
    /// The screen beneath, counting the touches and key releases that reach it.
    engine::RefPtr<engine::Layer> screen_;
    int screenTouches_ = 0;
    int screenKeys_ = 0;
    Match3UI* game_ = nullptr;
    /// Keeps the game inspectable after it has removed itself.
    engine::RefPtr<Match3UI> held_;

private:
    int nextFinger_ = 0;
};

}  // namespace match3test
