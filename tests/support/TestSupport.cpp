#include "TestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/base/FileUtils.h"
#include "engine/base/PropertyList.h"
#include "engine/base/SettingsStore.h"

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorelle-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path target = file(name);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
}

engine::Services withRandom(std::shared_ptr<engine::RandomSource> random) {
    engine::Services services = engine::ScopedServices::installed();
    services.random = std::move(random);
    return services;
}

engine::Services withClock(std::shared_ptr<engine::WallClock> clock) {
    engine::Services services = engine::ScopedServices::installed();
    services.clock = std::move(clock);
    return services;
}

engine::Services withPlatform(std::shared_ptr<engine::NativePlatform> platform) {
    engine::Services services = engine::ScopedServices::installed();
    services.platform = std::move(platform);
    return services;
}

SeededRandomGuard::SeededRandomGuard(uint64_t seed)
    : installed_(withRandom(std::make_shared<engine::SeededRandomSource>(seed))) {}

SeededRandomGuard::~SeededRandomGuard() = default;

ManualClockGuard::ManualClockGuard(int64_t seconds)
    : clock_(std::make_shared<engine::ManualWallClock>(seconds)), installed_(withClock(clock_)) {}

ManualClockGuard::~ManualClockGuard() = default;

StoreIsolation::StoreIsolation() : path_(folder_.file("settings.sqlite")) {
    engine::Status opened = engine::SettingsStore::reopenShared(path_);
    if (!opened.ok()) throw std::runtime_error("cannot open a test settings store: " + opened.error());
}

SearchPathGuard::SearchPathGuard(const std::string& folder)
    : previous_(engine::FileUtils::getInstance().getSearchPaths()) {
    engine::FileUtils::getInstance().addSearchPath(folder, true);
}

SearchPathGuard::~SearchPathGuard() {
    engine::FileUtils::getInstance().setSearchPaths(previous_);
}

std::string pngHeader(uint32_t width, uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&bytes](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    be32(13);
    bytes += "IHDR";
    be32(width);
    be32(height);
    bytes += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);
    return bytes;
}

EnvGuard::EnvGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) {
        previous_ = old;
        hadValue_ = true;
    }
    ::setenv(name, value.c_str(), 1);
}

EnvGuard::~EnvGuard() {
    if (hadValue_) {
        ::setenv(name_, previous_.c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

MachineBuilder::MachineBuilder() {
    for (const char* key : {"ReelMap", "SlotItems", "Rewards", "RewardLabel"})
        machine_[key] = engine::VariantMap();
}

engine::VariantMap& MachineBuilder::table(const char* key) {
    return machine_[key].asMap();
}

MachineBuilder& MachineBuilder::winChance(int percent) {
    machine_["WinChance"] = percent;
    return *this;
}

MachineBuilder& MachineBuilder::reel(int index, const std::vector<int>& symbols) {
    engine::VariantList list;
    for (int symbol : symbols) list.emplace_back(symbol);
    table("ReelMap")[std::to_string(index)] = std::move(list);
    return *this;
}

MachineBuilder& MachineBuilder::symbol(int identifier, engine::VariantMap properties) {
    table("SlotItems")[std::to_string(identifier)] = std::move(properties);
    return *this;
}

MachineBuilder& MachineBuilder::plainSymbol(int identifier) {
    return symbol(identifier, engine::VariantMap{{"type", identifier}});
}

MachineBuilder& MachineBuilder::reward(const std::string& key, int multiplier, int chance,
                                       const std::string& name, bool bigWin) {
    engine::VariantMap entry{{"multiplier", multiplier}, {"chance", chance}};
    if (!name.empty()) entry["name"] = name;
    if (bigWin) entry["isBigWin"] = true;
    table("Rewards")[key] = std::move(entry);
    return *this;
}

MachineBuilder& MachineBuilder::label(int number, const std::string& key) {
    table("RewardLabel")[std::to_string(number)] = key;
    return *this;
}

MachineBuilder& MachineBuilder::bets(const std::vector<int>& steps) {
    engine::VariantList list;
    for (int step : steps) list.emplace_back(step);
    machine_["Bets"] = std::move(list);
    return *this;
}

MachineBuilder& MachineBuilder::set(const std::string& key, engine::Variant value) {
    machine_[key] = std::move(value);
    return *this;
}

MachineBuilder& MachineBuilder::remove(const std::string& key) {
    machine_.erase(key);
    return *this;
}

void MachineBuilder::write(const TempDir& folder, const std::string& prefix) const {
    folder.write(prefix + "SlotItems.plist", engine::writeXmlPropertyList(engine::Variant(machine_)));
}

LevelsBuilder& LevelsBuilder::points(const std::vector<int>& perLevel) {
    points_ = perLevel;
    return *this;
}

LevelsBuilder& LevelsBuilder::credit(int value) {
    rewards_.emplace_back(engine::VariantMap{{"type", "credit"}, {"value", value}});
    return *this;
}

LevelsBuilder& LevelsBuilder::machineUnlock() {
    rewards_.emplace_back(engine::VariantMap{{"type", "machineUnlock"}});
    return *this;
}

LevelsBuilder LevelsBuilder::standard() {
    LevelsBuilder levels;
    levels.points({0, 1000, 2000});
    for (int level = 1; level <= 20; ++level) {
        if (level % 5 == 0) {
            levels.machineUnlock();
        } else {
            levels.credit(100 * level);
        }
    }
    return levels;
}

engine::VariantMap LevelsBuilder::build() const {
    engine::VariantMap points;
    for (std::size_t i = 0; i < points_.size(); ++i) points[std::to_string(i + 1)] = points_[i];
    engine::VariantMap rewards;
    for (std::size_t i = 0; i < rewards_.size(); ++i) rewards[std::to_string(i + 1)] = rewards_[i];
    return engine::VariantMap{{"LevelPoints", points}, {"LevelReward", rewards}};
}

void LevelsBuilder::write(const TempDir& folder) const {
    folder.write("Levels.plist", engine::writeXmlPropertyList(engine::Variant(build())));
}

}  // namespace testsupport
