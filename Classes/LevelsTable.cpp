#include "LevelsTable.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "MachineValidator.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"

namespace {

constexpr const char* kTables[] = {"LevelPoints", "LevelReward"};

// The last table parsed, with the bytes it came from. The simulator's threads load machines too.
struct Cache {
    std::mutex mutex;
    std::string path;
    std::string bytes;
    std::shared_ptr<const LevelsTable> table;
    std::string readError;
    int parses = 0;
};

Cache& cache() {
    static Cache* shared = new Cache();
    return *shared;
}

}  // namespace

std::shared_ptr<const LevelsTable> LevelsTable::empty() {
    static const std::shared_ptr<const LevelsTable> none = std::make_shared<LevelsTable>();
    return none;
}

int LevelsTable::parseCount() {
    std::lock_guard<std::mutex> lock(cache().mutex);
    return cache().parses;
}

std::shared_ptr<const LevelsTable> LevelsTable::read(const std::string& file) {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    const std::string path = files.fullPathForFilename(file);
    if (path.empty()) {
        (void)files.readFile(file);  // logs that it is missing
        return empty();
    }
    // Comparing bytes is far cheaper than parsing them; a file too large to be a property list is
    // left to the reader, which refuses it without reading.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const bool comparable = !error && size <= engine::kMaxPropertyListFileBytes;
    std::string bytes;
    if (comparable) {
        engine::Result<std::string> content = files.readFile(file);
        if (!content) return empty();  // logged by the file utilities
        bytes = std::move(content).value();
        std::lock_guard<std::mutex> lock(cache().mutex);
        if (cache().table && cache().path == path && cache().bytes == bytes) {
            if (!cache().readError.empty()) engine::log("%s", cache().readError.c_str());
            return cache().table;
        }
    }

    auto table = std::make_shared<LevelsTable>();
    std::string readError;
    engine::Result<engine::VariantMap> parsed = files.readValueMap(file);
    if (!parsed) {
        readError = parsed.error();  // logged by the file utilities
    } else {
        // Checking and indexing a huge table would cost what the limit is there to spare.
        for (const char* name : kTables) {
            const std::size_t levels = engine::valueForKey(parsed.value(), name).asMap().size();
            if (levels > static_cast<std::size_t>(kMaxLevels)) {
                table->findings_.push_back(file + ": \"" + name + "\": " + std::to_string(levels) +
                                           " levels, at most " + std::to_string(kMaxLevels));
            }
        }
        if (table->findings_.empty()) table->findings_ = validateLevelsFile(file, parsed.value());
        if (table->findings_.empty()) {
            table->document_ = std::move(parsed).value();
            table->index();
        }
    }

    std::lock_guard<std::mutex> lock(cache().mutex);
    ++cache().parses;
    if (comparable) {
        cache().path = path;
        cache().bytes = std::move(bytes);
        cache().table = table;
        cache().readError = std::move(readError);
    }
    return table;
}

// The file has passed its checks: both tables are keyed "1" to "N" and the widths are whole numbers.
void LevelsTable::index() {
    const engine::VariantMap& points = engine::valueForKey(document_, "LevelPoints").asMap();
    totals_.reserve(points.size());
    int64_t total = 0;
    for (std::size_t level = 1; level <= points.size(); ++level) {
        total += engine::valueForKey(points, std::to_string(level)).asInt64();
        totals_.push_back(total);
    }
    const engine::VariantMap& rewards = engine::valueForKey(document_, "LevelReward").asMap();
    rewardCount_ = static_cast<int>(rewards.size());
    for (int level = 1; level <= rewardCount_; ++level) {
        const engine::Variant& entry = engine::valueForKey(rewards, std::to_string(level));
        if (engine::valueForKey(entry.asMap(), "type").asString() == "machineUnlock")
            unlockLevels_.push_back(level);
    }
}

int64_t LevelsTable::cumulativePoints(int level) const {
    if (level <= 0 || totals_.empty()) return 0;
    return totals_[static_cast<std::size_t>(std::min(level, pointsCount())) - 1];
}

int LevelsTable::levelAt(int64_t points) const {
    // Level n is reached at the total of widths 1 to n, so the first total above the points is the
    // first level not reached yet.
    auto above = std::upper_bound(totals_.begin(), totals_.end(), points);
    int64_t level = above - totals_.begin();
    if (above == totals_.end()) {
        const int64_t top = totals_.empty() ? 0 : totals_.back();
        if (points > top) level += (points - top) / kPointsPerLevelBeyondTable;
    }
    return static_cast<int>(level);
}

engine::VariantMap LevelsTable::reward(int level) const {
    const engine::VariantMap& rewards = engine::valueForKey(document_, "LevelReward").asMap();
    return engine::valueForKey(rewards, std::to_string(level)).asMap();
}
