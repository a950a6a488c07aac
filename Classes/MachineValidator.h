#pragma once

#include <string>
#include <vector>

#include "engine/base/Variant.h"

/// What a machine file must hold for the entry point that opens it.
struct MachineFileRequirements {
    /// "WinChance" must be present (every machine opened by prefix).
    bool winChance = true;
    /// "Bets" must be present and is read (the first machine's file, read at creation); elsewhere its
    /// faults only warn.
    bool bets = false;
    /// Largest bet the machine is played at, for the overflow check of pays; 0 takes the largest of the
    /// file's own "Bets", or kAssumedLargestBet when the file has none.
    int largestBet = 0;
};

/// Bet assumed for the overflow check when neither the requirements nor the file name one.
inline constexpr int kAssumedLargestBet = 1000;

/// The findings of a check, each one line that names the file and the key, for example:
/// DeluxSlotItems.plist: "ReelMap"."1": strip of 28 positions, at most 26.
struct FileFindings {
    /// Faults that make the file unusable: the loader refuses it.
    std::vector<std::string> refusals;
    /// Content the game plays by its own rules (a label without a reward shows 0, an entry no line
    /// reaches is never paid): the file loads. The shipped files have none.
    std::vector<std::string> warnings;
};

/// Structural and content checks of a machine file. No refusals means the content can be loaded.
FileFindings validateMachineFile(const std::string& fileName, const engine::VariantMap& machine,
                                 const MachineFileRequirements& requirements);

/// Structural checks of the levels file: "LevelPoints" and "LevelReward" keyed "1" to "N"
/// without gaps, non-negative points, a "type" on every reward, a "value" on every credit
/// reward, at least four "machineUnlock" levels. Every finding refuses the file.
std::vector<std::string> validateLevelsFile(const std::string& fileName, const engine::VariantMap& levels);
