#pragma once

// Fixtures shared by the test programs: a temporary folder, guards that install a seeded random
// source, a manual clock, an isolated settings store or extra search paths and put back what
// they replaced, and builders for small machine and levels files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Clock.h"
#include "engine/base/Random.h"
#include "engine/base/Variant.h"
#include "engine/scene/Services.h"

namespace testsupport {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    /// Full path of a name inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    /// Writes bytes to a name inside the folder (folders on the way are created).
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

/// The services in use with the random source replaced (a scope installs them).
engine::Services withRandom(std::shared_ptr<engine::RandomSource> random);
/// The services in use with the clock replaced.
engine::Services withClock(std::shared_ptr<engine::WallClock> clock);
/// The services in use with the bridge's platform side replaced (null: none).
engine::Services withPlatform(std::shared_ptr<engine::NativePlatform> platform);

/// Installs a seeded random source; restores the previous one when destroyed.
class SeededRandomGuard {
public:
    explicit SeededRandomGuard(uint64_t seed);
    ~SeededRandomGuard();
    SeededRandomGuard(const SeededRandomGuard&) = delete;
    SeededRandomGuard& operator=(const SeededRandomGuard&) = delete;

private:
    engine::ScopedServices installed_;
};

/// Installs a manual wall clock at a time in seconds; restores the previous clock when destroyed.
class ManualClockGuard {
public:
    explicit ManualClockGuard(int64_t seconds = 1'400'000'000);
    ~ManualClockGuard();
    ManualClockGuard(const ManualClockGuard&) = delete;
    ManualClockGuard& operator=(const ManualClockGuard&) = delete;

    engine::ManualWallClock& clock() { return *clock_; }
    void setSeconds(int64_t seconds) { clock_->setSeconds(seconds); }

private:
    std::shared_ptr<engine::ManualWallClock> clock_;
    engine::ScopedServices installed_;
};

/// Points the shared settings store at a new empty file in a folder of its own.
class StoreIsolation {
public:
    StoreIsolation();
    const std::string& path() const { return path_; }

private:
    TempDir folder_;
    std::string path_;
};

/// Puts a folder first on the file search paths; restores the previous paths when destroyed.
class SearchPathGuard {
public:
    explicit SearchPathGuard(const std::string& folder);
    ~SearchPathGuard();
    SearchPathGuard(const SearchPathGuard&) = delete;
    SearchPathGuard& operator=(const SearchPathGuard&) = delete;

private:
    std::vector<std::string> previous_;
};

/// The first bytes of a PNG of the given size: the signature and IHDR, all a reader of sizes needs.
std::string pngHeader(uint32_t width, uint32_t height);

/// Sets an environment variable; puts back its old value, or its absence, when destroyed.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::string previous_;
    bool hadValue_ = false;
};

/// Builds a machine file. Starts with empty "ReelMap", "SlotItems", "Rewards" and "RewardLabel";
/// "WinChance" and "Bets" only when set.
class MachineBuilder {
public:
    MachineBuilder();
    MachineBuilder& winChance(int percent);
    /// The reel's configured symbols, bottom to top.
    MachineBuilder& reel(int index, const std::vector<int>& symbols);
    /// A symbol definition with any of the record's keys ("type", "wild", "nudge", ...).
    MachineBuilder& symbol(int identifier, engine::VariantMap properties);
    /// A plain symbol of its own kind (type = identifier).
    MachineBuilder& plainSymbol(int identifier);
    MachineBuilder& reward(const std::string& key, int multiplier, int chance = 100,
                           const std::string& name = "", bool bigWin = false);
    MachineBuilder& label(int number, const std::string& key);
    MachineBuilder& bets(const std::vector<int>& steps);
    /// Sets or replaces any top-level key (for broken files).
    MachineBuilder& set(const std::string& key, engine::Variant value);
    MachineBuilder& remove(const std::string& key);

    engine::VariantMap build() const { return machine_; }
    /// Writes "<prefix>SlotItems.plist" as an XML property list into the folder.
    void write(const TempDir& folder, const std::string& prefix) const;

private:
    engine::VariantMap& table(const char* key);
    engine::VariantMap machine_;
};

/// Builds a levels file: "LevelPoints" entries and "LevelReward" entries in level order.
class LevelsBuilder {
public:
    LevelsBuilder& points(const std::vector<int>& perLevel);
    LevelsBuilder& credit(int value);
    LevelsBuilder& machineUnlock();
    /// Level points 0, 1000, 2000; rewards of 20 levels with machine unlocks at 5, 10, 15 and 20 and
    /// credits of 100 x level elsewhere.
    static LevelsBuilder standard();

    engine::VariantMap build() const;
    /// Writes "Levels.plist" into the folder.
    void write(const TempDir& folder) const;

private:
    std::vector<int> points_;
    engine::VariantList rewards_;
};

}  // namespace testsupport
