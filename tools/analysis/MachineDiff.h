#pragma once

// Two machines' PAR sheets side by side, with what differs: the figures a designer compares after a
// change (return of the base game and the free spins, hit frequency, volatility, largest pay) and
// each paying line's probability and share of the return. As text, JSON and one HTML page.

#include <string>
#include <vector>

#include "ExactAnalysis.h"
#include "MachineModel.h"

namespace analysis {

/// One machine of the comparison: where it came from, its model and figures.
struct DiffSide {
    std::string label;
    const MachineModel* model = nullptr;
    const ExactFigures* figures = nullptr;
};

/// A figure of both machines.
struct DiffRow {
    std::string name;
    double a = 0;
    double b = 0;
    /// Shown as a percentage.
    bool percent = false;
    bool differs() const;
};

/// A paying line of either machine (absent on one side: probability and share 0 there).
struct DiffLine {
    std::string line;
    std::string reward;
    double pay = 0;  // in bets, of the machine that has it (B's when both have it)
    DiffRow probability;
    DiffRow share;
    bool inA = false;
    bool inB = false;
};

struct MachineDiff {
    std::string a;
    std::string b;
    std::vector<DiffRow> figures;
    std::vector<DiffLine> lines;
    /// The largest pay's line of each machine.
    std::string largestPayLineA;
    std::string largestPayLineB;
    /// Nothing differs.
    bool identical() const;
};

MachineDiff diffMachines(const DiffSide& a, const DiffSide& b);

std::string diffText(const MachineDiff& diff);
std::string diffJson(const MachineDiff& diff);
/// One self-contained page with both sheets and the differences.
std::string diffHtml(const MachineDiff& diff);

}  // namespace analysis
