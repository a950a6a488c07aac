#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Variant.h"

class SlotsDataManager;

/// Reel index -> reel strip (blank, symbol, blank, symbol ... from the bottom up; circular).
using ReelStripMap = std::map<int, std::vector<int>>;

/// Strip building, result strings and the nudge rule over a strip map. The slot screen and the
/// simulator each keep their own copy of the strips and run these lookups on it.
class ReelStrips {
public:
    ReelStrips() = delete;

    /// [A, B, C] -> [1, A, 3, B, 5, C]: every configured symbol preceded by its own odd blank.
    static std::vector<int> buildReelStrip(const engine::VariantList& symbols);

    /// The identifier directly above the first position holding the identifier (position 0 when
    /// none does); 0 when the reel has no strip.
    static int itemInReelAbove(const ReelStripMap& strips, int reel, int identifier);
    /// The identifier directly below, found the same way.
    static int itemInReelBelow(const ReelStripMap& strips, int reel, int identifier);

    /// The result after the nudge rule: a blank on a reel becomes the symbol above it when that
    /// symbol drops (nudge -1), otherwise the symbol below it when that symbol lifts (nudge 1).
    static std::string nudgedResultString(const ReelStripMap& strips, const SlotsDataManager& rules,
                                          const std::string& result);

    /// The first three numbers of a result string split at "_" (missing ones read as 0).
    static std::array<int, 3> splitResult(const std::string& result);
    /// Three identifiers in "%d_%d_%d" form.
    static std::string formatResult(int first, int second, int third);
    static std::string formatResult(const std::array<int, 3>& identifiers);
};
