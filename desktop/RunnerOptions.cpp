#include "RunnerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool parseInt(const std::string& text, long low, long high, int& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool parseSeconds(const std::string& text, double low, double high, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// Plain decimal digits only: no sign, no spaces, no hexadecimal, no overflow.
bool parseUnsigned(const std::string& text, uint64_t high, uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (high - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

}  // namespace

std::string runnerUsage() {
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
    bool afterGiven = false;
    std::string autoplayOnly;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool inlineValue = false;
        if (name.rfind("--", 0) == 0) {
            if (const std::size_t equals = name.find('='); equals != std::string::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
                inlineValue = true;
            }
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= arguments.size()) return false;
            value = arguments[++i];
            return true;
        };
        auto flagOnly = [&]() { return !inlineValue; };

        if (name == "--help" || name == "-h") {
            if (!flagOnly()) return R::failure(name + " takes no value");
            options.help = true;
        } else if (name == "--version") {
            if (!flagOnly()) return R::failure(name + " takes no value");
            options.version = true;
        } else if (name == "--gallery") {
            if (!flagOnly()) return R::failure(name + " takes no value");
            options.gallery = true;
        } else if (name == "--mute") {
            if (!flagOnly()) return R::failure(name + " takes no value");
            options.mute = true;
        } else if (name == "--render") {
            if (!flagOnly()) return R::failure(name + " takes no value");
            options.render = true;
            autoplayOnly = name;
        } else if (name == "--allow-player-folder") {
            if (!flagOnly()) return R::failure(name + " takes no value");
            options.allowPlayerFolder = true;
            autoplayOnly = name;
        } else if (name == "--recall") {
            if (!flagOnly()) return R::failure(name + " takes no value");
            options.recall = true;
        } else if (name == "--autoplay") {
            if (!takeValue()) return R::failure(name + " needs a number of spins");
            uint64_t spins = 0;
            if (!parseUnsigned(value, static_cast<uint64_t>(kMaxAutoplaySpins), spins) || spins == 0)
                return R::failure("--autoplay: expected a number of spins from 1 to " +
                                  std::to_string(kMaxAutoplaySpins) + ", got '" + value + "'");
            options.autoplaySpins = static_cast<int64_t>(spins);
        } else if (name == "--seed") {
            if (!takeValue()) return R::failure(name + " needs a number");
            if (!parseUnsigned(value, UINT64_MAX, options.seed))
                return R::failure("--seed: expected a whole number from 0 to " + std::to_string(UINT64_MAX) +
                                  ", got '" + value + "'");
            options.seedGiven = true;
            autoplayOnly = name;
        } else if (name == "--stuck-after") {
            if (!takeValue()) return R::failure(name + " needs a number of seconds");
            if (!parseSeconds(value, 0.0, kMaxStuckAfterSeconds, options.stuckAfterSeconds) ||
                options.stuckAfterSeconds <= 0.0)
                return R::failure("--stuck-after: expected seconds above 0, up to 86400, got '" + value +
                                  "'");
            autoplayOnly = name;
        } else if (name == "--data-dir" || name == "--resources" || name == "--screenshot") {
            if (!takeValue() || value.empty()) return R::failure(name + " needs a value");
            if (name == "--data-dir") options.dataDirectory = value;
            if (name == "--resources") options.resourcesDirectory = value;
            if (name == "--screenshot") options.screenshot = value;
        } else if (name == "--window") {
            if (!takeValue()) return R::failure(name + " needs a value such as 480x854");
            const std::size_t x = value.find('x');
            int width = 0, height = 0;
            if (x == std::string::npos || !parseInt(value.substr(0, x), 100, 8192, width) ||
                !parseInt(value.substr(x + 1), 100, 8192, height))
                return R::failure("--window: expected WIDTHxHEIGHT, each 100 to 8192 (e.g. 480x854), got '" +
                                  value + "'");
            options.windowWidth = width;
            options.windowHeight = height;
        } else if (name == "--after") {
            if (!takeValue()) return R::failure(name + " needs a number of seconds");
            if (!parseSeconds(value, 0.0, kMaxScreenshotSeconds, options.afterSeconds))
                return R::failure("--after: expected seconds from 0 to 600, got '" + value + "'");
            afterGiven = true;
        } else if (name == "--gallery-page") {
            if (!takeValue()) return R::failure(name + " needs a page number");
            if (!parseInt(value, 1, 100000, options.galleryPage))
                return R::failure("--gallery-page: expected a page number from 1, got '" + value + "'");
            options.gallery = true;
        } else if (name.rfind("-", 0) == 0) {
            return R::failure("unknown option '" + name + "' (see --help)");
        } else {
            return R::failure("unexpected argument '" + name + "' (see --help)");
        }
    }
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
    return R::success(options);
}
