#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Variant.h"

/// The levels file, read and checked once: the level widths as running totals for a binary search,
/// the rewards by level, and the levels that unlock machines. It is parsed again only when the
/// file's bytes change, so a spin or a machine load costs the same whatever the table's length.
class LevelsTable {
public:
    /// Most entries "LevelPoints" or "LevelReward" may hold; a longer file is refused whole.
    static constexpr int kMaxLevels = 10000;
    /// Width in points of every level beyond the table.
    static constexpr int64_t kPointsPerLevelBeyondTable = 100000;

    /// The table of the file as it is now. A file that cannot be read has been logged (again on
    /// every call, as reading it would); one that breaks the rules carries its findings, unlogged.
    static std::shared_ptr<const LevelsTable> read(const std::string& file);
    /// A table of no levels.
    static std::shared_ptr<const LevelsTable> empty();
    /// Times a levels file has been parsed by this process.
    static int parseCount();

    /// Why the file is not used (read failure aside), one line each; empty when it is.
    const std::vector<std::string>& findings() const { return findings_; }
    /// The whole file; empty when it is not used.
    const engine::VariantMap& document() const { return document_; }
    /// Number of "LevelPoints" entries.
    int pointsCount() const { return static_cast<int>(totals_.size()); }
    /// Points needed for level n: the widths of levels 1 to n (n clamped to 0 .. pointsCount()).
    int64_t cumulativePoints(int level) const;
    /// The level reached with so many points (0 below the first entry; beyond the table a level
    /// per kPointsPerLevelBeyondTable points).
    int levelAt(int64_t points) const;
    /// Number of "LevelReward" entries.
    int rewardCount() const { return rewardCount_; }
    /// What reaching the level gives; empty when the table has no such level.
    engine::VariantMap reward(int level) const;
    /// The levels with a "machineUnlock" reward, in order.
    const std::vector<int>& unlockLevels() const { return unlockLevels_; }

private:
    void index();

    engine::VariantMap document_;
    std::vector<std::string> findings_;
    std::vector<int64_t> totals_;  // totals_[n - 1]: points needed for level n
    int rewardCount_ = 0;
    std::vector<int> unlockLevels_;
};
