#pragma once

// The game clock of an autoplay run runs ahead of the real one (frames faster than real time, waits
// for the gift box skipped), and the game stores the times it reads: when the gift box and the
// double-earnings offer were last shown, when the double-earnings period began. Left as they are,
// a folder played in would keep its gift box and offer away and its double earnings running for as
// long as the run was ahead.

#include <cstdint>

#include "engine/base/Result.h"

namespace engine {
class SettingsStore;
}

namespace autoplay {

/// Moves the stored times back by `aheadSeconds` (how far the run's clock ended ahead of the real
/// one, nothing when not ahead), so that every timing stands as the run left it, as if the run had
/// ended at `realNow`; a time still later than `realNow` becomes `realNow`. Times never set (0) or
/// unreadable stay as they are. One transaction; returns how many times changed.
engine::Result<int> moveStoredTimesBack(engine::SettingsStore& store, int64_t aheadSeconds, int64_t realNow);

}  // namespace autoplay
