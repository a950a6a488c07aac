// What the level questions of one counted spin cost (the count, the level before and after, the
// progress bar and the reward of a level reached) with the shipped 60 levels and with a table at
// the limit of 10,000, for a player at the top of each table.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "LevelsTable.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/base/SettingsStore.h"

namespace {

// The shipped machines, and a levels file of the given length first on the search paths: the
// shipped 60 levels, then levels of 100 points paying 100 credits.
std::string prepare(int levels) {
    static std::string folder = [] {
        char name[] = "/tmp/vantorelle-levels-bench-XXXXXX";
        if (!mkdtemp(name)) std::perror("mkdtemp");
        engine::setLogSink([](const std::string&) {});
        if (engine::Status opened =
                engine::SettingsStore::reopenShared(std::string(name) + "/settings.sqlite");
            !opened)
            std::fprintf(stderr, "settings: %s\n", opened.error().c_str());
        return std::string(name);
    }();
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setSearchPaths({folder, VANTORELLE_RESOURCES_DIR});
    engine::VariantMap shipped =
        files.getValueMapFromFile(std::string(VANTORELLE_RESOURCES_DIR) + "/Levels.plist");
    engine::VariantMap& points = shipped["LevelPoints"].asMap();
    engine::VariantMap& rewards = shipped["LevelReward"].asMap();
    for (int level = static_cast<int>(points.size()) + 1; level <= levels; ++level) {
        points[std::to_string(level)] = 100;
        rewards[std::to_string(level)] = engine::VariantMap{{"type", "credit"}, {"value", 100}};
    }
    std::ofstream(folder + "/Levels.plist") << engine::writeXmlPropertyList(engine::Variant(shipped));
    return folder;
}

void levelQuestionsOfASpin(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    prepare(levels);
    engine::RefPtr<UserData> player = UserData::create();
    engine::RefPtr<SlotsDataManager> rules = SlotsDataManager::create();
    if (player->getLevels().empty()) state.SkipWithError("the levels file was not used");
    // At the top of the table, where a walk through it would cost the most.
    const double spins = 1e7;
    engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, spins);
    for (auto _ : state) {
        const int before = player->getCurrentLevel();
        const int after = player->getCurrentLevel();
        benchmark::DoNotOptimize(player->getCurrentProgressPercent());
        benchmark::DoNotOptimize(rules->getLevelUpReward(std::max(before, after)));
    }
    state.counters["level"] = player->getCurrentLevel();
}
BENCHMARK(levelQuestionsOfASpin)->Arg(60)->Arg(LevelsTable::kMaxLevels);

// A machine load reads the levels file's bytes to see that the parsed table still holds.
void machineLoad(benchmark::State& state) {
    prepare(static_cast<int>(state.range(0)));
    engine::RefPtr<SlotsDataManager> rules = SlotsDataManager::create();
    for (auto _ : state) {
        if (!rules->loadSlots("Delux").ok()) state.SkipWithError("Delux cannot be loaded");
    }
}
BENCHMARK(machineLoad)->Arg(60)->Arg(LevelsTable::kMaxLevels);

}  // namespace

BENCHMARK_MAIN();
