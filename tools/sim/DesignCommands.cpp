/*
 * Searches for a machine that meets target figures and writes it as an edited file, or compares
 * the exact figures of two machines. Both commands check their options first, let locate() turn a
 * prefix or path into an absolute file name, and then measure with the exact analysis. The tune
 * command keeps two views of the same file: the parsed content feeds the search, and the raw bytes
 * receive the changes found. These bytes are parsed again and compared with the search result
 * before replaceFile() puts them in place. The data folder is shared state and has to be set
 * before a prefix is looked up.
 */
#include "DesignCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ExactAnalysis.h"
#include "MachineCheck.h"
#include "MachineDiff.h"
#include "MachineFileEdit.h"
#include "MachineSource.h"
#include "Tuner.h"
#include "engine/base/FileUtils.h"
#include "engine/base/PlainFile.h"
#include "engine/base/PropertyList.h"
#include "engine/base/Ref.h"

namespace {

using simcli::Arguments;
using simcli::executableFolder;
using simcli::fail;
using simcli::isDirectory;
using simcli::kProgram;
using simcli::wantsHelp;

constexpr int kDefaultBet = 25;
// A status of its own lets a script tell targets that cannot be met from a refused machine (1) and
// bad usage (2).
constexpr int kUnmet = 3;

// A decimal number with an optional "%" (percentages), or nothing when the text is not one.
std::optional<double> parseNumber(std::string text, bool percentSign) {
    // One trailing sign is dropped, so "95%" reads as 95, while "95%%" keeps a sign and is refused
    // by the next test.
    if (percentSign && !text.empty() && text.back() == '%') text.pop_back();
    // strtod() alone would also take leading spaces, signs, exponents, hexadecimal, "inf" and
    // "nan". Allowing digits and points only rules these out, so "-5" and "1e3" are not numbers
    // here.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // "1.2.3" passes the character test, but strtod() stops after "1.2", so the end does not
    // match. A digit string too long for a double becomes infinite and is refused as well.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A machine named on the command line: a prefix in the data folder or a file path.
struct MachineFile {
    std::string path;
    std::string prefix;
    std::string fileName;
    /// As the messages show it: the path as given, or the file name of a prefix.
    std::string named;
};

// Fills file only on success; on failure it returns the message and leaves file as it was. A
// prefix search sets the data folder, but a path does not, so callers that need the folder later
// set it themselves.
std::optional<std::string> locate(const std::string& named, const std::string& dataFolder,
                                  MachineFile& file) {
    // A slash or a name ending in .plist marks a path, anything else a prefix: "Delux" is looked
    // up as DeluxSlotItems.plist, while "Delux.plist" is a file in the current folder. The size
    // test needs at least one character before the ending.
    const bool isPath = named.find('/') != std::string::npos ||
                        (named.size() > 6 && named.compare(named.size() - 6, 6, ".plist") == 0);
    std::string path;
    if (isPath) {
        engine::Result<std::string> absolute = engine::absoluteFileName(named);
        if (!absolute.ok()) return "machine file \"" + named + "\": " + absolute.error();
        path = absolute.value();
    } else {
        analysis::useDataFolder(dataFolder);
        path = engine::FileUtils::getInstance().fullPathForFilename(named + "SlotItems.plist");
        // An empty path means the lookup found nothing, and it must stay empty for the test below.
        // Making it absolute regardless could turn "not found" into the name of some folder.
        if (engine::Result<std::string> absolute = engine::absoluteFileName(path);
            !path.empty() && absolute.ok())
            path = absolute.value();
        if (path.empty())
            return "no machine \"" + named + "\" in \"" + dataFolder + "\" (" + named + "SlotItems.plist)";
    }
    if (!engine::FileUtils::getInstance().isFileExist(path)) return "machine file \"" + path + "\" not found";
    file.path = path;
    // A path has no prefix typed by the user, so one is derived from the file name. It also forms
    // the default output name of the tune command.
    file.prefix = isPath ? analysis::prefixOfFile(path) : named;
    std::size_t slash = path.rfind('/');
    file.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    file.named = isPath ? named : file.fileName;
    return std::nullopt;
}

std::string dataFolderOf(const Arguments& args) {
    return args.has("--data") ? args.get("--data") : executableFolder() + "/../Resources";
}

// Leaves bet alone when the option is absent, so the default is whatever the caller has set: the
// request's own value for tune, kDefaultBet for diff.
std::optional<std::string> readBet(const Arguments& args, int& bet) {
    if (!args.has("--bet")) return std::nullopt;
    std::optional<uint64_t> value = engine::parseWholeNumber(args.get("--bet"), 1'000'000);
    if (!value || *value < 1)
        return "--bet must be a whole number from 1 to 1000000, not \"" + args.get("--bet") + "\"";
    bet = static_cast<int>(*value);
    return std::nullopt;
}

// Compares device and inode and not the names, so a link or another spelling of the path is
// recognised as the same file. If either file does not exist, the answer is false.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Writes through a new file beside the target and a rename, so a failed write leaves the old one whole.
std::optional<std::string> replaceFile(const std::string& path, const std::string& bytes) {
    const std::string folder = engine::parentFolder(path);
    // The scratch file sits in the target's folder because rename() works only within one file
    // system, where it swaps the file in one step. The process number keeps two runs at the same
    // target from sharing a scratch file.
    const std::string scratch = path + ".tune-" + std::to_string(::getpid());
    if (engine::Status written = engine::writeNewFile(scratch, bytes); !written.ok())
        return "cannot write \"" + path + "\": " + written.error();
    ::chmod(scratch.c_str(), 0644);
    // After a failed rename the target still holds its old content, and the scratch file is
    // removed so that nothing is left beside it.
    if (std::rename(scratch.c_str(), path.c_str()) != 0) {
        std::remove(scratch.c_str());
        return "cannot write \"" + path + "\" (folder \"" + (folder.empty() ? "." : folder) + "\")";
    }
    return std::nullopt;
}

// This is a printf format, so literal percent signs are doubled, and the values at the end must
// stay in the order of %s and %d. The tolerances are plain text here and again in the target line
// of runTuneCommand, so a change to one needs the other.
void printTuneUsage() {
    std::printf(
        "Usage: %s tune --machine P --rtp R [--volatility V] [--hit-frequency H] [--vary LIST]\n"
        "                          [--out FILE | --dry-run] [--bet B] [--data DIR]\n"
        "Searches the machine's knobs for a machine that meets the targets as the slot screen plays it,\n"
        "measured by the exact analysis, changing as few knobs as it can (at most %d). Prints the figures\n"
        "before and after and each knob changed, and writes the machine file with only those values\n"
        "changed (every other byte of an XML file, comments and key order included, stays as it was).\n"
        "\n"
        "  --machine P        machine prefix in the data folder (Delux) or a machine file's path\n"
        "  --rtp R            target return in percent (95 or 95%%), met within 0.01 percentage points\n"
        "  --volatility V     target volatility index (1.645 x the standard deviation of a paid spin's\n"
        "                     result in bets), met within 2 %% of V\n"
        "  --hit-frequency H  target hit frequency in percent, met within 0.5 percentage points\n"
        "  --vary LIST        knobs to search, comma-separated (default WinChance,chance):\n"
        "                       WinChance      whole percent, 1 to 99\n"
        "                       chance         every reward's chance a win can reach, 1 to 100\n"
        "                       amounts        every reward's pay (multiplier x bet), 1 to 100000\n"
        "                       multipliers    the wild's and other symbols' multipliers, 1 to 100\n"
        "                       free-spins     the free-spin symbols' counts, 1 to 100\n"
        "                     or single knobs: chance:12_12_12, amount:12_12_12, multiplier:42, "
        "free-spins:56\n"
        "  --out FILE         file to write (default: <prefix>TunedSlotItems.plist in the current folder,\n"
        "                     which the game opens as machine <prefix>Tuned); the original file is\n"
        "                     replaced only when FILE names it\n"
        "  --dry-run          write nothing\n"
        "  --bet B            bet the figures are computed at (default 25)\n"
        "  --data DIR         asset folder holding the machine files\n"
        "\n"
        "The search gives up after 1000000 evaluations (20000 when pays, multipliers or counts vary),\n"
        "up to half a minute, and reports the closest machine.\n"
        "\n"
        "Exit status: 0 targets met (file written), 1 the machine is refused or cannot be analysed or the\n"
        "file cannot be written, 2 bad usage, 3 the targets cannot be met together (the closest machine\n"
        "found is shown and why; nothing is written).\n",
        kProgram, analysis::kMaxChangedKnobs);
}

void printDiffUsage() {
    std::printf(
        "Usage: %s diff A B [--json] [--html FILE] [--bet B] [--data DIR]\n"
        "The exact PAR sheets of two machines side by side with their differences: return (base game,\n"
        "free spins), hit frequency, volatility, largest pay, and each paying line's probability and\n"
        "share of the return. A and B are machine prefixes in the data folder or machine file paths.\n"
        "\n"
        "  --json       write the comparison as JSON instead of text\n"
        "  --html FILE  also write it as one self-contained HTML page\n"
        "  --bet B      bet the figures are computed at (default 25)\n"
        "  --data DIR   asset folder holding the machine files\n"
        "\n"
        "Exit status: 0 done (whether or not the machines differ), 1 a machine cannot be read, is\n"
        "refused or cannot be analysed, 2 bad usage.\n",
        kProgram);
}

// Takes a fraction, not a percentage: 0.95 becomes "95.0000 %".
std::string percentText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f %%", value * 100);
    return text;
}

void printFigures(const analysis::TuneResult& r) {
    auto row = [](const char* name, const std::string& before, const std::string& after) {
        std::printf("  %-22s %14s %14s\n", name, before.c_str(), after.c_str());
    };
    auto plain = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", value);
        return std::string(text);
    };
    std::printf("  %-22s %14s %14s\n", "", "before", "after");
    row("return", percentText(r.before.rtp), percentText(r.after.rtp));
    row("  base game", percentText(r.before.rtpBase), percentText(r.after.rtpBase));
    row("  free spins", percentText(r.before.rtpFreeSpins), percentText(r.after.rtpFreeSpins));
    row("hit frequency", percentText(r.before.hitFrequency), percentText(r.after.hitFrequency));
    row("volatility index", plain(r.before.volatilityIndex), plain(r.after.volatilityIndex));
    row("largest pay (x bet)", plain(r.before.largestPay), plain(r.after.largestPay));
}

void printChanges(const analysis::TuneResult& r) {
    // No changes can mean two opposite things, a machine that already fits or a search that found
    // nothing closer, and only r.met tells them apart.
    if (r.changes.empty()) {
        std::printf(r.met ? "No knob changed: the machine already meets the targets.\n"
                          : "No knob changed: no machine found comes closer than the original.\n");
        return;
    }
    std::printf("%zu knob%s changed:\n", r.changes.size(), r.changes.size() == 1 ? "" : "s");
    for (const analysis::KnobChange& change : r.changes)
        std::printf("  %-24s %6d -> %d\n", change.knob.name().c_str(), change.knob.inFile, change.to);
}

}  // namespace

int runTuneCommand(int argc, char** argv) {
    if (wantsHelp(argc, argv)) {
        printTuneUsage();
        return 0;
    }
    // With kOnce a repeated option is an error, so two different targets or output files cannot
    // silently override each other.
    Arguments args(
        {"--machine", "--rtp", "--volatility", "--hit-frequency", "--vary", "--out", "--bet", "--data"},
        {"--dry-run"}, Arguments::kOnce);
    if (auto error = args.parse(argc, argv)) return fail(2, *error);
    if (!args.has("--machine")) return fail(2, "--machine P is required (see --help)");
    if (!args.has("--rtp")) return fail(2, "--rtp R is required (see --help)");
    if (args.has("--out") && args.has("--dry-run")) return fail(2, "--out and --dry-run exclude each other");
    analysis::TuneRequest request;
    std::optional<double> rtp = parseNumber(args.get("--rtp"), true);
    // The limits apply to the percentage as typed, and the request holds fractions: 95 is stored
    // as 0.95, and the highest value, 1000, as 10.
    if (!rtp || *rtp <= 0 || *rtp > 1000)
        return fail(2, "--rtp must be a percentage above 0 and at most 1000, such as 95, not \"" +
                           args.get("--rtp") + "\"");
    request.targets.rtp = *rtp / 100;
    if (args.has("--hit-frequency")) {
        std::optional<double> hit = parseNumber(args.get("--hit-frequency"), true);
        if (!hit || *hit <= 0 || *hit >= 100)
            return fail(2, "--hit-frequency must be a percentage between 0 and 100, not \"" +
                               args.get("--hit-frequency") + "\"");
        request.targets.hitFrequency = *hit / 100;
    }
    // Volatility and hit frequency are optional targets. When not given they stay as the request
    // has them, and the target line printed later tests each one before reading it.
    if (args.has("--volatility")) {
        std::optional<double> volatility = parseNumber(args.get("--volatility"), false);
        if (!volatility || *volatility <= 0)
            return fail(2, "--volatility must be a number above 0, such as 8.5, not \"" +
                               args.get("--volatility") + "\"");
        request.targets.volatilityIndex = *volatility;
    }
    if (args.has("--vary")) request.knobList = args.get("--vary");
    if (auto error = readBet(args, request.bet)) return fail(2, *error);
    const std::string dataFolder = dataFolderOf(args);
    if (dataFolder.empty() || !isDirectory(dataFolder))
        return fail(2, "data folder \"" + dataFolder + "\" not found");

    MachineFile file;
    if (auto error = locate(args.get("--machine"), dataFolder, file)) return fail(1, *error);
    // An empty outPath stands for a dry run from here on; it is tested again just before the file
    // would be written.
    std::string outPath;
    std::string outName;
    if (!args.has("--dry-run")) {
        // The default name has no folder, so the file lands in the current folder and not beside
        // the original. For the prefix Delux it is DeluxTunedSlotItems.plist.
        const std::string named =
            args.has("--out") ? args.get("--out") : file.prefix + "TunedSlotItems.plist";
        if (named.empty()) return fail(2, "--out needs a file name");
        engine::Result<std::string> absolute = engine::absoluteFileName(named);
        if (!absolute.ok()) return fail(2, "--out \"" + named + "\": " + absolute.error());
        outPath = absolute.value();
        outName = named;
        if (!args.has("--out")) {
            // A file the user did not name is not replaced: the default output must not exist yet.
            // With --out the user has chosen the target, so an existing file, even the original,
            // may be replaced.
            if (sameFile(outPath, file.path) || ::access(outPath.c_str(), F_OK) == 0)
                return fail(2, "\"" + outPath + "\" exists; name it with --out to replace it");
        }
        // Problems with the target are reported before the search starts, as that can take up to
        // half a minute.
        if (std::string problem = engine::plainFileProblem(outPath); !problem.empty())
            return fail(2, "--out \"" + outPath + "\" " + problem);
    }

    // Needed even after locate(), which sets the folder only for a prefix and not for a path.
    analysis::useDataFolder(dataFolder);
    // The file is read twice on purpose. The raw bytes are what the edits are applied to, so that
    // everything else in the file can stay as it was, and the parsed map is what the search works
    // on.
    engine::Result<std::string> bytes = engine::FileUtils::getInstance().readFile(file.path);
    if (!bytes.ok()) return fail(1, bytes.error());
    engine::Result<engine::VariantMap> content = engine::FileUtils::getInstance().readValueMap(file.path);
    if (!content.ok()) return fail(1, content.error());
    request.machine = content.value();
    request.fileName = file.fileName;
    request.prefix = file.prefix;

    analysis::CandidateRules rules;
    engine::Result<analysis::TuneResult> tuned = analysis::tuneMachine(request, rules);
    engine::AutoreleasePool::current().drain();
    if (!tuned.ok()) return fail(1, "machine \"" + file.path + "\": " + tuned.error());
    const analysis::TuneResult& r = tuned.value();

    std::printf("Tuning %s (%s) at a bet of %d\n", file.prefix.c_str(), file.named.c_str(), request.bet);
    std::printf("Targets: return %s within 0.01 pp", percentText(request.targets.rtp).c_str());
    if (request.targets.volatilityIndex)
        std::printf(", volatility index %.3f within 2 %%", *request.targets.volatilityIndex);
    if (request.targets.hitFrequency)
        std::printf(", hit frequency %s within 0.5 pp", percentText(*request.targets.hitFrequency).c_str());
    std::printf("\nKnobs searched: %zu (%s)\n", r.knobs.size(), request.knobList.c_str());
    printFigures(r);
    std::printf("Searched %llu machines in %.3f s (%.0f evaluations a second).\n",
                static_cast<unsigned long long>(r.evaluations), r.seconds,
                r.seconds > 0 ? static_cast<double>(r.evaluations) / r.seconds : 0.0);
    if (!r.met) {
        printChanges(r);
        // Standard output is flushed before the message goes to standard error, so that "shown
        // above" holds when both end up in the same place.
        std::fflush(stdout);
        return fail(kUnmet, "the targets cannot be met together; the closest machine found is shown above (" +
                                r.why + "); nothing was written");
    }
    printChanges(r);

    std::vector<analysis::FileEdit> edits;
    // Each edit pairs a knob's place in the file with its new value. Without changes the list is
    // empty, and the steps below still run.
    for (const analysis::KnobChange& change : r.changes) edits.push_back({change.knob.path(), change.to});
    engine::Result<analysis::EditedFile> edited = analysis::editMachineFile(bytes.value(), edits);
    if (!edited.ok()) return fail(1, "cannot edit \"" + file.path + "\": " + edited.error());

    // What is written must be what was measured: the edited bytes are read and checked once more.
    engine::Result<engine::Variant> reread = engine::parsePropertyList(edited.value().bytes);
    // Compares the whole parsed content, not just the changed knobs, so an edit that hit the wrong
    // place or disturbed another value stops the command before it writes.
    if (!reread.ok() || !(reread.value().asMap() == r.machine))
        return fail(1, "the edited file does not hold the machine found; nothing was written");
    // A dry run leaves only at this point, so it has also gone through the editing and the
    // comparison and reports their errors.
    if (outPath.empty()) {
        std::fflush(stdout);
        return 0;
    }
    if (auto error = replaceFile(outPath, edited.value().bytes)) return fail(1, *error);
    std::printf("Wrote %s (%s).\n", outName.c_str(),
                edited.value().method == analysis::EditMethod::InPlace
                    ? "only the changed values differ from the original"
                    : "a binary property list written anew with the changed values");
    std::fflush(stdout);
    return 0;
}

int runDiffCommand(int argc, char** argv) {
    if (wantsHelp(argc, argv)) {
        printDiffUsage();
        return 0;
    }
    // The two machines are positional words, so they must be allowed here; without kPositionals
    // the first of them would be refused as an unknown option.
    Arguments args({"--html", "--bet", "--data"}, {"--json"}, Arguments::kOnce | Arguments::kPositionals);
    if (auto error = args.parse(argc, argv)) return fail(2, *error);
    // Exactly two are required, because the code after the loop reads entries 0 and 1 of each
    // vector without a further test.
    if (args.positional().size() != 2)
        return fail(2, "diff takes two machines, A and B (prefixes or files), not " +
                           std::to_string(args.positional().size()) + " (see --help)");
    int bet = kDefaultBet;
    if (auto error = readBet(args, bet)) return fail(2, *error);
    if (args.has("--html") && args.get("--html").empty()) return fail(2, "--html needs a file name");
    const std::string dataFolder = dataFolderOf(args);
    if (dataFolder.empty() || !isDirectory(dataFolder))
        return fail(2, "data folder \"" + dataFolder + "\" not found");

    analysis::useDataFolder(dataFolder);
    analysis::CandidateRules rules;
    std::vector<analysis::MachineModel> models;
    std::vector<analysis::ExactFigures> figures;
    std::vector<std::string> labels;
    // Each machine passes through the same steps with the same bet and rules, which is what makes
    // the figures comparable. The first failure ends the command, so after the loop the three
    // vectors hold one entry for each machine, in the order given.
    for (const std::string& named : args.positional()) {
        MachineFile file;
        if (auto error = locate(named, dataFolder, file)) return fail(1, *error);
        engine::Result<engine::VariantMap> machine =
            analysis::readCheckedMachine(file.path, rules, file.prefix);
        if (!machine.ok()) return fail(1, "machine \"" + named + "\": " + machine.error());
        engine::Result<analysis::MachineModel> model = rules.model(machine.value(), bet, file.prefix);
        if (!model.ok()) return fail(1, "machine \"" + named + "\": " + model.error());
        engine::Result<analysis::ExactFigures> exact = analysis::analyseExactly(model.value());
        if (!exact.ok()) return fail(1, "machine \"" + named + "\": " + exact.error());
        models.push_back(std::move(model).value());
        figures.push_back(std::move(exact).value());
        labels.push_back(file.prefix + " (" + file.named + ")");
    }
    engine::AutoreleasePool::current().drain();
    // The addresses are taken only after the loop, since a push_back() may move the elements and
    // leave earlier pointers dangling. The vectors must not change from here on while diff is in
    // use.
    analysis::MachineDiff diff =
        analysis::diffMachines({labels[0], &models[0], &figures[0]}, {labels[1], &models[1], &figures[1]});
    if (args.has("--html")) {
        std::ofstream out(args.get("--html"), std::ios::binary | std::ios::trunc);
        out << analysis::diffHtml(diff);
        out.close();
        // The stream is tested after close(), so a failure to open, to write or to flush the last
        // bytes is caught by one check. The report on standard output is then not printed.
        if (!out) return fail(1, "cannot write \"" + args.get("--html") + "\"");
    }
    const std::string report = args.has("--json") ? analysis::diffJson(diff) : analysis::diffText(diff);
    // Written by length and not as a printf format, because the report may contain percent signs.
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 0;
}
