// The spin path's figures beside the generator they draw from, one TAB-separated row each:
//   figure  value  unit  reference  reference_value  ratio  goal
// - the simulator's spin (the game's outcome selection, as `vantorelle-sim --machine Delux --seed 1`
//   plays it) against a loop making the same number of draws from the same seeded source;
// - Monte Carlo play of each machine on one thread and on every core the process may use, against a
//   loop drawing the same numbers from the same generator streams; on processors with the vector
//   picks, also one thread with the scalar ones.
// Each figure is the best of a few runs: other work on the machine only ever slows a run down.
//
//   spin_bench [--header] [--data DIR] [--spins N]

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <pcg_random.hpp>
#include <string>
#include <thread>
#include <vector>

#include "MachineModel.h"
#include "MachineSource.h"
#include "MonteCarlo.h"
#include "SlotStatsManager.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/scene/Services.h"

namespace {

const std::vector<std::string> kMachines = {"Delux", "SuperSpin", "Flery", "TenGrand", "TripleHundred"};
constexpr int kRuns = 5;

double seconds(const std::function<void()>& work) {
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void row(const std::string& figure, double value, const char* unit, const std::string& reference,
         double referenceValue, const std::string& goal) {
    std::printf("%s\t%.4g\t%s\t%s\t%.4g\t%.2f\t%s\n", figure.c_str(), value, unit, reference.c_str(),
                referenceValue, referenceValue != 0 ? value / referenceValue : 0.0, goal.c_str());
}

// Counts the draws while handing on those of the seeded source.
class CountingSource : public engine::RandomSource {
public:
    explicit CountingSource(uint64_t seed) : inner_(seed) {}
    uint32_t arc4random() override {
        ++draws;
        return inner_.arc4random();
    }
    long lrand48() override {
        ++draws;
        return inner_.lrand48();
    }
    double randomReal(double min, double max) override {
        ++draws;
        return inner_.randomReal(min, max);
    }
    uint64_t draws = 0;

private:
    engine::SeededRandomSource inner_;
};

void simulate(int64_t spins, const std::shared_ptr<engine::RandomSource>& source) {
    engine::Services services;
    services.random = source;
    engine::ScopedServices installed(std::move(services));
    engine::setLogSink([](const std::string&) {});
    SlotStatsManager::sharedManager()->doSimulatiosn(spins);
    engine::setLogSink(engine::LogSink());
}

void simulatorRows(int64_t spins) {
    if (!analysis::openMachine("Delux").ok()) return;
    engine::AutoreleasePool::current().drain();
    auto counting = std::make_shared<CountingSource>(1);
    simulate(spins, counting);
    const uint64_t draws = counting->draws;
    const double spin = seconds([&] { simulate(spins, std::make_shared<engine::SeededRandomSource>(1)); });
    // The same draws from the same source, through the same interface.
    const double floor = seconds([&] {
        engine::SeededRandomSource seeded(1);
        engine::RandomSource& source = seeded;
        uint32_t sum = 0;
        for (uint64_t i = 0; i < draws; ++i) sum += source.arc4random();
        volatile uint32_t kept = sum;
        (void)kept;
    });
    const double perSpin = 1e6 / static_cast<double>(spins);
    row("simulator spin, Delux seed 1 (" + std::to_string(draws / spins) + " draws a spin)", spin * perSpin,
        "us/spin", "generator floor, same draws", floor * perSpin, "< 0.5 us/spin");
}

struct ChunkPlan {
    uint64_t chunk;
    uint64_t spins;
    uint64_t draws;
};

// The numbers a run's chunks draw, each from its own stream, with nothing but a sum made of them.
uint32_t drawOnly(uint64_t seed, const std::vector<ChunkPlan>& plan, std::size_t first, std::size_t step) {
    uint32_t sum = 0;
    for (std::size_t i = first; i < plan.size(); i += step) {
        pcg32 rng(analysis::MonteCarlo::streamSeed(seed, plan[i].chunk), plan[i].chunk);
        for (uint64_t n = 0; n < plan[i].draws; ++n) sum += rng();
    }
    return sum;
}

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

void monteCarloRows() {
    constexpr uint64_t kSeed = 7;
    constexpr uint64_t kChunks = 24;
    const unsigned cores = usableCores();
    for (const std::string& prefix : kMachines) {
        engine::Result<analysis::OpenedMachine> opened = analysis::openMachine(prefix);
        engine::AutoreleasePool::current().drain();
        if (!opened.ok()) {
            std::fprintf(stderr, "spin_bench: %s: %s\n", prefix.c_str(), opened.error().c_str());
            continue;
        }
        engine::Result<analysis::MachineModel> model =
            analysis::MachineModel::build(*opened.value().rules, opened.value().rewards, 25, prefix);
        if (!model.ok()) continue;
        const analysis::MonteCarlo monteCarlo(model.value());

        // One thread: whole chunks in turn.
        std::vector<ChunkPlan> plan;
        for (uint64_t chunk = 0; chunk < kChunks; ++chunk) {
            const analysis::RunCounters c = monteCarlo.playChunk(kSeed, chunk, analysis::kChunkSpins);
            plan.push_back({chunk, c.spins, 2 * (c.spins + c.freeSpins)});
        }
        const double played = seconds([&] {
            for (const ChunkPlan& p : plan) {
                volatile int64_t kept = monteCarlo.playChunk(kSeed, p.chunk, p.spins).basePay;
                (void)kept;
            }
        });
        const double drawn = seconds([&] {
            volatile uint32_t kept = drawOnly(kSeed, plan, 0, 1);
            (void)kept;
        });
        const double spins = static_cast<double>(kChunks * analysis::kChunkSpins);
        row("Monte Carlo, " + prefix + ", 1 thread", spins / played / 1e6, "M spins/s",
            "generator-only loop, same numbers", spins / drawn / 1e6, ">= 0.70 of the loop");
        // What processors with narrower vectors, or none, get.
        const std::pair<analysis::MonteCarlo::Picks, const char*> narrower[] = {
            {analysis::MonteCarlo::Picks::Avx2, "256-bit picks"},
            {analysis::MonteCarlo::Picks::Scalar, "scalar picks"}};
        for (const auto& [picks, path] : narrower) {
            if (!analysis::MonteCarlo::runs(picks)) continue;
            const analysis::MonteCarlo narrow(model.value(), picks);
            const double playedNarrow = seconds([&] {
                for (const ChunkPlan& p : plan) {
                    volatile int64_t kept = narrow.playChunk(kSeed, p.chunk, p.spins).basePay;
                    (void)kept;
                }
            });
            row("Monte Carlo, " + prefix + ", 1 thread, " + path, spins / playedNarrow / 1e6, "M spins/s",
                "generator-only loop, same numbers", spins / drawn / 1e6, ">= 0.70 of the loop");
        }

        if (cores < 2) continue;
        // Every core: the run as the command makes it, against the same draws split over as many threads.
        std::vector<ChunkPlan> wide;
        const uint64_t wideChunks = 8 * cores;
        analysis::RunOptions options;
        options.spins = wideChunks * analysis::kChunkSpins;
        options.threads = cores;
        options.seed = kSeed;
        for (uint64_t chunk = 0; chunk < wideChunks; ++chunk) {
            const analysis::RunCounters c = monteCarlo.playChunk(kSeed, chunk, analysis::kChunkSpins);
            wide.push_back({chunk, c.spins, 2 * (c.spins + c.freeSpins)});
        }
        auto playWide = [&options](const analysis::MonteCarlo& picked) {
            return seconds([&] {
                volatile double kept = picked.run(options).rtp();
                (void)kept;
            });
        };
        const double playedWide = playWide(monteCarlo);
        const double drawnWide = seconds([&] {
            std::vector<std::thread> threads;
            std::vector<uint32_t> sums(cores);
            for (unsigned t = 0; t < cores; ++t)
                threads.emplace_back([&, t] { sums[t] = drawOnly(kSeed, wide, t, cores); });
            for (std::thread& thread : threads) thread.join();
            volatile uint32_t kept = sums[0];
            (void)kept;
        });
        const double wideSpins = static_cast<double>(options.spins);
        row("Monte Carlo, " + prefix + ", " + std::to_string(cores) + " threads on " + std::to_string(cores) +
                " cores",
            wideSpins / playedWide / 1e6, "M spins/s", "generator-only loop, same numbers, same threads",
            wideSpins / drawnWide / 1e6, ">= 0.70 of the loop");
        for (const auto& [picks, path] : narrower) {
            if (!analysis::MonteCarlo::runs(picks)) continue;
            const double playedNarrow = playWide(analysis::MonteCarlo(model.value(), picks));
            row("Monte Carlo, " + prefix + ", " + std::to_string(cores) + " threads on " +
                    std::to_string(cores) + " cores, " + path,
                wideSpins / playedNarrow / 1e6, "M spins/s",
                "generator-only loop, same numbers, same threads", wideSpins / drawnWide / 1e6,
                ">= 0.70 of the loop");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string data = VANTORELLE_RESOURCES_DIR;
    int64_t spins = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--header") {
            std::printf("figure\tvalue\tunit\treference\treference_value\tratio\tgoal\n");
        } else if (argument == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (argument == "--spins" && i + 1 < argc) {
            spins = std::max<int64_t>(1, std::atoll(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--header] [--data DIR] [--spins N]\n", argv[0]);
            return 2;
        }
    }
    analysis::useDataFolder(data);
    simulatorRows(spins);
    monteCarloRows();
    engine::AutoreleasePool::current().drain();
    return 0;
}
