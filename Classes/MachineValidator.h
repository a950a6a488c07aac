#pragma once

#include <string>
#include <vector>

#include "engine/core/Variant.h"

/// What a machine file must hold for the entry point that opens it.
struct MachineFileRequirements {
    /// "WinChance" must be present (every machine opened by prefix).
    bool winChance = true;
    /// "Bets" must be present (the first machine's file, read at creation).
    bool bets = false;
    /// Largest bet the machine is played at, for the overflow check of pays; 0 takes the largest of the
    /// file's own "Bets", or kAssumedLargestBet when the file has none.
    int largestBet = 0;
    /// Shipped-content rules on top of the loading rules: every key a win can reach has a "Rewards" entry
    /// (otherwise it pays 0), every entry can be won, all seven labels are set, "isBigWin" only on keys
    /// that can be drawn as a result.
    bool completeContent = false;
};

/// Bet assumed for the overflow check when neither the requirements nor the file name one.
inline constexpr int kAssumedLargestBet = 1000;

/// Structural checks of a machine file's content. Each finding is one line that names the
/// file and the key, for example: DeluxSlotItems.plist: "ReelMap"."1": strip of 28 positions, at most 26.
/// An empty list means the content can be loaded.
std::vector<std::string> validateMachineFile(const std::string& fileName, const engine::VariantMap& machine,
                                             const MachineFileRequirements& requirements);

/// Structural checks of the levels file: "LevelPoints" and "LevelReward" keyed "1" to "N"
/// without gaps, non-negative points, a "type" on every reward, a "value" on every credit
/// reward, at least four "machineUnlock" levels.
std::vector<std::string> validateLevelsFile(const std::string& fileName, const engine::VariantMap& levels);
