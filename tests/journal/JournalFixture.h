#pragma once

// The spin journal over a fresh settings store, alone or under the real slot screen driven
// headless from the built resources: a manual clock that follows the frames, a random source whose
// next draws a test can script so a spin stops where the test says, and a way to make the store
// refuse writes of chosen keys, as a full disk or a broken file would.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SpinJournal.h"
#include "UI/CustomSlotsUI.h"
#include "engine/testing/TestDriver.h"
#include "support/GameFixtures.h"
#include "support/ScriptedRandom.h"
#include "support/StoreFault.h"
#include "support/TestSupport.h"

namespace journaltest {

using testsupport::StoreFault;

/// Every key the journal writes for one movement of credits.
std::vector<std::string> journalKeys();
/// The meters as they stand, for comparing two of them.
std::string describe(const CreditMeters& meters);

/// The journal alone over a fresh store, with the shipped levels (level 2 pays 200 credits at 5
/// spins, level 3 unlocks a machine at 15).
class JournalTest : public ::testing::Test {
protected:
    JournalTest();
    ~JournalTest() override;

    SpinJournal& journal() { return *SpinJournal::getInstance(); }
    static double totalSpins();
    static void setTotalSpins(double spins) { testsupport::setTotalSpins(spins); }

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    testsupport::ManualClockGuard clock_;
};

/// The slot screen over a fixture machine, with the journal behind it.
class JournalScreenTest : public ::testing::Test {
protected:
    JournalScreenTest();
    ~JournalScreenTest() override;

    /// Holds a fixture machine under the first machine's prefix (its pictures) and opens its screen.
    CustomSlotsUI* openFixture(const testsupport::MachineBuilder& machine,
                               std::vector<int> bets = {10, 20, 50});
    /// Scripts the next outcome selection: the win decision, then the stop of each reel on the first
    /// position of its strip that holds the identifier.
    void scriptSpin(bool win, const std::vector<int>& identifiers);
    /// Runs frames until the spin under way has ended (reels stopped, nudged, win started).
    int finishSpin(int limit = 3000);
    /// Runs frames until the next spin has started by itself.
    int waitForSpin(int limit = 1000);
    /// Points the shared store at a new empty file, as a fresh installation.
    void freshStore();

    SpinJournal& journal() { return *SpinJournal::getInstance(); }
    static double totalSpins();
    static void setTotalSpins(double spins) { testsupport::setTotalSpins(spins); }
    static void setCredits(double credits);
    engine::Label* label(const char* member);

    testsupport::ResourcesGuard resources_;
    std::unique_ptr<testsupport::StoreIsolation> store_;
    testsupport::ManualClockGuard clock_;
    engine::testing::TestDriver driver_;
    testsupport::ScriptedRandomGuard<> scripted_{20240611};
    testsupport::ScriptedRandom* random_ = scripted_.source();
    testsupport::QuietMachineGuard machine_;
    CustomSlotsUI* screen_ = nullptr;
};

/// A fixture machine with 20-position strips (ten plain symbols 2 to 20 a reel, 12 among them).
/// 4_4_4 pays 5 a unit of bet; 14 on the line awards three free spins; reel 1 holds a 2 that drops
/// onto a blank under it (nudge -1), and 2_2_2 pays 8 a unit of bet.
testsupport::MachineBuilder journalMachine();

}  // namespace journaltest
