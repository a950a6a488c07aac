#pragma once

#include <string>
#include <vector>

class SlotsDataManager;

/// One row of the information screen, made from the machine's rules tables.
struct PayTableRow {
    enum class Kind { Line, Wild, AnyBars, FreeSpins };
    Kind kind = Kind::Line;
    /// The reward key of a line (or "any_bars"); empty for the symbol rows.
    std::string key;
    /// Pictures shown in front of the text: identifiers of the line, or of the symbol(s) described.
    std::vector<int> pictures;
    /// The reward's name, or what the symbol does.
    std::string text;
    /// The pay at the bet, formatted as the pay labels are ("" for symbol rows).
    std::string pay;
    /// The pay as a number, for ordering (0 for symbol rows).
    long long amount = 0;
};

/// Every paying line of the current machine at the bet, highest pay first (ties keep the key
/// order), then what the wilds, the bars and the free-spin symbols do.
std::vector<PayTableRow> payTableRows(const SlotsDataManager& rules, int bet);
