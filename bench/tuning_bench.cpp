// Machine tuning speed: evaluations a second of the tuner's measure (the exact analysis after new
// WinChance and chance values, and after a change that needs the model rebuilt), and the time to
// tune each shipped machine to a 95 % return. Prints a summary at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ExactAnalysis.h"
#include "MachineCheck.h"
#include "MachineModel.h"
#include "MachineSource.h"
#include "Tuner.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"

namespace {

const std::vector<std::string> kMachines = {"Delux", "SuperSpin", "Flery", "TenGrand", "TripleHundred"};

// main calls useDataFolder before any benchmark runs, so this read comes after the data folder is
// set.
engine::VariantMap fileOf(const std::string& prefix) {
    return engine::FileUtils::getInstance().readValueMap(prefix + "SlotItems.plist").value();
}

// Keyed by machine prefix. BM_TuneTo95 fills all three maps together, and a machine whose tuning
// never ran has no entry in them.
struct Summary {
    std::map<std::string, double> seconds;
    std::map<std::string, double> evaluationsPerSecond;
    std::map<std::string, std::string> changes;
};

// One instance, built on the first call, lets the benchmark functions leave figures for main to
// print once the runs are over.
Summary& summary() {
    static Summary s;
    return s;
}

// New chances on the model, then the exact analysis: one evaluation of the default knobs.
void BM_ReselectAndAnalyse(benchmark::State& state, const std::string& prefix) {
    analysis::CandidateRules rules;
    engine::VariantMap file = fileOf(prefix);
    (void)rules.check(file, prefix + "SlotItems.plist", prefix);
    // Built once, ahead of the timed loop, so the loop pays for reselect and the analysis and not
    // for building.
    analysis::MachineModel model = rules.model(file, 25, prefix).value();
    // One chance per model key, in the order of keys(), which is the list handed back to reselect.
    std::vector<int> chances;
    for (const analysis::RewardKey& key : model.keys()) chances.push_back(key.chance);
    uint32_t winChance = model.winChanceValue();
    int step = 0;
    for (auto _ : state) {
        // Runs through 1 to 100 and starts over: step 0 gives 1, step 99 gives 100, step 100 gives
        // 1 again. Each pass thus differs from the one before. The index needs a model with at
        // least one key.
        chances[0] = 1 + step % 100;
        model.reselect(winChance, chances);
        benchmark::DoNotOptimize(analysis::analyseExactly(model).value().rtp);
        ++step;
    }
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A pay, multiplier or count changed: the content held and the model built again.
void BM_RebuildAndAnalyse(benchmark::State& state, const std::string& prefix) {
    analysis::CandidateRules rules;
    engine::VariantMap file = fileOf(prefix);
    for (auto _ : state) {
        // Holding and building sit inside the loop because they are the cost measured here. The
        // content itself stays the same from pass to pass.
        rules.hold(file, prefix);
        analysis::MachineModel model = rules.model(file, 25, prefix).value();
        benchmark::DoNotOptimize(analysis::analyseExactly(model).value().rtp);
    }
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Times whole searches, each with fresh rules so that none starts from what an earlier one held.
// The summary's figures rest on the seconds the tuner reports, not on the benchmark's clock.
void BM_TuneTo95(benchmark::State& state, const std::string& prefix) {
    analysis::TuneRequest request;
    request.machine = fileOf(prefix);
    request.prefix = prefix;
    request.fileName = prefix + "SlotItems.plist";
    request.targets.rtp = 0.95;
    // Declared outside the loop because the evaluation count and the changes are read from the
    // final pass after it ends.
    analysis::TuneResult last;
    double seconds = 0;
    for (auto _ : state) {
        analysis::CandidateRules rules;
        last = analysis::tuneMachine(request, rules).value();
        seconds += last.seconds;
        // Drained every pass so that autoreleased objects don't pile up over the runs. This falls
        // outside the seconds the tuner has already reported.
        engine::AutoreleasePool::current().drain();
    }
    // The search is deterministic: every run measures as many machines.
    const double mean = seconds / static_cast<double>(state.iterations());
    state.counters["evaluations"] = static_cast<double>(last.evaluations);
    state.counters["evaluations/s"] = mean > 0 ? last.evaluations / mean : 0;
    // The library may call this function several times while it settles on an iteration count;
    // assigning, not adding, leaves the figures of the last call.
    summary().seconds[prefix] = mean;
    summary().evaluationsPerSecond[prefix] = mean > 0 ? last.evaluations / mean : 0;
    // A knob moved from 30 to 28 adds its name and "30->28 "; a missed target puts "(not met) " in
    // front.
    std::string changes = last.met ? "" : "(not met) ";
    for (const analysis::KnobChange& change : last.changes)
        changes += change.knob.name() + " " + std::to_string(change.knob.inFile) + "->" +
                   std::to_string(change.to) + " ";
    summary().changes[prefix] = changes;
}

}  // namespace

int main(int argc, char** argv) {
    analysis::useDataFolder(VANTORELLE_RESOURCES_DIR);
    engine::LogCapture quiet;
    for (const std::string& prefix : kMachines) {
        // The machine is part of the name, so a filter such as TuneTo95/Delux picks out a single
        // case.
        benchmark::RegisterBenchmark(("ReselectAndAnalyse/" + prefix).c_str(), BM_ReselectAndAnalyse, prefix);
        benchmark::RegisterBenchmark(("RebuildAndAnalyse/" + prefix).c_str(), BM_RebuildAndAnalyse, prefix);
        benchmark::RegisterBenchmark(("TuneTo95/" + prefix).c_str(), BM_TuneTo95, prefix)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Empty when a filter left out every tuning benchmark; the heading is then not printed either.
    if (!summary().seconds.empty()) {
        std::printf("\nTuning to a 95 %% return (default knobs WinChance and chance), mean of the runs:\n");
        for (const std::string& prefix : kMachines) {
            // Looked up with count first, since operator[] would add a zero entry for a machine
            // that was not tuned.
            if (summary().seconds.count(prefix) == 0) continue;
            std::printf("  %-14s %7.3f s  %6.0f evaluations/s  %s\n", prefix.c_str(),
                        summary().seconds[prefix], summary().evaluationsPerSecond[prefix],
                        summary().changes[prefix].c_str());
        }
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}
