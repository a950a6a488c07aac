#pragma once

// The gift box over a plain screen, driven headless from the built resources: a fresh settings
// store, the medium bucket's search paths, a random source whose draws a test can script, a
// delegate that records what it is told, and a way to put the player on a level.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GiftBox/GiftBoxUI.h"
#include "engine/testing/TestDriver.h"
#include "support/BonusDelegates.h"
#include "support/CountingScreen.h"
#include "support/GameFixtures.h"
#include "support/ScriptedRandom.h"
#include "support/TestSupport.h"

namespace giftboxtest {

/// Scripted gift amounts: the gift box draws from arc4random.
class GiftRandom : public testsupport::ScriptedRandom {
public:
    using ScriptedRandom::ScriptedRandom;
    void queue(uint32_t value) { queueArc4random(value); }
};

using testsupport::RecordingGiftDelegate;

class GiftBoxTest : public ::testing::Test {
protected:
    GiftBoxTest();

    /// Puts the player on a level by the spin count (100 points a spin) of the levels file.
    static void setLevel(int level);
    /// Builds the gift box from its layout, sets the delegate and lays it over the plain screen.
    GiftBoxUI* open(GiftBoxDelegate* delegate);
    /// Presses the gift button as a finger would; false when the button cannot be found.
    bool pressGiftButton();
    /// Opens a gift box at the level with the next draw scripted, presses, and returns the amount
    /// reported (−1 when none was).
    int awardAt(int level, uint32_t draw);

    engine::Node* member(const char* name) const { return driver_.findByMember(name); }
    bool visible(const char* name) const;
    /// The world rectangle a member's content covers.
    engine::Rect worldBox(const char* name) const;

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    engine::testing::TestDriver driver_;
    testsupport::ScriptedRandomGuard<GiftRandom> scripted_{61};
    GiftRandom* random_ = scripted_.source();
    RecordingGiftDelegate delegate_;
    /// The screen beneath, counting the touches and key releases that reach it.
    engine::RefPtr<engine::Layer> screen_;
    int screenTouches_ = 0;
    int screenKeys_ = 0;
    GiftBoxUI* gift_ = nullptr;
};

}  // namespace giftboxtest
