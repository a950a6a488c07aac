#pragma once

// A played data folder and the ways it is found broken: the folder a file, the store a folder,
// empty, cut short, scribbled over in the middle, read-only, unreadable. Each says how the game
// must take it.

#include <functional>
#include <string>
#include <vector>

#include "engine/base/SettingsStore.h"

namespace testsupport {

/// What the played folder holds: a balance and progress far from a fresh game's.
inline constexpr double kPlayedBalance = 49544;
inline constexpr double kPlayedSpins = 512;

/// Writes a played store at folder/settings.sqlite: the balance, spins, meters that balance and
/// enough other rows to fill many pages, whole in one file.
void writePlayedStore(const std::string& folder);

struct StoreAttack {
    const char* what;
    /// Breaks the played data folder (already written) in this way; `data` is the folder.
    std::function<void(const std::string& data)> make;
    engine::SettingsStore::Health::State state;
    /// Whether the played balance and progress must come back.
    bool playedBack;
    /// Whether it needs permissions that bind (not the superuser).
    bool needsPermissions = false;
    /// Puts back what permissions the attack took, so the folder can be removed.
    std::function<void(const std::string& data)> undo = {};
};

/// Every attack, in a fixed order.
std::vector<StoreAttack> storeAttacks();

}  // namespace testsupport
