#pragma once

// The gift box over a plain screen, driven headless from the built resources: a fresh settings
// store, the medium bucket's search paths, a random source whose draws a test can script, a
// delegate that records what it is told, and a way to put the player on a level.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "GiftBox/GiftBoxUI.h"
#include "engine/core/Random.h"
#include "engine/testing/TestDriver.h"
#include "support/TestSupport.h"

namespace giftboxtest {

/// Hands out queued arc4random numbers first, then those of a seeded source.
class ScriptedRandom : public engine::RandomSource {
public:
    explicit ScriptedRandom(uint64_t seed) : fallback_(seed) {}
    uint32_t arc4random() override;
    long lrand48() override { return fallback_.lrand48(); }
    double randomReal(double min, double max) override { return fallback_.randomReal(min, max); }

    void queue(uint32_t value) { queued_.push_back(value); }
    std::size_t pending() const { return queued_.size(); }

private:
    engine::SeededRandomSource fallback_;
    std::deque<uint32_t> queued_;
};

/// Records every operation the gift box calls.
class RecordingGiftDelegate : public GiftBoxDelegate {
public:
    void updateLabels() override { ++otherCalls; }
    void syncCredits() override { ++otherCalls; }
    void updateSpinButton() override { ++otherCalls; }
    void giftboxReward(int amount) override { rewards.push_back(amount); }

    std::vector<int> rewards;
    int otherCalls = 0;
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

class GiftBoxTest : public ::testing::Test {
protected:
    GiftBoxTest();
    ~GiftBoxTest() override;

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

    ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    engine::testing::TestDriver driver_;
    ScriptedRandom* random_ = nullptr;
    RecordingGiftDelegate delegate_;
    /// The screen beneath, counting the touches and key releases that reach it.
    engine::RefPtr<engine::Layer> screen_;
    int screenTouches_ = 0;
    int screenKeys_ = 0;
    GiftBoxUI* gift_ = nullptr;

private:
    std::unique_ptr<engine::RandomSource> previousRandom_;
};

}  // namespace giftboxtest
