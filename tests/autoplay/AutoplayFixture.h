#pragma once

// Runs of the desktop runner's autoplay as a script starts them (the real program, no display, no
// sound card), their summaries read back as "key: value" lines, and in-process runs of the driver
// for the cases that need to meddle with a run while it plays.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "autoplay/AutoplayDriver.h"
#include "support/Command.h"
#include "support/TestSupport.h"

namespace autoplaytest {

using GameRun = testsupport::CommandRun;

/// Runs the program with the arguments (and extra environment assignments before it, and in another
/// working folder when one is given); stdout and stderr are kept apart.
GameRun runGame(const std::string& arguments, const std::string& environment = "",
                const std::string& workingDirectory = "");

/// The program started in the background with no display and no sound card, standard output
/// dropped and standard error kept; killed, if it still runs, when dropped.
class BackgroundGame {
public:
    explicit BackgroundGame(const std::vector<std::string>& arguments);
    ~BackgroundGame();
    BackgroundGame(const BackgroundGame&) = delete;
    BackgroundGame& operator=(const BackgroundGame&) = delete;

    /// Whether it has ended by now (without waiting).
    bool ended();
    /// Waits up to the seconds for standard error to hold the text; false if it never does.
    bool waitForErr(const std::string& text, double seconds = 60.0);
    /// Kills it with SIGKILL and waits for it.
    void kill();
    /// Its exit status once ended; -1 when it was killed or still runs.
    int exitCode() const { return exitCode_; }
    /// What it printed on standard error so far.
    std::string err() const;

private:
    testsupport::TempDir scratch_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

/// Lines of a program's output (newlines counted).
std::size_t lineCount(const std::string& text);
/// The "key: value" lines of a summary.
std::map<std::string, std::string> summaryOf(const std::string& out);
/// A whole number of the summary; fails the test when the key is missing or not a number.
long long number(const std::map<std::string, std::string>& summary, const std::string& key);

/// Settings for an in-process run over the built resources, in a data folder of the caller's.
AutoplaySettings settingsFor(const std::string& dataDirectory, int64_t spins, uint64_t seed);

/// Writes settings-store keys into a data folder before a run, as an earlier session would have.
void presetStore(const std::string& dataDirectory, const std::map<std::string, std::string>& strings);

}  // namespace autoplaytest
