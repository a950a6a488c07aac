#pragma once

// One self-contained HTML page of a machine's figures: pay table, distribution of pays, the
// return's convergence in a Monte Carlo run against the exact value, free spins and side credits.
// Charts are inline SVG; the page loads nothing and runs no script.

#include <cstdint>
#include <string>
#include <vector>

#include "Economy.h"
#include "ExactAnalysis.h"
#include "MachineModel.h"
#include "MonteCarlo.h"

namespace analysis {

/// Paid-spin counts for a convergence chart: ten a decade from 1000 up to spins, and spins itself.
std::vector<uint64_t> convergenceCheckpoints(uint64_t spins);

/// The page; run is a Monte Carlo run whose trace holds convergenceCheckpoints.
std::string htmlReport(const MachineModel& model, const ExactFigures& figures, const EconomyFigures& economy,
                       const RunResult& run);

/// Text made safe inside HTML elements and attributes.
std::string escapeHtml(const std::string& text);

}  // namespace analysis
