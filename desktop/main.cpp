// The desktop game: parses the command line and hands over to the runner.

#include <cstdio>
#include <string>
#include <vector>

#include "DesktopRunner.h"
#include "GameIdentity.h"
#include "RunnerOptions.h"

#ifndef VANTORELLE_VERSION
// Used only when the build passes no version of its own.
#define VANTORELLE_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    // Comes first because the identity has to be set before anything opens a store or a window.
    engine::setAppIdentity(gameIdentity());
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    engine::Result<RunnerOptions> options = parseRunnerOptions(arguments);
    if (!options) {
        std::fprintf(stderr, "vantorelle: %s\n", options.error().c_str());
        // Bad arguments exit with 2 and write to stderr, leaving stdout empty.
        return 2;
    }
    // Help is tested before version, so giving both prints only the usage.
    if (options.value().help) {
        std::fputs(runnerUsage().c_str(), stdout);
        return 0;
    }
    if (options.value().version) {
        std::printf("vantorelle %s\n", VANTORELLE_VERSION);
        return 0;
    }
    return runDesktop(options.value());
}
