// What opening a shipped machine costs the game: loadSlots on a fresh rules object, file reading,
// the machine checks and the selection checks included, as the lobby pays it when the player picks
// a machine.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SlotsDataManager.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"

namespace {

const std::vector<std::string> kMachines = {"Delux", "SuperSpin", "Flery", "TenGrand", "TripleHundred"};

void loadSlots(benchmark::State& state, const std::string& prefix) {
    engine::LogCapture quiet;
    for (auto _ : state) {
        engine::RefPtr<SlotsDataManager> rules = SlotsDataManager::create();
        engine::Status loaded = rules->loadSlots(prefix);
        if (!loaded.ok()) state.SkipWithError(loaded.error().c_str());
        engine::AutoreleasePool::current().drain();
    }
}

}  // namespace

int main(int argc, char** argv) {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setResourceRoot(VANTORELLE_RESOURCES_DIR);
    files.setSearchPaths({"", "Graphics/data", "Graphics"});
    for (const std::string& prefix : kMachines) {
        benchmark::RegisterBenchmark(("load_slots/" + prefix).c_str(), loadSlots, prefix)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engine::AutoreleasePool::current().drain();
    return 0;
}
