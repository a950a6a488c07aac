#pragma once

// The slot screen driven headless from the built resources and layouts: a fresh settings store, a
// manual clock that follows the frames, the medium bucket's search paths with a private folder in
// front, and a random source whose draws a test can script, so a spin stops where the test says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/CustomSlotsUI.h"
#include "engine/testing/TestDriver.h"
#include "support/GameFixtures.h"
#include "support/ScriptedRandom.h"
#include "support/TestSupport.h"

namespace slotstest {

/// The five shipped machines: the slot prefix the lobby opens and the machine file's prefix.
struct Machine {
    const char* slotPrefix;
    const char* machinePrefix;
};
inline constexpr Machine kMachines[] = {{"DeluxSlots", "Delux"},
                                        {"SuperSpin", "SuperSpin"},
                                        {"FlerySpin", "Flery"},
                                        {"TenGrand", "TenGrand"},
                                        {"TripleHundred", "TripleHundred"}};

class SlotScreenTest : public ::testing::Test {
protected:
    SlotScreenTest();
    ~SlotScreenTest() override;

    /// Loads a shipped machine through the checks and opens its screen.
    CustomSlotsUI* openShipped(const std::string& slotPrefix, const std::string& machinePrefix);
    /// Holds a fixture machine under the "Delux" prefix (its pictures), unchecked, and opens its screen.
    CustomSlotsUI* openFixture(const testsupport::MachineBuilder& machine,
                               std::vector<int> bets = {10, 20, 50});
    /// Builds the screen of the slot prefix from its layout and runs it in a new scene.
    CustomSlotsUI* openScreen(const std::string& slotPrefix);

    /// Scripts the next outcome selection: the win decision, then the stop of each reel on the first
    /// position of its strip that holds the identifier (reels in `drawnReels` only).
    void scriptSpin(bool win, const std::vector<int>& identifiers,
                    const std::vector<int>& drawnReels = {0, 1, 2});
    /// Strip position of the first occurrence of an identifier on a reel of the rules.
    static int positionOf(int reel, int identifier);

    /// Runs frames until the screen is no longer busy and no free spin is due (at most `limit`).
    int runUntilIdle(int limit = 2000);
    /// Spins counted so far (100 points each), which set the player's level.
    static void setTotalSpins(double spins) { testsupport::setTotalSpins(spins); }
    void setCredits(double credits);
    /// Moves the wall clock; it goes on following the frames from there.
    void setClock(int64_t seconds);
    /// Files of the effects played since the last clear.
    std::vector<std::string> effects() { return driver_.audio().effectFiles(); }
    /// The texts of the "showToast" messages sent so far.
    std::vector<std::string> toasts() { return testsupport::toasts(driver_); }
    engine::Label* label(const char* member);

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    testsupport::ManualClockGuard clock_;
    engine::testing::TestDriver driver_;
    testsupport::TempDir folder_;
    testsupport::SearchPathGuard paths_{folder_.path()};
    testsupport::ScriptedRandomGuard<> scripted_{20240611};
    testsupport::ScriptedRandom* random_ = scripted_.source();
    testsupport::QuietMachineGuard machine_;
    CustomSlotsUI* screen_ = nullptr;
};

/// A fixture machine with 20-position strips (ten symbols a reel, 12 among them) of plain symbols
/// 2 to 20; extend it with the symbols and rewards a test needs.
testsupport::MachineBuilder twentyPositionMachine(int winChance = 50);

}  // namespace slotstest
