// The script that holds the screens' return per machine against the exact figures: it sums the
// per-machine lines of several summaries, takes the standard errors from analyze's spread at the
// bets played, and in its own runs plays the autoplay in parallel and reads their summaries back.

#include <gtest/gtest.h>

#include <string>

#include "support/Command.h"
#include "support/TestSupport.h"

namespace {

testsupport::CommandRun runScript(const std::string& arguments, const std::string& folder) {
    return testsupport::runCommand(
        "cd " + testsupport::shellQuote(folder) +
        " && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy " +
        "SKIP_BUILD=1 BUILD_DIR=" + testsupport::shellQuote(std::string(VANTORELLE_BIN_DIR) + "/..") + " " +
        testsupport::shellQuote(std::string(VANTORELLE_SOURCE_DIR) + "/scripts/autoplay-return.sh") + " " +
        arguments);
}

TEST(AutoplayReturnScript, SumsTheMachineLinesOfSeveralSummariesAndHoldsThemAgainstTheExactFigures) {
    testsupport::TempDir folder;
    // 1000 paid spins at bet 25 over two runs: 30 % hits, a return of 92 %. The run totals and the
    // other machine-less lines are not the machines' and must be left out.
    const std::string first =
        "result: ok\npays: 99\nbets: 7\nDelux.paid_spins: 600\nDelux.bets: 15000\nDelux.hits: 180\n"
        "Delux.pays_before_doubling: 13800\nDelux.doubling_extra: 1000\nDelux.free_spins: 0\n"
        "Delux.free_spin_pays_before_doubling: 0\nDelux.free_spin_triggers: 0\n"
        "Delux.free_spin_triggers_lost: 0\nDelux.free_spin_run_squares: 0\nDelux.wheel_free_spins: 4\n"
        "Delux.wheel_free_spin_pays_before_doubling: 50\nDelux.result_squares: 1380000\n"
        "Delux.result_bet_products: 345000\nDelux.bet_squares: 375000\n";
    const std::string second =
        "Delux.paid_spins: 400\nDelux.bets: 10000\nDelux.hits: 120\nDelux.pays_before_doubling: 9200\n"
        "Delux.doubling_extra: 1000\nDelux.free_spins: 0\nDelux.free_spin_pays_before_doubling: 0\n"
        "Delux.free_spin_triggers: 0\nDelux.free_spin_triggers_lost: 0\nDelux.free_spin_run_squares: 0\n"
        "Delux.wheel_free_spins: 4\nDelux.wheel_free_spin_pays_before_doubling: 50\n"
        "Delux.result_squares: 920000\nDelux.result_bet_products: 230000\nDelux.bet_squares: 250000\n";
    folder.write("a.out", first);
    folder.write("b.out", second);
    const testsupport::CommandRun run = runScript("--summaries a.out b.out", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* shown : {
             "2 summaries",
             "Delux: 1000 paid spins (worth 1000 at one bet), 0 free spins, bets 25000",
             // Analyze's 2.9705 bets of spread over 1000 spins at one bet: 9.393 %.
             "return before doubling       92.000 % ± 5.326 %         92.215 % ± 9.393 %         -0.02 se",
             "hit frequency                30.000 % ± 1.449 %         30.000 % ± 1.449 %",
             "prize wheel free spins       8, paying 0.400 % of bets (kept out of the return)",
             "doubling added               8.000 % of bets",
         }) {
        EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
    }
    EXPECT_EQ(run.out.find("trigger"), std::string::npos) << "a machine without free spins\n" << run.out;

    folder.write("c.out", "result: ok\nspins: 0\n");
    const testsupport::CommandRun none = runScript("--summaries c.out", folder.path());
    EXPECT_NE(none.exitCode, 0);
    EXPECT_NE(none.err.find("no per-machine lines"), std::string::npos) << none.err;
}

TEST(AutoplayReturnScript, PlaysTheAutoplayInParallelAndReadsEveryRunBack) {
    testsupport::TempDir folder;
    const testsupport::CommandRun run = runScript("300 2 5", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("autoplay: 300 spins in 2 processes of 150, seeds 5 to 6"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("2 summaries"), std::string::npos) << run.out;
    // Every run starts on the first machine.
    EXPECT_NE(run.out.find("Delux: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("return before doubling"), std::string::npos) << run.out;
}

}  // namespace
