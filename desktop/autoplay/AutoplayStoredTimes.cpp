#include "autoplay/AutoplayStoredTimes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "GameUtils.h"
#include "SettingsKeys.h"
#include "engine/base/SettingsStore.h"

namespace autoplay {

engine::Result<int> moveStoredTimesBack(engine::SettingsStore& store, int64_t aheadSeconds, int64_t realNow) {
    // The double-earnings period moves with its start, so its remaining time stays as the run left it.
    const char* const keys[] = {SettingsKeys::GiftBoxLastShownTime, SettingsKeys::DoublePopupLastShownTime,
                                SettingsKeys::DoubleWinStartTime};
    const double back = static_cast<double>(std::max<int64_t>(aheadSeconds, 0));
    const double latest = static_cast<double>(realNow);
    std::vector<std::pair<const char*, double>> changes;
    for (const char* key : keys) {
        if (!store.hasKey(key)) continue;
        const double stamp = GameUtils::getDoubleFromString(store.getStringForKey(key, "0"));
        // 0 is "never"; what the game cannot read it treats as that too.
        if (stamp == 0 || !std::isfinite(stamp)) continue;
        const double moved = std::min(stamp - back, latest);
        if (moved != stamp) changes.emplace_back(key, moved);
    }
    if (changes.empty()) return engine::Result<int>::success(0);
    engine::Status written = store.transact([&] {
        for (const auto& [key, value] : changes)
            store.setStringForKey(key, GameUtils::getStringFromDouble(value));
    });
    if (!written) return engine::Result<int>::failure(written.error());
    return engine::Result<int>::success(static_cast<int>(changes.size()));
}

}  // namespace autoplay
