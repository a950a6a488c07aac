/*
 * Turns the command line into a RunnerOptions, or into one line saying what is wrong with it. The
 * kOptions table tells the engine's CommandLine which names exist and which take a value;
 * parseRunnerOptions then checks and stores the arguments one by one. Rules between options are
 * tested after the loop, so the order of arguments on the command line does not matter to them.
 * The first problem found ends the parse.
 */
#include "RunnerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/base/CommandLine.h"

namespace {

// Takes a whole number from low to high, both included, and leaves out untouched on refusal. Nine
// characters at most keep the value below a billion, which fits an int. low must not be negative,
// as it is compared unsigned.
bool parseInt(const std::string& text, long low, long high, int& out) {
    if (text.size() > 9) return false;
    const std::optional<uint64_t> value = engine::parseWholeNumber(text, static_cast<uint64_t>(high));
    if (!value || *value < static_cast<uint64_t>(low)) return false;
    out = static_cast<int>(*value);
    return true;
}

bool parseSeconds(const std::string& text, double low, double high, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would make a good
    // number look bad.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "5s" is refused. The finite test is needed for "nan",
    // which would pass both range comparisons below because they are false for it.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

/// An option and, for one taking a value, what its refusal says is missing.
struct OptionEntry {
    const char* name;
    const char* missing;  // null: a flag
};

// The one list of accepted names, read by commandOptions and missingValue. A name added here also
// needs a branch in parseRunnerOptions, or it would be accepted and do nothing.
constexpr OptionEntry kOptions[] = {
    {"--help", nullptr},
    {"-h", nullptr},
    {"--version", nullptr},
    {"--gallery", nullptr},
    {"--mute", nullptr},
    {"--render", nullptr},
    {"--allow-player-folder", nullptr},
    {"--recall", nullptr},
    {"--frame-stats", nullptr},
    {"--autoplay", "a number of spins"},
    {"--seed", "a number"},
    {"--stuck-after", "a number of seconds"},
    {"--data-dir", "a value"},
    {"--resources", "a value"},
    {"--screenshot", "a value"},
    {"--window", "a value such as 480x854"},
    {"--after", "a number of seconds"},
    {"--gallery-page", "a page number"},
};

std::vector<engine::CommandOption> commandOptions() {
    std::vector<engine::CommandOption> options;
    // An option takes a value exactly when the table has a text for its absence.
    for (const OptionEntry& entry : kOptions) options.push_back({entry.name, entry.missing != nullptr});
    return options;
}

std::string missingValue(const std::string& name) {
    for (const OptionEntry& entry : kOptions) {
        // For example, "--window" alone gives "--window needs a value such as 480x854".
        if (name == entry.name && entry.missing) return name + " needs " + entry.missing;
    }
    return name + " needs a value";
}

}  // namespace

std::string runnerUsage() {
    // The defaults and limits in this text are typed out by hand. They repeat the initial values
    // in RunnerOptions, such as 480x854, 1 second and 300 seconds, and have to be changed along
    // with them.
    return "Usage: vantorelle [OPTION]...\n"
           "Plays Vantorelle, a free-play three-reel slot machine, in a window.\n"
           "\n"
           "  --help                 show this text and exit\n"
           "  --version              show the version and exit\n"
           "  --data-dir DIR         keep the player's settings and device identifier in DIR\n"
           "                         (default: $VANTORELLE_DATA_DIR, else $XDG_DATA_HOME/vantorelle)\n"
           "  --resources DIR        read the game's resources from DIR (the folder holding Graphics)\n"
           "  --window WxH           window size, e.g. 480x854 (the default); the picture is\n"
           "                         stretched over the whole window\n"
           "  --mute                 play no sound\n"
           "  --screenshot FILE      run offscreen, with no display or sound, write the frame as PNG\n"
           "                         to FILE and exit\n"
           "  --after SECONDS        game time to run before the screenshot (default 1)\n"
           "  --gallery              open the art gallery instead of the game\n"
           "  --gallery-page N       open the art gallery on page N (default 1)\n"
           "  --frame-stats          in a window: print when the first frame was shown, then once\n"
           "                         a second the frames drawn and the CPU seconds they took\n"
           "  --autoplay N           let a bot play N spins headless, as fast as the frames compute,\n"
           "                         checking the credit ledger after every spin; prints a summary.\n"
           "                         Without --data-dir it plays in a fresh temporary folder\n"
           "  --seed S               with --autoplay: seed of the game's random draws (default: from\n"
           "                         the time, printed), so a run can be replayed\n"
           "  --render               with --autoplay: draw every frame offscreen (default: no pixels)\n"
           "  --allow-player-folder  with --autoplay: let the bot play in the player's own data folder\n"
           "                         (refused otherwise: it spends the player's credits)\n"
           "  --stuck-after SECONDS  with --autoplay: game seconds without progress before the run\n"
           "                         counts as stuck (default 300)\n"
           "  --recall               print the last spins and the credit meters of the data folder;\n"
           "                         exit 0 when the meters balance, 1 when not or when the store\n"
           "                         cannot be read. It only reads: nothing there is changed\n"
           "\n"
           "One game at a time plays in a data folder (the lock file game.lock in it).\n"
           "Exit status: 0 done, 1 a failure (with --autoplay: the ledger broke), 2 bad arguments,\n"
           "3 an autoplay run got stuck, 4 another game is playing in the data folder,\n"
           "5 an autoplay's store would not keep what it plays, 128 + N an autoplay run stopped by\n"
           "signal N (SIGINT, SIGTERM or SIGHUP; it still prints its summary and puts the data\n"
           "folder's time stamps back).\n"
           "\n"
           "Keys: F11 fullscreen, Escape or Backspace is the phone's Back key.\n"
           "In the art gallery: click the right or left half, or the arrow keys, to turn pages.\n";
}

engine::Result<RunnerOptions> parseRunnerOptions(const std::vector<std::string>& arguments) {
    using R = engine::Result<RunnerOptions>;
    RunnerOptions options;
    // Needed because afterSeconds already holds 1.0 by default, so its value cannot tell whether
    // --after was given.
    bool afterGiven = false;
    // Name of the last option seen that makes sense with --autoplay alone, kept for the message:
    // "--seed 5 --render" fails with "--render needs --autoplay N".
    std::string autoplayOnly;
    engine::CommandLine line(arguments, commandOptions());
    using Kind = engine::CommandArgument::Kind;
    while (std::optional<engine::CommandArgument> argument = line.next()) {
        const std::string& name = argument->name;
        const std::string& value = argument->value;
        // Deals with the shape of the argument first. Past this switch the name is known and a
        // value is present exactly where one belongs, though it may be an empty string.
        switch (argument->kind) {
            case Kind::Flag:
            case Kind::Value:
                break;
            case Kind::FlagWithValue:
                return R::failure(name + " takes no value");
            case Kind::MissingValue:
                return R::failure(missingValue(name));
            case Kind::Unknown:
                return R::failure("unknown option '" + name + "' (see --help)");
            case Kind::Positional:
                return R::failure("unexpected argument '" + name + "' (see --help)");
        }

        if (name == "--help" || name == "-h") {
            // Parsing goes on after --help and --version, so a bad argument further along still
            // makes the whole line fail.
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--gallery") {
            options.gallery = true;
        } else if (name == "--mute") {
            options.mute = true;
        } else if (name == "--render") {
            options.render = true;
            autoplayOnly = name;
        } else if (name == "--allow-player-folder") {
            options.allowPlayerFolder = true;
            autoplayOnly = name;
        } else if (name == "--recall") {
            options.recall = true;
        } else if (name == "--frame-stats") {
            options.frameStats = true;
        } else if (name == "--autoplay") {
            const std::optional<uint64_t> spins = engine::parseWholeNumber(value, kMaxAutoplaySpins);
            // Zero is refused because autoplaySpins == 0 means that no autoplay was asked for,
            // which the checks after the loop rely on.
            if (!spins || *spins == 0)
                return R::failure("--autoplay: expected a number of spins from 1 to " +
                                  std::to_string(kMaxAutoplaySpins) + ", got '" + value + "'");
            // The cast loses nothing: the limit of 10^12 was applied above and fits easily in 64
            // signed bits.
            options.autoplaySpins = static_cast<int64_t>(*spins);
        } else if (name == "--seed") {
            const std::optional<uint64_t> seed = engine::parseWholeNumber(value);
            if (!seed)
                return R::failure("--seed: expected a whole number from 0 to " + std::to_string(UINT64_MAX) +
                                  ", got '" + value + "'");
            options.seed = *seed;
            // Zero is a valid seed, so a separate flag has to say that one was given.
            options.seedGiven = true;
            autoplayOnly = name;
        } else if (name == "--stuck-after") {
            // parseSeconds includes its lower bound, so it lets 0 through and stores it. The
            // second test then refuses that zero, and has to come second because it reads the
            // stored value.
            if (!parseSeconds(value, 0.0, kMaxStuckAfterSeconds, options.stuckAfterSeconds) ||
                options.stuckAfterSeconds <= 0.0)
                return R::failure("--stuck-after: expected seconds above 0, up to 86400, got '" + value +
                                  "'");
            autoplayOnly = name;
        } else if (name == "--data-dir" || name == "--resources" || name == "--screenshot") {
            // An empty value, as in "--screenshot=", must not get through: in RunnerOptions an
            // empty string means the option was not given.
            if (value.empty()) return R::failure(missingValue(name));
            if (name == "--data-dir") options.dataDirectory = value;
            if (name == "--resources") options.resourcesDirectory = value;
            if (name == "--screenshot") options.screenshot = value;
        } else if (name == "--window") {
            // Splits at the first "x": "480x854" gives "480" and "854". Both sides are parsed into
            // locals, so the options change only when both are good.
            const std::size_t x = value.find('x');
            int width = 0, height = 0;
            if (x == std::string::npos || !parseInt(value.substr(0, x), 100, 8192, width) ||
                !parseInt(value.substr(x + 1), 100, 8192, height))
                return R::failure("--window: expected WIDTHxHEIGHT, each 100 to 8192 (e.g. 480x854), got '" +
                                  value + "'");
            options.windowWidth = width;
            options.windowHeight = height;
        } else if (name == "--after") {
            if (!parseSeconds(value, 0.0, kMaxScreenshotSeconds, options.afterSeconds))
                return R::failure("--after: expected seconds from 0 to 600, got '" + value + "'");
            afterGiven = true;
        } else if (name == "--gallery-page") {
            // The upper bound merely limits the number. Whether such a page exists is not known
            // here; GalleryScene::showPage clamps to the pages there are.
            if (!parseInt(value, 1, 100000, options.galleryPage))
                return R::failure("--gallery-page: expected a page number from 1, got '" + value + "'");
            // Asking for a page implies the gallery, so the combination checks below apply too:
            // "--gallery-page 3 --autoplay 10" is refused with a message about --gallery.
            options.gallery = true;
        }
    }
    // From here on the options are checked against one another, which has to wait until the last
    // argument has been read.
    if (afterGiven && options.screenshot.empty()) return R::failure("--after needs --screenshot FILE");
    if (!autoplayOnly.empty() && options.autoplaySpins == 0)
        return R::failure(autoplayOnly + " needs --autoplay N");
    const bool autoplay = options.autoplaySpins > 0;
    if (autoplay && !options.screenshot.empty())
        return R::failure("--autoplay cannot be combined with --screenshot");
    if (autoplay && options.gallery) return R::failure("--autoplay cannot be combined with --gallery");
    if (options.recall && autoplay) return R::failure("--recall cannot be combined with --autoplay");
    if (options.recall && !options.screenshot.empty())
        return R::failure("--recall cannot be combined with --screenshot");
    if (options.recall && options.gallery) return R::failure("--recall cannot be combined with --gallery");
    // --gallery is missing from this list on purpose of the rule itself: the gallery also runs in
    // a window, so the two may be combined.
    if (options.frameStats && (autoplay || options.recall || !options.screenshot.empty()))
        return R::failure("--frame-stats needs a window: not with --autoplay, --recall or --screenshot");
    return R::success(options);
}
