#pragma once

// The random box pick laid over a plain screen the way the slot screen lays it, from the built
// resources: a scripted lrand48 (the rest seeded), a fake delegate that records the totals, and a
// screen beneath that counts the touches and keys it hears.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "RandomBoxGame/RandomBoxUI.h"
#include "engine/base/Random.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"
#include "engine/testing/TestDriver.h"
#include "support/BonusDelegates.h"
#include "support/CountingScreen.h"
#include "support/GameFixtures.h"
#include "support/ScriptedRandom.h"
#include "support/TestSupport.h"

namespace randomboxtest {

using ScriptedRandomSource = testsupport::ScriptedRandom;

using RecordingDelegate = testsupport::RecordingBoxDelegate;

class RandomBoxTest : public ::testing::Test {
protected:
    RandomBoxTest();

    /// Installs a scripted lrand48 (after the script: a seeded source); returns it (owned by the engine).
    ScriptedRandomSource& script(std::deque<long> draws, uint64_t seed = 99);
    /// Builds the screen, gives it the delegate (or none) and lays it over the plain screen; one frame runs.
    RandomBoxUI* open(bool withDelegate = true);
    /// The box item of index 0 to 3 (tag 31 + index), or null.
    engine::MenuItemImage* box(int index) const;
    /// Name of the frame the item shows (normal or selected image), "?" when none of the known ones.
    static std::string shownFrame(const engine::MenuItemImage* item, bool selected = false);
    /// Taps a box through the touch dispatcher.
    void tapBox(int index);
    /// Files of the effects played so far.
    std::vector<std::string> effects() { return driver_.audio().effectFiles(); }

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

}  // namespace randomboxtest
