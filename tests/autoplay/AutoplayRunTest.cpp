// Autoplay runs of the real program as a script starts them: short runs that visit every side of
// the game and balance, per-machine lines that add up to the run's totals, a replay with the same
// seed, a player's own folder left alone, a broke player who waits for the gift box, runs killed at
// random moments on one folder, and a screen that never changes.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "AutoplayFixture.h"
#include "GameUtils.h"
#include "SettingsKeys.h"
#include "engine/base/Clock.h"
#include "engine/base/SettingsStore.h"

namespace {

using autoplaytest::GameRun;
using autoplaytest::number;
using autoplaytest::runGame;
using autoplaytest::summaryOf;

constexpr const char* kSeed = "20240601";

std::string dataDir(const testsupport::TempDir& folder) {
    return " --data-dir '" + folder.path() + "'";
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

TEST(AutoplayRun, AShortRunPlaysEverySideOfTheGameAndBalances) {
    testsupport::TempDir data;
    const GameRun run = runGame(std::string("--autoplay 300 --seed ") + kSeed + dataDir(data));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto summary = summaryOf(run.out);
    EXPECT_EQ(summary.at("result"), "ok");
    EXPECT_EQ(summary.at("seed"), kSeed);
    EXPECT_EQ(number(summary, "spins"), 300);
    EXPECT_EQ(number(summary, "paid_spins") + number(summary, "free_spins"), 300);
    // Every 45 spins a bonus game, in turn; a due one is skipped only at a level-up or in free spins.
    EXPECT_GE(number(summary, "bonus_games"), 3);
    for (const char* kind : {"bonus_random_box", "bonus_wheel", "bonus_match3"})
        EXPECT_GE(number(summary, kind), 1) << kind;
    EXPECT_GE(number(summary, "gift_boxes"), 1);
    EXPECT_GE(number(summary, "level_ups"), 1);
    EXPECT_GE(number(summary, "double_offers"), 1);
    EXPECT_GE(number(summary, "interstitials"), 1);
    EXPECT_GE(number(summary, "machine_visits"), 2);
    EXPECT_GE(number(summary, "ledger_checks"), 300);
    EXPECT_GT(number(summary, "frames"), 300 * 100);
    EXPECT_EQ(number(summary, "opening_balance"), 1000);

    // The journal left in the folder agrees, as a crash-test script reads it.
    const GameRun recall = runGame("--recall" + dataDir(data));
    EXPECT_EQ(recall.exitCode, 0) << recall.out << recall.err;
    EXPECT_NE(recall.out.find("Meters balance: yes"), std::string::npos) << recall.out;
    EXPECT_NE(recall.out.find(GameUtils::getFormattedStringFromNumber(
                  static_cast<double>(number(summary, "final_balance")))),
              std::string::npos)
        << recall.out;
}

TEST(AutoplayRun, EachMachinePlayedHasItsOwnLinesAndTheyAddUpToTheRunTotals) {
    testsupport::TempDir data;
    // A seed whose 400 spins bring free spins from lines and from the prize wheel, and doubled pays.
    const GameRun run = runGame("--autoplay 400 --seed 1" + dataDir(data));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto summary = summaryOf(run.out);

    std::set<std::string> listed;
    std::istringstream names(summary.at("machines"));
    for (std::string name; std::getline(names, name, ',');) listed.insert(name);
    std::set<std::string> tallied;
    for (const auto& [key, value] : summary) {
        if (const std::size_t dot = key.find('.'); dot != std::string::npos)
            tallied.insert(key.substr(0, dot));
    }
    ASSERT_FALSE(tallied.empty()) << run.out;
    for (const std::string& machine : tallied) EXPECT_EQ(listed.count(machine), 1u) << machine;

    long long paid = 0, free = 0, bets = 0, hits = 0, linePays = 0, extra = 0, triggers = 0, wheel = 0;
    for (const std::string& machine : tallied) {
        auto of = [&](const char* key) { return number(summary, machine + "." + key); };
        for (const char* key : {"free_spin_retriggers", "free_spin_run_squares", "result_bet_products"})
            EXPECT_GE(of(key), 0) << machine << "." << key;
        const long long machinePaid = of("paid_spins"), machineBets = of("bets");
        const long long result = of("pays_before_doubling") + of("free_spin_pays_before_doubling");
        EXPECT_LE(of("hits"), machinePaid) << machine;
        EXPECT_LE(of("free_spin_triggers_lost"), of("free_spin_triggers")) << machine;
        // A trigger played out brings at least one free spin.
        EXPECT_GE(of("free_spins"), of("free_spin_triggers") - of("free_spin_triggers_lost")) << machine;
        // Sums of squares are at least the square of the sum over the count.
        EXPECT_GE(static_cast<double>(of("bet_squares")) * static_cast<double>(machinePaid),
                  static_cast<double>(machineBets) * static_cast<double>(machineBets))
            << machine;
        EXPECT_GE(static_cast<double>(of("result_squares")) * static_cast<double>(machinePaid),
                  static_cast<double>(result) * static_cast<double>(result))
            << machine;
        paid += machinePaid;
        bets += machineBets;
        hits += of("hits");
        free += of("free_spins");
        wheel += of("wheel_free_spins");
        linePays += result + of("wheel_free_spin_pays_before_doubling");
        extra += of("doubling_extra");
        triggers += of("free_spin_triggers");
    }
    EXPECT_EQ(paid, number(summary, "paid_spins"));
    EXPECT_EQ(free + wheel, number(summary, "free_spins"));
    EXPECT_EQ(bets, number(summary, "bets"));
    EXPECT_EQ(linePays + extra, number(summary, "pays"));
    EXPECT_LE(extra, linePays) << "doubling at most doubles";
    EXPECT_LE(hits, number(summary, "winning_spins"));
    EXPECT_GT(triggers, 0);
    EXPECT_GT(wheel, 0);
    EXPECT_GT(extra, 0);
}

TEST(AutoplayRun, TheSummarysLevelCreditsAreTheStoresMeterEvenForLevelsWithoutAPopup) {
    testsupport::TempDir data;
    // A seed whose 1,500 spins reach some levels where no popup shows (in free spins, say).
    const GameRun run = runGame("--autoplay 1500 --seed 1" + dataDir(data));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto summary = summaryOf(run.out);
    EXPECT_GE(number(summary, "level_ups"), 5);
    EXPECT_LT(number(summary, "level_popups"), number(summary, "level_ups"))
        << "every level showed its popup";

    const GameRun recall = runGame("--recall" + dataDir(data));
    ASSERT_EQ(recall.exitCode, 0) << recall.out << recall.err;
    const std::size_t at = recall.out.find("+ level credits");
    ASSERT_NE(at, std::string::npos) << recall.out;
    const std::string meterLine = recall.out.substr(at, recall.out.find('\n', at) - at);
    const std::string summaryCredits =
        GameUtils::getFormattedStringFromNumber(static_cast<double>(number(summary, "level_credits")));
    EXPECT_EQ(meterLine.substr(meterLine.find_last_of(' ') + 1), summaryCredits) << meterLine;
}

TEST(AutoplayRun, TheSameSeedPlaysTheSameGame) {
    auto played = [](const std::string& seed) {
        testsupport::TempDir data;
        const GameRun run = runGame("--autoplay 200 --seed " + seed + dataDir(data));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        auto summary = summaryOf(run.out);
        // Only how fast it ran and how much memory it took may differ.
        for (const char* key : {"wall_seconds", "frames_per_second", "spins_per_second", "peak_memory_kb"}) {
            EXPECT_EQ(summary.erase(key), 1u) << key;
        }
        return summary;
    };
    const auto first = played(kSeed);
    const auto again = played(kSeed);
    const auto other = played("7");
    EXPECT_GT(first.size(), 30u);
    EXPECT_EQ(first, again);
    EXPECT_NE(first.at("frames"), other.at("frames"));
    EXPECT_NE(first, other);
}

TEST(AutoplayRun, WithRenderEveryFrameIsDrawnOffscreenAndThePlayIsTheSame) {
    // Drawing in software is slow: one spin is enough to see the same game drawn.
    auto played = [](const std::string& extra) {
        testsupport::TempDir data;
        const GameRun run = runGame("--autoplay 1 --seed 11" + extra + dataDir(data));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return summaryOf(run.out);
    };
    const auto drawn = played(" --render");
    const auto blank = played("");
    EXPECT_EQ(drawn.at("result"), "ok");
    for (const char* key : {"frames", "spins", "bets", "pays", "final_balance", "touches", "keys"})
        EXPECT_EQ(drawn.at(key), blank.at(key)) << key;
}

TEST(AutoplayRun, WithoutADataFolderItPlaysInAFreshOneAndLeavesThePlayersAlone) {
    testsupport::TempDir home;
    const std::string tmp = home.file("tmp");
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    const std::string environment = "HOME='" + home.path() + "' XDG_DATA_HOME='" + home.file("xdg") +
                                    "' VANTORELLE_DATA_DIR='" + home.file("player") + "' TMPDIR='" + tmp +
                                    "'";
    const GameRun run = runGame("--autoplay 20 --seed 3", environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string said = "no --data-dir given; playing in the fresh folder ";
    const std::size_t at = run.err.find(said);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::size_t from = at + said.size();
    const std::string fresh = run.err.substr(from, run.err.find('\n', from) - from);
    EXPECT_EQ(fresh.rfind(tmp + "/vantorelle-autoplay-", 0), 0u) << fresh;
    EXPECT_TRUE(exists(fresh + "/settings.sqlite")) << fresh;
    EXPECT_FALSE(exists(home.file("player"))) << "the folder named by VANTORELLE_DATA_DIR was touched";
    EXPECT_FALSE(exists(home.file("xdg"))) << "the player's XDG data folder was touched";
    EXPECT_FALSE(exists(home.file(".local"))) << "the player's home data folder was touched";
}

TEST(AutoplayRun, ABrokePlayerWaitsForTheGiftBox) {
    testsupport::TempDir data;
    // An earlier session spent everything and had its gift box just now.
    const int64_t now = engine::SystemWallClock().nowMicroseconds() / 1'000'000;
    autoplaytest::presetStore(data.path(), {{SettingsKeys::CreditString, "0.000000"},
                                            {SettingsKeys::GiftBoxLastShownTime,
                                             GameUtils::getStringFromDouble(static_cast<double>(now))}});
    const GameRun run = runGame("--autoplay 30 --seed 5" + dataDir(data));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto summary = summaryOf(run.out);
    EXPECT_EQ(number(summary, "opening_balance"), 0);
    EXPECT_GE(number(summary, "gift_box_waits"), 1);
    EXPECT_GE(number(summary, "gift_boxes"), 1);
    EXPECT_GE(number(summary, "gift_box_credits"), 1000);
    // Three hours passed on the game's clock while almost none passed in frames.
    EXPECT_GE(number(summary, "clock_skipped_seconds"), 10800 - 120);
    EXPECT_EQ(number(summary, "spins"), 30);
}

// The crash test: runs killed at moments of their own on one folder; every time the meters balance,
// and the next run pays what the last one left in flight and plays on.
TEST(AutoplayRun, RunsKilledAtAnyMomentLeaveMetersThatBalance) {
    testsupport::TempDir data;
    const std::string program = std::string(VANTORELLE_BIN_DIR) + "/vantorelle";
    int64_t settledBefore = 0;
    std::set<int> statuses;
    for (int round = 0; round < 4; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::unsetenv("DISPLAY");
            const std::string seed = std::to_string(100 + round);
            const std::string folder = data.path();
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execl(program.c_str(), program.c_str(), "--autoplay", "1000000", "--seed", seed.c_str(),
                    "--data-dir", folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Killed after a few more spins each round: somewhere in a spin, a popup or a bonus game.
        const int64_t target = settledBefore + 7 + 5 * round;
        int64_t settled = settledBefore;
        for (int poll = 0; poll < 6000 && settled < target; ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (auto store = engine::SettingsStore::open(data.file("settings.sqlite")))
                settled = static_cast<int64_t>(store.value()->getDoubleForKey(SettingsKeys::SpinsSettled, 0));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " ended by itself";
        ASSERT_GE(settled, target) << "round " << round << " never got that far";

        const GameRun recall = runGame("--recall" + dataDir(data));
        EXPECT_EQ(recall.exitCode, 0) << "round " << round << ":\n" << recall.out << recall.err;
        statuses.insert(recall.exitCode);
        if (auto store = engine::SettingsStore::open(data.file("settings.sqlite")))
            settledBefore =
                static_cast<int64_t>(store.value()->getDoubleForKey(SettingsKeys::SpinsSettled, 0));
    }
    const GameRun last = runGame("--autoplay 25 --seed 9" + dataDir(data));
    EXPECT_EQ(last.exitCode, 0) << last.err;
    const auto summary = summaryOf(last.out);
    EXPECT_EQ(number(summary, "spins"), 25);
    EXPECT_LE(number(summary, "settled_at_start"), 1);
    EXPECT_EQ(statuses, std::set<int>{0});
}

TEST(AutoplayRun, AScreenThatDoesNotChangeForTooLongIsStuck) {
    testsupport::TempDir data;
    // The splash shows for three seconds, longer than the run allows anything to stay as it is.
    const GameRun run = runGame("--autoplay 5 --seed 1 --stuck-after 0.5" + dataDir(data));
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(summaryOf(run.out).at("result"), "stuck");
    EXPECT_NE(run.err.find("autoplay stuck after 0 spins"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("screen shown: splash"), std::string::npos) << run.err;
}

TEST(AutoplayRun, TheRecallOfAFolderWhoseMetersDoNotBalanceFails) {
    testsupport::TempDir data;
    // Nothing played there yet, as when a run is killed before its first write: nothing is out of
    // balance, and the person reading is told there was no store.
    const GameRun empty = runGame("--recall" + dataDir(data));
    EXPECT_EQ(empty.exitCode, 0) << empty.out << empty.err;
    EXPECT_NE(empty.err.find("there was no settings store at " + data.file("settings.sqlite")),
              std::string::npos)
        << empty.err;
    EXPECT_NE(empty.out.find("Meters balance: yes"), std::string::npos) << empty.out;
    ASSERT_EQ(runGame("--autoplay 10 --seed 2" + dataDir(data)).exitCode, 0);
    ASSERT_EQ(runGame("--recall" + dataDir(data)).exitCode, 0);
    // Credits put into the balance by hand, past the journal.
    autoplaytest::presetStore(data.path(), {{SettingsKeys::CreditString, "123456.000000"}});
    const GameRun recall = runGame("--recall" + dataDir(data));
    EXPECT_EQ(recall.exitCode, 1);
    EXPECT_NE(recall.out.find("Meters balance: NO"), std::string::npos) << recall.out;
}

}  // namespace
