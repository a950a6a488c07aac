#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SlotsDataManager.h"
#include "support/TestSupport.h"

/// Three reels of [2, 4, 12] (strips [1, 2, 3, 4, 5, 12]), plain symbols, one paying line per kind.
testsupport::MachineBuilder basicMachine(int winChance = 30);

/// A test with its own folder first on the search paths and its own settings store. The shared
/// profile and rules singletons were created once by the environment, from a standard levels
/// file (points 0, 1000, 2000; unlocks at 5, 10, 15, 20) and a basic "Delux" machine.
class RulesTest : public ::testing::Test {
protected:
    /// Lets the auto-released objects go, as the frame loop does once per frame.
    void TearDown() override;
    /// Writes the machine under the prefix and loads it into the shared rules (asserting success);
    /// also clears a leftover special-free-spins flag.
    void loadShared(const testsupport::MachineBuilder& machine, const std::string& prefix = "Fixture");
    /// Writes the machine and loads it into a fresh manager (asserting success).
    engine::RefPtr<SlotsDataManager> loadFresh(const testsupport::MachineBuilder& machine,
                                               const std::string& prefix = "Fixture");
    /// Sets the stored spin count so the shared profile's level is the one given (standard levels file).
    void setSharedLevel(int level);

    testsupport::TempDir dir_;
    testsupport::SearchPathGuard paths_{dir_.path()};
    testsupport::StoreIsolation store_;
};
