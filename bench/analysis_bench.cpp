// Machine analysis speed: Monte Carlo spins per second on one core, the generator's raw draws per
// second, the draws a spin takes and the share of the generator's speed a spin keeps (efficiency =
// spins/s x draws per spin / draws/s), the exact analysis of each machine, and a run on every core.
// Prints a summary against the targets (50 M spins/s a core, efficiency 1/3, analysis under 5 ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <pcg_random.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ExactAnalysis.h"
#include "MachineModel.h"
#include "MachineSource.h"
#include "MonteCarlo.h"
#include "SlotsDataManager.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"

namespace {

// Each name is the prefix of the machine's files, the key in machines() and the last part of its
// benchmark names, so adding one here adds it to the loading, the benchmarks and the summary
// alike.
const std::vector<std::string> kMachines = {"Delux", "SuperSpin", "Flery", "TenGrand", "TripleHundred"};
// 65,536 per pass: raw draws in rawGenerator, paid spins in monteCarloOneCore. A batch this long
// keeps the cost of the benchmark loop itself out of the rates.
constexpr uint64_t kSpinsPerIteration = 1u << 16;

// The Monte Carlo player is built from *model, so the model is declared first: members are
// destroyed in reverse order and the player goes before it. The unique_ptr also keeps the model at
// one address if the Machine is moved.
struct Machine {
    engine::RefPtr<SlotsDataManager> rules;
    engine::VariantMap rewards;
    std::unique_ptr<analysis::MachineModel> model;
    std::unique_ptr<analysis::MonteCarlo> monteCarlo;
};

// Filled by main before any benchmark is registered, then only looked up with at(). A std::map
// leaves its elements in place when others are inserted, so references to a Machine stay valid.
std::map<std::string, Machine>& machines() {
    static std::map<std::string, Machine> loaded;
    return loaded;
}

// Each machine in a rules object of its own, loaded and checked as the game loads it.
engine::Status loadMachine(const std::string& prefix, Machine& machine) {
    // Lives until the return, so it spans both the machine load and the separate read of the
    // rewards.
    engine::LogCapture quiet;
    machine.rules = SlotsDataManager::create();
    engine::Status loaded = machine.rules->loadSlots(prefix);
    if (!loaded.ok()) return loaded;
    engine::Result<engine::VariantMap> file =
        engine::FileUtils::getInstance().readValueMap(prefix + "SlotItems.plist");
    if (!file.ok()) return engine::Status::failure(file.error());
    // Copied into the machine, because the parsed file is a local that ends with this function.
    machine.rewards = engine::valueForKey(file.value(), "Rewards").asMap();
    return engine::Status::success();
}

// The yardstick for efficiency: the same generator with nothing around it. The sum is handed to
// DoNotOptimize, otherwise the compiler could drop the draws; its unsigned overflow merely wraps.
void rawGenerator(benchmark::State& state) {
    pcg32 rng(analysis::MonteCarlo::streamSeed(1, 0), 0);
    uint64_t draws = 0;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint64_t i = 0; i < kSpinsPerIteration; ++i) sum += rng();
        benchmark::DoNotOptimize(sum);
        draws += kSpinsPerIteration;
    }
    state.counters["draws_per_second"] =
        benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
}

void monteCarloOneCore(benchmark::State& state, const std::string& prefix) {
    const analysis::MonteCarlo& monteCarlo = *machines().at(prefix).monteCarlo;
    uint64_t chunk = 0, spins = 0, freeSpins = 0;
    for (auto _ : state) {
        // The chunk number rises with each pass, so a run keeps playing new chunks of seed 7. It
        // starts at 0 again in every repetition, which therefore replays the same chunks.
        analysis::RunCounters counters = monteCarlo.playChunk(7, chunk++, kSpinsPerIteration);
        benchmark::DoNotOptimize(counters.basePay);
        spins += counters.spins;
        freeSpins += counters.freeSpins;
    }
    state.counters["spins_per_second"] =
        benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate);
    // Every spin, paid or free, draws two numbers: its win decision and its outcome.
    state.counters["draws_per_spin"] =
        2.0 * static_cast<double>(spins + freeSpins) / static_cast<double>(spins);
}

// Builds the model anew in each pass from rules that are already in memory, so no file reading is
// timed. main has built the same model with the same arguments before this runs.
void analyse(benchmark::State& state, const std::string& prefix) {
    const Machine& machine = machines().at(prefix);
    for (auto _ : state) {
        engine::Result<analysis::MachineModel> model =
            analysis::MachineModel::build(*machine.rules, machine.rewards, 25, prefix);
        engine::Result<analysis::ExactFigures> figures = analysis::analyseExactly(model.value());
        benchmark::DoNotOptimize(figures.value().rtp);
    }
}

void analyseWithLoading(benchmark::State& state, const std::string& prefix) {
    for (auto _ : state) {
        Machine machine;
        engine::Status loaded = loadMachine(prefix, machine);
        if (!loaded.ok()) state.SkipWithError(loaded.error().c_str());
        engine::Result<analysis::MachineModel> model =
            analysis::MachineModel::build(*machine.rules, machine.rewards, 25, prefix);
        benchmark::DoNotOptimize(analysis::analyseExactly(model.value()).value().rtp);
        // Releases what the pass left in the autorelease pool; without it those objects would pile
        // up over the whole run.
        engine::AutoreleasePool::current().drain();
    }
}

// Keeps what the summary needs while printing as usual.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Other work on the machine disturbs single runs: the summary takes the median.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            // run_name lacks the aggregate's suffix, so the key equals the registered name, such
            // as "analyze/Delux", which main looks up. With a single repetition there is no median
            // and nothing is stored.
            Measured& m = measured[run.run_name.str()];
            for (const auto& [name, counter] : run.counters) m.counters[name] = counter.value;
            // The adjusted time is per pass in the benchmark's own unit; dividing by the units in
            // a second and multiplying by 1e3 gives milliseconds. 2,500,000 ns / 1e9 x 1e3 = 2.5.
            m.milliseconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            m.ran = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    struct Measured {
        std::map<std::string, double> counters;
        double milliseconds = 0;
        // Tells a measured benchmark from the empty entry that operator[] creates for one that was
        // filtered out.
        bool ran = false;
    };
    std::map<std::string, Measured> measured;
};

}  // namespace

int main(int argc, char** argv) {
    analysis::useDataFolder(VANTORELLE_RESOURCES_DIR);
    for (const std::string& prefix : kMachines) {
        Machine& machine = machines()[prefix];
        engine::Status loaded = loadMachine(prefix, machine);
        if (!loaded.ok()) {
            std::fprintf(stderr, "%s: %s\n", prefix.c_str(), loaded.error().c_str());
            return 1;
        }
        machine.model = std::make_unique<analysis::MachineModel>(
            analysis::MachineModel::build(*machine.rules, machine.rewards, 25, prefix).value());
        machine.monteCarlo = std::make_unique<analysis::MonteCarlo>(*machine.model);
    }

    benchmark::RegisterBenchmark("raw_generator", rawGenerator);
    for (const std::string& prefix : kMachines) {
        benchmark::RegisterBenchmark(("monte_carlo_one_core/" + prefix).c_str(), monteCarloOneCore, prefix);
        benchmark::RegisterBenchmark(("analyze/" + prefix).c_str(), analyse, prefix)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("analyze_with_loading/" + prefix).c_str(), analyseWithLoading, prefix)
            ->Unit(benchmark::kMillisecond);
    }
    // Five repetitions a benchmark unless asked otherwise; the summary reads their medians.
    std::vector<char*> arguments(argv, argv + argc);
    // Must outlive Initialize, which receives a pointer into this string.
    std::string repetitions = "--benchmark_repetitions=5";
    bool repeated = false;
    // rfind from position 0 is a prefix test, so the flag is recognised with any value.
    for (int i = 1; i < argc; ++i) repeated |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!repeated) arguments.push_back(repetitions.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double rawRate = reporter.measured["raw_generator"].counters["draws_per_second"];
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("\nSummary (targets: 50 M spins/s a core, efficiency 1/3, analysis under 5 ms)\n");
    std::printf("raw generator (pcg32): %.1f M draws/s\n", rawRate / 1e6);
    std::printf("%-14s %12s %10s %11s %10s %12s %13s %12s\n", "machine", "M spins/s", "draws", "efficiency",
                "analyze", "with loading", "M spins/s all", "per core");
    // A limit of 0 means no target, so no mark: with limit 5, 4.2 ms prints "ok" and 5.0 ms prints
    // "!!".
    auto milliseconds = [&](const std::string& name, double limit) {
        const SummaryReporter::Measured& m = reporter.measured[name];
        if (!m.ran) return std::string("-");
        char text[64];
        std::snprintf(text, sizeof text, "%.3f ms%s", m.milliseconds,
                      limit > 0 ? (m.milliseconds < limit ? " ok" : " !!") : "");
        return std::string(text);
    };
    for (const std::string& prefix : kMachines) {
        SummaryReporter::Measured& mc = reporter.measured["monte_carlo_one_core/" + prefix];
        if (!mc.ran) continue;
        const double rate = mc.counters["spins_per_second"];
        const double drawsPerSpin = mc.counters["draws_per_spin"];
        // For example 60 M spins/s x 2.2 draws / 300 M draws/s = 0.44. It is 0 when the raw
        // generator was filtered out.
        const double efficiency = rawRate > 0 ? rate * drawsPerSpin / rawRate : 0;

        analysis::RunOptions options;
        // The work grows with the cores, 20 chunks for each: 160 chunks on 8 cores.
        options.spins = 20 * analysis::kChunkSpins * cores;
        options.seed = 3;
        analysis::RunResult all = machines().at(prefix).monteCarlo->run(options);
        std::printf("%-14s %9.1f %-2s %10.3f %8.2f %-2s %12s %12s %13.1f %12.1f\n", prefix.c_str(),
                    rate / 1e6, rate >= 50e6 ? "ok" : "!!", drawsPerSpin, efficiency,
                    efficiency >= 1.0 / 3 ? "ok" : "!!", milliseconds("analyze/" + prefix, 5).c_str(),
                    milliseconds("analyze_with_loading/" + prefix, 0).c_str(), all.spinsPerSecond() / 1e6,
                    all.spinsPerSecond() / 1e6 / all.threads);
    }
    std::printf("(all: %u threads on %u cores; !! marks a missed target)\n", cores, cores);
    benchmark::Shutdown();
    engine::AutoreleasePool::current().drain();
    return 0;
}
