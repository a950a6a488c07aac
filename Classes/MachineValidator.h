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
};

/// Structural checks of a machine file's content. Each finding is one line that names the
/// file and the key, for example: DeluxSlotItems.plist: "ReelMap"."1": strip of 28 positions, at most 26.
/// An empty list means the content can be loaded.
std::vector<std::string> validateMachineFile(const std::string& fileName, const engine::VariantMap& machine,
                                             const MachineFileRequirements& requirements);

/// Structural checks of the levels file: "LevelPoints" and "LevelReward" keyed "1" to "N"
/// without gaps, non-negative points, a "type" on every reward, a "value" on every credit
/// reward, at least four "machineUnlock" levels.
std::vector<std::string> validateLevelsFile(const std::string& fileName, const engine::VariantMap& levels);
