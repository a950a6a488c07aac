#pragma once

// Fixtures of the machine-analysis tests: hand-made machines held without the loading checks,
// the shipped machines opened as the game opens them, and spin counts scaled for sanitizer builds.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MachineModel.h"
#include "MachineSource.h"
#include "SlotsDataManager.h"
#include "engine/base/Ref.h"
#include "support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define VANTORELLE_ANALYSIS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTORELLE_ANALYSIS_SANITIZED 1
#endif
#endif

namespace analysistest {

/// Sanitizer builds run code about ten times slower: statistical checks use fewer spins there (their
/// tolerances follow from the spin count, so they stay valid).
#ifdef VANTORELLE_ANALYSIS_SANITIZED
inline constexpr uint64_t kSpinScale = 10;
#else
inline constexpr uint64_t kSpinScale = 1;
#endif

/// The five shipped machines in lobby order.
inline const std::vector<std::string> kShippedMachines = {"Delux", "SuperSpin", "Flery", "TenGrand",
                                                          "TripleHundred"};

/// A machine held in a rules object of its own, without the loading checks.
struct HandMade {
    engine::RefPtr<SlotsDataManager> rules;
    engine::VariantMap file;
};

/// Holds the machine's tables in a fresh rules object.
HandMade holdMachine(const testsupport::MachineBuilder& machine, const std::string& prefix = "HandMade");

/// The model of a hand-made machine (asserting it builds).
analysis::MachineModel modelOf(const HandMade& machine, int bet = 1);

/// Opens a shipped machine from the committed data folder into the shared rules (asserting success).
analysis::OpenedMachine openShipped(const std::string& prefix);

/// The model of a shipped machine at a bet.
analysis::MachineModel shippedModel(const std::string& prefix, int bet = 25);

/// Drains the auto-release pool after each test, as the frame loop would.
class AnalysisTest : public ::testing::Test {
protected:
    void TearDown() override;
};

}  // namespace analysistest
