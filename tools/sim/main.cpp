// vantorelle-sim: plays spins of one machine without a screen and prints the payout report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "AnalysisCommands.h"
#include "CommandLine.h"
#include "DesignCommands.h"
#include "GameIdentity.h"
#include "SlotStatsManager.h"
#include "SlotsDataManager.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/scene/Services.h"

#ifndef VANTORELLE_VERSION
// Used when the build passes no version; --version then prints the program's name followed by
// "unknown".
#define VANTORELLE_VERSION "unknown"
#endif

namespace {

using engine::parseWholeNumber;
using simcli::executableFolder;
using simcli::fail;
using simcli::isDirectory;
using simcli::kProgram;

// At the fixed bet of 25 the largest run stakes 25 x 10^15 = 2.5 x 10^16, while a signed 64-bit
// number reaches about 9.2 x 10^18.
constexpr uint64_t kMaxSpins = 1'000'000'000'000'000ull;  // keeps bet x spins far inside 64 bits

// The text holds five %s, one for the usage line and one for each subcommand, and kProgram is
// passed once for each. A new subcommand line needs one more argument, or fprintf reads past those
// it was given.
void printUsage(FILE* to) {
    std::fprintf(to,
                 "Usage: %s --machine PREFIX [--spins N] [--seed S] [--data DIR]\n"
                 "Plays N spins (default 10000) of the machine PREFIX (its file is PREFIXSlotItems.plist)\n"
                 "at a bet of 25 and prints the payout report.\n"
                 "\n"
                 "  --machine PREFIX  machine to simulate, for example Delux\n"
                 "  --spins N         spins to play, free spins won come on top (default 10000)\n"
                 "  --seed S          seed of a reproducible random source (default: the system's)\n"
                 "  --data DIR        asset folder holding the machine and levels files\n"
                 "                    (default: the Resources folder next to the program's folder)\n"
                 "  --help            this text\n"
                 "  --version         the program's version\n"
                 "\n"
                 "%s analyze --machine PREFIX ...  exact figures of the machine (see analyze --help)\n"
                 "%s run --machine PREFIX --spins N ...  fast Monte Carlo play (see run --help)\n"
                 "%s tune --machine PREFIX --rtp R ...  tune the machine to targets (see tune --help)\n"
                 "%s diff A B ...  compare two machines' exact figures (see diff --help)\n",
                 kProgram, kProgram, kProgram, kProgram, kProgram);
}

// An empty seed leaves the random source of the services as it is, and an empty dataFolder is
// replaced by the default folder once all arguments are read.
struct Options {
    std::string machine;
    uint64_t spins = 10000;
    std::optional<uint64_t> seed;
    std::string dataFolder;
};

}  // namespace

int main(int argc, char** argv) {
    // Set ahead of the dispatch below, so the subcommands run under the same identity as the plain
    // simulation.
    engine::setAppIdentity(gameIdentity());
    // A subcommand counts only as the first argument. Program name and subcommand are both cut
    // off: "tune --machine Delux" arrives here with argc 4, and runTuneCommand gets argc 2 with
    // "--machine" at index 0.
    if (argc > 1 && std::string(argv[1]) == "analyze") return runAnalyzeCommand(argc - 2, argv + 2);
    if (argc > 1 && std::string(argv[1]) == "run") return runMonteCarloCommand(argc - 2, argv + 2);
    if (argc > 1 && std::string(argv[1]) == "tune") return runTuneCommand(argc - 2, argv + 2);
    if (argc > 1 && std::string(argv[1]) == "diff") return runDiffCommand(argc - 2, argv + 2);
    Options options;
    bool machineGiven = false;
    engine::CommandLine line(argc, argv,
                             {{"--help"},
                              {"-h"},
                              {"--version"},
                              {"--machine", true},
                              {"--spins", true},
                              {"--seed", true},
                              {"--data", true}});
    // Arguments take effect in the order given: --help or --version ends the program as soon as it
    // is reached, and a later value that passes its checks replaces an earlier one.
    while (std::optional<engine::CommandArgument> argument = line.next()) {
        const std::string& name = argument->name;
        const std::string& value = argument->value;
        // Checked before the name or value is used, so the branches below work only on arguments
        // that passed.
        if (std::string error = simcli::argumentError(*argument); !error.empty()) return fail(2, error);
        if (name == "--help" || name == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (name == "--version") {
            std::printf("%s %s\n", kProgram, VANTORELLE_VERSION);
            return 0;
        }
        if (name == "--machine") {
            if (value.empty()) return fail(2, "--machine needs a machine prefix, for example Delux");
            // The prefix becomes the start of a file name, so a slash would make it point into
            // another folder instead of naming a machine.
            if (value.find('/') != std::string::npos) {
                return fail(2, "--machine takes a machine prefix, not a path: \"" + value + "\"");
            }
            options.machine = value;
            machineGiven = true;
        } else if (name == "--spins") {
            // The limit is applied while parsing, which is what lets the count be cast to a signed
            // 64-bit number further down without changing its value.
            std::optional<uint64_t> spins = parseWholeNumber(value, kMaxSpins);
            if (!spins) {
                return fail(2, "--spins must be a whole number from 0 to " + std::to_string(kMaxSpins) +
                                   ", not \"" + value + "\"");
            }
            options.spins = *spins;
        } else if (name == "--seed") {
            std::optional<uint64_t> seed = parseWholeNumber(value);
            if (!seed)
                return fail(
                    2, "--seed must be a whole number from 0 to 18446744073709551615, not \"" + value + "\"");
            options.seed = *seed;
        } else {
            // This branch takes whatever name is left as --data, so an option added to the list
            // above needs its own branch before it.
            if (value.empty()) return fail(2, "--data needs a folder");
            options.dataFolder = value;
        }
    }
    if (!machineGiven) return fail(2, "--machine PREFIX is required (see --help)");

    // Filled in before the check below, so the default folder is tested just like a given one. A
    // program in /opt/sim/bin looks in /opt/sim/bin/../Resources, which is /opt/sim/Resources.
    if (options.dataFolder.empty()) options.dataFolder = executableFolder() + "/../Resources";
    if (!isDirectory(options.dataFolder))
        return fail(2, "data folder \"" + options.dataFolder + "\" not found");

    engine::Services services;
    // Tests whether a seed was given, not its value, so --seed 0 also selects the reproducible
    // source.
    if (options.seed) services.random = std::make_shared<engine::SeededRandomSource>(*options.seed);
    // Named so that it lives until main returns; an unnamed temporary would end on this line,
    // before the machine is loaded and played. The services are moved from here and not used
    // again.
    engine::ScopedServices installed(std::move(services));

    // Machine and levels files may sit at the root of the asset folder or where the game looks for
    // its property lists.
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setResourceRoot(options.dataFolder);
    files.setSearchPaths({"", "Graphics/data", "Graphics"});

    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // Needs the resource root and search paths set above. A failure here ends with code 1, whereas
    // a missing data folder counts as bad usage and gives 2.
    engine::Status loaded = rules->loadSlots(options.machine);
    if (!loaded.ok()) {
        // This early return skips the drain at the end of main, so the pool is emptied here as
        // well.
        engine::AutoreleasePool::current().drain();
        return fail(1, "machine \"" + options.machine + "\" cannot be simulated from \"" +
                           options.dataFolder + "\": " + loaded.error());
    }

    // The report goes to standard output; anything logged before it (diagnostics) stays on standard error.
    bool reportStarted = false;
    engine::setLogSink([&reportStarted](const std::string& text) {
        // The flag is set before the stream is chosen, so the line of asterisks itself already
        // goes to standard output, and so does everything after it. The text must match exactly:
        // if the report opened with another line, it would stay on standard error.
        if (!reportStarted && text == "*************************") reportStarted = true;
        std::FILE* to = reportStarted ? stdout : stderr;
        std::fprintf(to, "%s\n", text.c_str());
    });
    SlotStatsManager::sharedManager()->doSimulatiosn(static_cast<int64_t>(options.spins));
    // The sink refers to the local reportStarted, so it is replaced before that variable goes
    // away, and before the drain below can release objects that log.
    engine::setLogSink(engine::LogSink());
    // No frame loop runs here, so the auto-released objects are let go once, at the end.
    engine::AutoreleasePool::current().drain();
    std::fflush(stdout);
    return 0;
}
