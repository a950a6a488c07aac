#pragma once

// Opening a shipped or designer machine for analysis, the way the game opens it.

#include <optional>
#include <string>

#include "engine/base/Result.h"
#include "engine/base/Variant.h"

class SlotsDataManager;

namespace analysis {

/// A machine opened through the game's own loading, with the file content the analysis reads.
struct OpenedMachine {
    /// The game's rules holder with the machine loaded (the shared instance).
    SlotsDataManager* rules = nullptr;
    std::string prefix;
    /// The machine file's "Rewards" dictionary.
    engine::VariantMap rewards;
    /// The levels file, when it is present and passes its checks.
    std::optional<engine::VariantMap> levels;
};

/// Points the file utilities at a data folder (its root and where the game keeps property lists).
void useDataFolder(const std::string& folder);

/// Loads the machine by its prefix with SlotsDataManager::loadSlots (every check of the game
/// applies) and reads what the analysis needs besides. The failure is one line naming the file.
engine::Result<OpenedMachine> openMachine(const std::string& prefix);

}  // namespace analysis
