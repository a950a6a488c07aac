/*
 * Turns the words after a subcommand into either the exact figures of a machine or a Monte Carlo
 * run of it, printed on standard output. Both commands follow one path: arguments are parsed and
 * checked first, then prepare() loads the machine, builds its model and tries the exact analysis,
 * and last a report is built as one string and written out. Bad usage ends with 2 before the
 * machine is opened, later failures with 1. Helpers return a message on failure and nothing on
 * success, and the command picks the exit code. Errors and progress go to standard error, which
 * keeps redirected reports free of them.
 */
#include "AnalysisCommands.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Economy.h"
#include "ExactAnalysis.h"
#include "HtmlReport.h"
#include "MachineModel.h"
#include "MachineSource.h"
#include "MonteCarlo.h"
#include "ReportWriters.h"
#include "engine/base/Ref.h"

namespace {

using engine::parseWholeNumber;
using simcli::Arguments;
using simcli::executableFolder;
using simcli::fail;
using simcli::isDirectory;
using simcli::kProgram;
using simcli::wantsHelp;

// This limit of 10^15 is below 2^53, so a spin count converts to double without rounding, as the
// progress bar does.
constexpr uint64_t kMaxRunSpins = 1'000'000'000'000'000ull;
constexpr int kDefaultBet = 25;
constexpr uint64_t kConvergenceSpins = 10'000'000;

// Options both subcommands share, checked.
struct Common {
    std::string machine;
    std::string dataFolder;
    int bet = kDefaultBet;
};

// Fills common and returns a usage message for the first thing wrong, or nothing. The order
// matters to the user only in which error shows first, but the folder test has to follow the
// choice of folder.
std::optional<std::string> readCommon(const Arguments& args, Common& common) {
    if (!args.has("--machine")) return std::string("--machine PREFIX is required (see --help)");
    common.machine = args.get("--machine");
    if (common.machine.empty()) return std::string("--machine needs a machine prefix, for example Delux");
    if (common.machine.find('/') != std::string::npos)
        return "--machine takes a machine prefix, not a path: \"" + common.machine + "\"";
    // An absent --bet leaves the 25 of Common in place. The upper limit of 1000000 also makes the
    // later cast to int lossless.
    if (args.has("--bet")) {
        std::optional<uint64_t> bet = parseWholeNumber(args.get("--bet"), 1'000'000);
        if (!bet || *bet < 1)
            return "--bet must be a whole number from 1 to 1000000, not \"" + args.get("--bet") + "\"";
        common.bet = static_cast<int>(*bet);
    }
    // The default is taken from the program's own folder and not the current one, so the command
    // works from anywhere: a program in /opt/sim/bin looks in /opt/sim/bin/../Resources. That
    // default cannot be empty, so the next test catches only an empty --data.
    common.dataFolder = args.has("--data") ? args.get("--data") : executableFolder() + "/../Resources";
    if (common.dataFolder.empty()) return std::string("--data needs a folder");
    if (!isDirectory(common.dataFolder)) return "data folder \"" + common.dataFolder + "\" not found";
    return std::nullopt;
}

// Leaves threads untouched when the option is absent, so the caller's initial value is the
// default. Zero is refused when typed, although the analyze command itself starts from 0 when no
// count is given.
std::optional<std::string> readThreads(const Arguments& args, unsigned& threads) {
    if (!args.has("--threads")) return std::nullopt;
    std::optional<uint64_t> value = parseWholeNumber(args.get("--threads"), 4096);
    if (!value || *value < 1)
        return "--threads must be a whole number from 1 to 4096, not \"" + args.get("--threads") + "\"";
    threads = static_cast<unsigned>(*value);
    return std::nullopt;
}

// Unlike the other numbers, a seed has no limit below the full 64-bit range, and 0 is accepted. An
// absent option keeps the seed the caller has already put there.
std::optional<std::string> readSeed(const Arguments& args, uint64_t& seed) {
    if (!args.has("--seed")) return std::nullopt;
    std::optional<uint64_t> value = parseWholeNumber(args.get("--seed"));
    if (!value)
        return "--seed must be a whole number from 0 to 18446744073709551615, not \"" + args.get("--seed") +
               "\"";
    seed = *value;
    return std::nullopt;
}

// The machine's model and exact figures, or the exit code and message of why not.
struct Prepared {
    std::optional<analysis::OpenedMachine> machine;
    std::optional<analysis::MachineModel> model;
    std::optional<analysis::ExactFigures> exact;
    std::string exactError;
};

// Sets the data folder first because the machine is opened by its prefix alone. Returns a message
// when the machine cannot be opened or modelled; a failed exact analysis is not such an error and
// is left in exactError for the caller to judge.
std::optional<std::string> prepare(const Common& common, Prepared& prepared) {
    analysis::useDataFolder(common.dataFolder);
    engine::Result<analysis::OpenedMachine> opened = analysis::openMachine(common.machine);
    // No frame loop runs here, so the auto-released objects of loading are let go now.
    engine::AutoreleasePool::current().drain();
    if (!opened.ok())
        return "machine \"" + common.machine + "\" cannot be analysed from \"" + common.dataFolder +
               "\": " + opened.error();
    // The opened machine is moved into prepared before the model is built from its rules and
    // rewards, so both stay alive together for as long as the caller keeps prepared.
    prepared.machine = std::move(opened).value();
    engine::Result<analysis::MachineModel> model = analysis::MachineModel::build(
        *prepared.machine->rules, prepared.machine->rewards, common.bet, common.machine);
    if (!model.ok()) return model.error();
    prepared.model = std::move(model).value();
    engine::Result<analysis::ExactFigures> exact = analysis::analyseExactly(*prepared.model);
    // Exactly one of exact and exactError is filled here. The analyze command stops without exact
    // figures, while the run command can still play the machine and report without them.
    if (exact.ok()) {
        prepared.exact = std::move(exact).value();
    } else {
        prepared.exactError = exact.error();
    }
    return std::nullopt;
}

// A progress bar on standard error, drawn only on a terminal and only once a run lasts.
class ProgressBar {
public:
    // The bar is enabled only when standard error is a terminal, so logs and pipes receive no
    // carriage returns.
    explicit ProgressBar(uint64_t total) : total_(total), enabled_(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressBar() { finish(); }

    /// Clears the bar from its line.
    void finish() {
        // Clearing both flags makes a second call do nothing, so the destructor may follow an
        // explicit finish(). Updates after it draw nothing.
        if (drawn_) std::fprintf(stderr, "\r%72s\r", "");
        drawn_ = false;
        enabled_ = false;
    }

    // Runs shorter than half a second show no bar. A total of 0, which the run command allows,
    // returns here too, before it could be used as a divisor.
    void update(uint64_t done, double seconds) {
        if (!enabled_ || seconds < 0.5 || total_ == 0) return;
        constexpr int kWidth = 30;
        // The share is capped at 1 so the filled part cannot outgrow the bar. With 2,500,000 of
        // 10,000,000 spins done after 1 second, the share is 0.25, 7 of the 30 places are filled
        // (7.5 cut down), the rate is 2.5 M spins/s and 3 s are left.
        const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
        std::string bar(static_cast<std::size_t>(share * kWidth), '#');
        bar.resize(kWidth, ' ');
        const double rate = seconds > 0 ? done / seconds : 0;
        const double left = rate > 0 ? (total_ - done) / rate : 0;
        std::fprintf(stderr, "\r[%s] %5.1f %%  %7.1f M spins/s  %6.0f s left ", bar.c_str(), share * 100,
                     rate / 1e6, left);
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
};

bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing before the test matters: buffered bytes may reach the disk only now, and a failure
    // then sets the stream's error state. A file that could not be opened also ends up as false.
    out.close();
    return static_cast<bool>(out);
}

// The text is a printf format, so a literal percent sign must be doubled. The defaults it quotes
// are written out by hand and have to be changed along with kDefaultBet, kConvergenceSpins and the
// seed set in runAnalyzeCommand.
void printAnalyzeUsage() {
    std::printf(
        "Usage: %s analyze --machine PREFIX [--bet B] [--json | --csv] [--html FILE]\n"
        "Exact figures of the machine as the slot screen plays it, from every reel stop combination:\n"
        "return (base game and free spins), hit frequency, free spins, standard deviation, volatility\n"
        "index, the 90 %% interval of the return, each paying line's probability and share, and the\n"
        "credits bonus games, gift box and level rewards add.\n"
        "\n"
        "  --machine PREFIX      machine to analyse, for example Delux\n"
        "  --bet B               bet of every spin (default 25)\n"
        "  --json | --csv        write the figures as JSON or CSV instead of text\n"
        "  --html FILE           also write a self-contained HTML report with a Monte Carlo convergence run\n"
        "  --spins N, --seed S   that run's paid spins (default 10000000) and seed (default 1)\n"
        "  --threads T           its threads (default: every core)\n"
        "  --level L             player level for the gift box (default 1)\n"
        "  --spins-per-hour R    paid spins an hour, for the gift box (default 720)\n"
        "  --data DIR            asset folder holding the machine and levels files\n",
        kProgram);
}

void printRunUsage() {
    std::printf(
        "Usage: %s run --machine PREFIX --spins N [--threads T] [--seed S] [--bet B] [--json]\n"
        "Monte Carlo play of the machine with the slot screen's rules; the same seed gives the same\n"
        "figures whatever the thread count.\n"
        "\n"
        "  --machine PREFIX  machine to play, for example Delux\n"
        "  --spins N         paid spins (their free spins come on top)\n"
        "  --threads T       threads (default: every core)\n"
        "  --seed S          seed (default: a fresh one, printed)\n"
        "  --bet B           bet of every spin (default 25)\n"
        "  --json            write the figures as JSON\n"
        "  --data DIR        asset folder holding the machine and levels files\n",
        kProgram);
}

}  // namespace

int runAnalyzeCommand(int argc, char** argv) {
    // Help is looked for before parsing, so it is shown even when required options are missing or
    // others are wrong.
    if (wantsHelp(argc, argv)) {
        printAnalyzeUsage();
        return 0;
    }
    Arguments args({"--machine", "--bet", "--html", "--data", "--spins", "--seed", "--threads", "--level",
                    "--spins-per-hour"},
                   {"--json", "--csv"});
    if (auto error = args.parse(argc, argv)) return fail(2, *error);
    if (args.has("--json") && args.has("--csv")) return fail(2, "--json and --csv exclude each other");
    Common common;
    if (auto error = readCommon(args, common)) return fail(2, *error);
    // The spins, seed and threads are checked on each call but used only for the convergence run
    // of --html. A bad value is therefore a usage error even without that option.
    uint64_t spins = kConvergenceSpins;
    if (args.has("--spins")) {
        std::optional<uint64_t> value = parseWholeNumber(args.get("--spins"), kMaxRunSpins);
        if (!value || *value < 1)
            return fail(2, "--spins must be a whole number from 1 to " + std::to_string(kMaxRunSpins) +
                               ", not \"" + args.get("--spins") + "\"");
        spins = *value;
    }
    // A fixed default seed lets the HTML report's convergence run repeat from one call to the
    // next, whereas the run command draws a fresh seed.
    uint64_t seed = 1;
    unsigned threads = 0;
    if (auto error = readSeed(args, seed)) return fail(2, *error);
    if (auto error = readThreads(args, threads)) return fail(2, *error);
    analysis::EconomyAssumptions assumptions;
    if (args.has("--level")) {
        std::optional<uint64_t> level = parseWholeNumber(args.get("--level"), 100000);
        if (!level || *level < 1)
            return fail(
                2, "--level must be a whole number from 1 to 100000, not \"" + args.get("--level") + "\"");
        assumptions.level = static_cast<int>(*level);
    }
    if (args.has("--spins-per-hour")) {
        std::optional<uint64_t> rate = parseWholeNumber(args.get("--spins-per-hour"), 1'000'000);
        if (!rate || *rate < 1)
            return fail(2, "--spins-per-hour must be a whole number from 1 to 1000000, not \"" +
                               args.get("--spins-per-hour") + "\"");
        assumptions.paidSpinsPerHour = static_cast<double>(*rate);
    }

    Prepared prepared;
    if (auto error = prepare(common, prepared)) return fail(1, *error);
    // This command is about the exact figures, so here their absence ends it with the message
    // prepare() kept. The references below point into prepared, which must outlive them.
    if (!prepared.exact) return fail(1, prepared.exactError);
    const analysis::MachineModel& model = *prepared.model;
    const analysis::ExactFigures& exact = *prepared.exact;
    analysis::EconomyFigures economy = analysis::economyOf(exact, prepared.machine->levels, assumptions);

    if (args.has("--html")) {
        analysis::MonteCarlo monteCarlo(model);
        analysis::RunOptions options;
        options.spins = spins;
        options.seed = seed;
        options.threads = threads;
        options.checkpoints = analysis::convergenceCheckpoints(spins);
        ProgressBar bar(spins);
        // The callback holds a reference to bar, so bar has to live until run() returns. It is
        // finished before anything else is printed, so that an error message does not land on the
        // same line.
        options.progress = [&bar](uint64_t done, double seconds) { bar.update(done, seconds); };
        analysis::RunResult run = monteCarlo.run(options);
        bar.finish();
        // The HTML file is written before the report is printed, so when it cannot be written the
        // command ends with 1 and standard output stays empty.
        if (!writeFile(args.get("--html"), analysis::htmlReport(model, exact, economy, run)))
            return fail(1, "cannot write \"" + args.get("--html") + "\"");
    }
    std::string report = args.has("--json")  ? analysis::analysisJson(model, exact, economy)
                         : args.has("--csv") ? analysis::analysisCsv(model, exact, economy)
                                             : analysis::analysisText(model, exact, economy);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 0;
}

int runMonteCarloCommand(int argc, char** argv) {
    if (wantsHelp(argc, argv)) {
        printRunUsage();
        return 0;
    }
    Arguments args({"--machine", "--spins", "--threads", "--seed", "--bet", "--data"}, {"--json"});
    if (auto error = args.parse(argc, argv)) return fail(2, *error);
    Common common;
    if (auto error = readCommon(args, common)) return fail(2, *error);
    if (!args.has("--spins")) return fail(2, "--spins N is required (see --help)");
    std::optional<uint64_t> spins = parseWholeNumber(args.get("--spins"), kMaxRunSpins);
    // Zero spins are accepted here, unlike in the analyze command, where the convergence run needs
    // at least 1.
    if (!spins)
        return fail(2, "--spins must be a whole number from 0 to " + std::to_string(kMaxRunSpins) +
                           ", not \"" + args.get("--spins") + "\"");
    analysis::RunOptions options;
    options.spins = *spins;
    // Each draw gives 32 bits, so two make a 64-bit seed. The cast comes before the shift, or the
    // high half would be lost: draws of 2 and then 1 as low and high halves give 4294967298. A
    // --seed option replaces the result on the next line.
    options.seed = std::random_device{}() | static_cast<uint64_t>(std::random_device{}()) << 32;
    if (auto error = readSeed(args, options.seed)) return fail(2, *error);
    if (auto error = readThreads(args, options.threads)) return fail(2, *error);

    Prepared prepared;
    if (auto error = prepare(common, prepared)) return fail(1, *error);
    analysis::MonteCarlo monteCarlo(*prepared.model);
    ProgressBar bar(options.spins);
    options.progress = [&bar](uint64_t done, double seconds) { bar.update(done, seconds); };
    analysis::RunResult run = monteCarlo.run(options);
    bar.finish();
    // A null pointer tells the report writers that there are no exact figures to set beside the
    // run.
    const analysis::ExactFigures* exact = prepared.exact ? &*prepared.exact : nullptr;
    std::string report = args.has("--json") ? analysis::runJson(*prepared.model, run, exact)
                                            : analysis::runText(*prepared.model, run, exact);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 0;
}
