#pragma once

// The prize wheel laid over a plain screen the way the slot screen lays it, from the built
// resources: a scripted lrand48 (the rest seeded), a fake delegate that records the prizes, and a
// screen beneath that counts the touches and keys it hears.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "WheelMiniGame/WheelMiniGameUI.h"
#include "engine/base/Random.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"
#include "engine/testing/TestDriver.h"
#include "support/BonusDelegates.h"
#include "support/CountingScreen.h"
#include "support/GameFixtures.h"
#include "support/ScriptedRandom.h"
#include "support/TestSupport.h"

namespace wheeltest {

using ScriptedRandomSource = testsupport::ScriptedRandom;

using RecordingDelegate = testsupport::RecordingWheelDelegate;

class WheelTest : public ::testing::Test {
protected:
    WheelTest();

    /// Installs a scripted lrand48 (after the script: a seeded source); returns it (owned by the engine).
    ScriptedRandomSource& script(std::deque<long> draws, uint64_t seed = 99);
    /// Builds the screen, gives it the delegate (or none) and lays it over the plain screen; one frame runs.
    WheelMiniGameUI* open(bool withDelegate = true);
    /// The wheel sprite of the shown screen (or of `root`).
    engine::Sprite* wheel(engine::Node* root = nullptr) const;
    /// The spin button of the shown screen.
    engine::Node* spinButton() const { return driver_.findByName("spinButton"); }
    /// Presses the spin button through the touch dispatcher.
    void tapSpin();
    /// Runs the clock on in steps of `step` seconds (large steps are fine for actions and timers).
    void runFor(double seconds, float step);

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    engine::testing::TestDriver driver_;
    engine::RefPtr<engine::Layer> screen_;
    RecordingDelegate delegate_;
    int screenTouches_ = 0;
    int screenKeys_ = 0;

private:
    testsupport::ScriptedRandomGuard<> scripted_;
};

}  // namespace wheeltest
