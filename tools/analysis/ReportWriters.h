#pragma once

// The analysis and run reports as text, JSON and CSV.

#include <string>

#include "Economy.h"
#include "ExactAnalysis.h"
#include "MachineModel.h"
#include "MonteCarlo.h"

namespace analysis {

/// The exact figures as a readable PAR sheet.
std::string analysisText(const MachineModel& model, const ExactFigures& figures,
                         const EconomyFigures& economy);
/// The exact figures as one JSON object (keys machine, rtp, rtp_base, rtp_free_spins, hit_frequency,
/// std_dev, volatility_index, lines and more).
std::string analysisJson(const MachineModel& model, const ExactFigures& figures,
                         const EconomyFigures& economy);
/// The figures as CSV: a "figure,value" table, a blank line, then one row per paying line.
std::string analysisCsv(const MachineModel& model, const ExactFigures& figures,
                        const EconomyFigures& economy);

/// A Monte Carlo run as text and as JSON; exact, when given, adds the exact return for comparison.
std::string runText(const MachineModel& model, const RunResult& run, const ExactFigures* exact);
std::string runJson(const MachineModel& model, const RunResult& run, const ExactFigures* exact);

/// "1 in N" for a probability ("never" for 0).
std::string oneIn(double probability);

}  // namespace analysis
