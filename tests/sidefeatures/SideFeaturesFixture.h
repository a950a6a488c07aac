#pragma once

// The slot screen with the real side-feature screens over it, driven headless from the built
// resources: a fresh settings store, a manual clock that follows the frames, a random source whose
// next draws a test can script, the plain machine, and helpers that play spins and find the
// screens laid over the slot screen.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UI/CustomSlotsUI.h"
#include "engine/testing/TestDriver.h"
#include "support/GameFixtures.h"
#include "support/ScriptedRandom.h"
#include "support/TestSupport.h"

namespace sidefeatures {

class SideFeaturesTest : public ::testing::Test {
protected:
    static constexpr int kBet = testsupport::PlainMachineGuard::kBet;

    SideFeaturesTest();
    ~SideFeaturesTest() override;

    /// Builds the slot screen of the first machine from its layout and runs it in a new scene, as
    /// the lobby does; the recorded sounds and bridge messages start empty.
    CustomSlotsUI* openSlotScreen();

    /// The overlay of a class lying on the slot screen at the popup level (the last one added).
    template <typename T>
    T* overlay() const {
        T* found = nullptr;
        if (!screen_) return nullptr;
        for (const engine::RefPtr<engine::Node>& child : screen_->getChildren()) {
            if (child->getLocalZOrder() != kPopupZOrder) continue;
            if (auto* typed = dynamic_cast<T*>(child.get())) found = typed;
        }
        return found;
    }
    /// Screens at the popup level on the slot screen.
    int overlayCount() const;

    /// Scripts the next spin as a loss on the blanks at the bottom of every strip.
    void scriptLoss() { testsupport::scriptLoss(*random_); }
    /// Taps the spin button and runs frames until the spin has been counted; false if it never is.
    bool playSpin(int limit = 3000) { return testsupport::playSpin(driver_, screen_, limit); }
    /// Runs frames until the test holds (checked before each frame); false after `limit` frames.
    bool runUntil(const std::function<bool()>& test, int limit = 3000) {
        return testsupport::runUntil(driver_, test, limit);
    }

    static double totalSpins();
    static void setTotalSpins(double spins) { testsupport::setTotalSpins(spins); }
    void setClock(int64_t seconds);
    int64_t now() const;
    /// The frame name shown as the spin button's normal image ("spin.png", "spin2x.png" or "other").
    std::string spinButtonImage() const;
    std::string winShown() const;
    /// Methods sent to the platform side since the last clear, in order.
    std::vector<std::string> sent() { return driver_.platform().methods(); }

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    testsupport::ManualClockGuard clock_;
    engine::testing::TestDriver driver_;
    testsupport::ScriptedRandomGuard<> scripted_{20240617};
    testsupport::ScriptedRandom* random_ = scripted_.source();
    testsupport::PlainMachineGuard machine_;
    CustomSlotsUI* screen_ = nullptr;
};

/// The screen of a class at the top of a scene (null when the scene shows another).
template <typename T>
T* shownScreen(engine::Scene* scene) {
    if (!scene) return nullptr;
    for (const engine::RefPtr<engine::Node>& child : scene->getChildren()) {
        if (auto* screen = dynamic_cast<T*>(child.get())) return screen;
    }
    return nullptr;
}

}  // namespace sidefeatures
