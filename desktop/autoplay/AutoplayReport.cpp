/*
 * Prints an autoplay run as plain lines of key and value: totals first, then a block per machine
 * with its name in front of each key, then the run's size, balances and speed. Printing changes
 * nothing in the report. Small helpers choose the number format, so that counts, credits, rates
 * and sums of squares each keep one form. Some values are worked out while printing, such as total
 * visits, speeds and peak memory.
 */
#include "autoplay/AutoplayReport.h"

#include <sys/resource.h>

#include <cinttypes>

namespace {

void line(std::FILE* out, const char* key, int64_t value) {
    std::fprintf(out, "%s: %" PRId64 "\n", key, value);
}

// Credits are whole numbers; anything else would be worth seeing, so it is not rounded away.
void credits(std::FILE* out, const char* key, double value) {
    // Casting to an integer and back drops a fraction: 150.0 compares equal and prints 150, while
    // 150.5 differs and prints 150.500000.
    if (value == static_cast<double>(static_cast<int64_t>(value))) {
        std::fprintf(out, "%s: %" PRId64 "\n", key, static_cast<int64_t>(value));
    } else {
        std::fprintf(out, "%s: %.6f\n", key, value);
    }
}

void decimal(std::FILE* out, const char* key, double value, int places) {
    std::fprintf(out, "%s: %.*f\n", key, places, value);
}

// Sums of squares: large and only an estimate's input, so printed whole without the exactness check.
void sum(std::FILE* out, const std::string& key, double value) {
    // Stays a double, so a sum too large for a 64-bit integer still prints.
    std::fprintf(out, "%s: %.0f\n", key.c_str(), value);
}

void machineLines(std::FILE* out, const std::string& machine, const AutoplayMachineFigures& f) {
    // Each call builds a temporary string; its c_str() stays valid because the helper prints
    // before the statement ends.
    auto key = [&machine](const char* name) { return machine + "." + name; };
    line(out, key("paid_spins").c_str(), f.paidSpins);
    credits(out, key("bets").c_str(), f.bets);
    line(out, key("hits").c_str(), f.hits);
    credits(out, key("pays_before_doubling").c_str(), f.paysBeforeDoubling);
    // Gathered from free spins as well as paid ones, so this plus the four sums of pays before
    // doubling is all the machine's spins paid: a 40 doubled to 80 leaves 40 there and adds 40
    // here.
    credits(out, key("doubling_extra").c_str(), f.doublingExtra);
    line(out, key("free_spins").c_str(), f.freeSpins);
    credits(out, key("free_spin_pays_before_doubling").c_str(), f.freeSpinPaysBeforeDoubling);
    line(out, key("free_spin_triggers").c_str(), f.freeSpinTriggers);
    line(out, key("free_spin_retriggers").c_str(), f.freeSpinRetriggers);
    line(out, key("free_spin_triggers_lost").c_str(), f.freeSpinTriggersLost);
    sum(out, key("free_spin_run_squares"), f.freeSpinRunSquares);
    line(out, key("wheel_free_spins").c_str(), f.wheelFreeSpins);
    credits(out, key("wheel_free_spin_pays_before_doubling").c_str(), f.wheelFreeSpinPaysBeforeDoubling);
    line(out, key("resumed_free_spins").c_str(), f.resumedFreeSpins);
    credits(out, key("resumed_free_spin_pays_before_doubling").c_str(), f.resumedFreeSpinPaysBeforeDoubling);
    // Free-spin pays are part of the result of the paid spin that won them, so these three sums
    // have one term per paid spin, not per spin played.
    sum(out, key("result_squares"), f.resultSquares);
    sum(out, key("result_bet_products"), f.resultBetProducts);
    sum(out, key("bet_squares"), f.betSquares);
}

}  // namespace

int64_t AutoplayReport::bonusGameCount() const {
    int64_t total = 0;
    for (const auto& [kind, count] : bonusGames) total += count;
    return total;
}

void AutoplayReport::print(std::FILE* out) const {
    std::fprintf(out, "result: %s\n", result.c_str());
    // Printed directly because line() takes a signed value and would show a seed of 2^63 or more
    // as negative.
    std::fprintf(out, "seed: %" PRIu64 "\n", seed);
    line(out, "spins", spins);
    line(out, "paid_spins", paidSpins);
    line(out, "free_spins", freeSpins);
    line(out, "winning_spins", winningSpins);
    line(out, "doubled_spins", spinsDoubled);
    credits(out, "bets", bets);
    credits(out, "pays", pays);
    decimal(out, "return_percent", returnPercent(), 2);
    line(out, "bonus_games", bonusGameCount());
    // Fixed keys keep these three lines in every report, with 0 for a kind never played; another
    // kind would show only in the total above.
    for (const char* kind : {"random_box", "wheel", "match3"}) {
        auto found = bonusGames.find(kind);
        line(out, (std::string("bonus_") + kind).c_str(), found == bonusGames.end() ? 0 : found->second);
    }
    credits(out, "bonus_prizes", bonusPrizes);
    line(out, "wheel_free_spins", wheelFreeSpins);
    line(out, "gift_boxes", giftBoxes);
    credits(out, "gift_box_credits", giftBoxCredits);
    line(out, "gift_box_waits", giftBoxWaits);
    line(out, "level_ups", levelUps);
    credits(out, "level_credits", levelCredits);
    line(out, "level_popups", levelPopups);
    line(out, "machine_unlocks", machineUnlocks);
    line(out, "double_offers", offersShown);
    line(out, "double_offers_declined", offersDeclined);
    line(out, "videos_watched", videosWatched);
    line(out, "interstitials", interstitials);
    line(out, "options_opened", optionsOpened);
    line(out, "options_to_lobby", optionsToLobby);
    line(out, "level_popup_to_lobby", levelPopupToLobby);
    line(out, "sound_toggles", soundToggles);
    line(out, "locked_machine_taps", lockedMachineTaps);
    line(out, "bet_changes", betChanges);
    int64_t visits = 0;
    std::string machines;
    for (const auto& [machine, count] : machineVisits) {
        visits += count;
        machines += (machines.empty() ? "" : ",") + machine;
    }
    // Two machines visited 3 times and once give 2 here and 4 for machine_visits.
    line(out, "machines_visited", static_cast<int64_t>(machineVisits.size()));
    std::fprintf(out, "machines: %s\n", machines.c_str());
    line(out, "machine_visits", visits);
    line(out, "machine_leaves", machineLeaves);
    line(out, "mid_spin_leaves", midSpinLeaves);
    line(out, "settled_on_leaving", spinsSettledOnLeaving);
    line(out, "settled_at_start", spinsSettledAtStart);
    for (const auto& [machine, figures] : machineFigures) machineLines(out, machine, figures);
    line(out, "touches", touches);
    line(out, "keys", keys);
    line(out, "ledger_checks", ledgerChecks);
    line(out, "log_lines", logLines);
    credits(out, "opening_balance", openingBalance);
    credits(out, "final_balance", finalBalance);
    std::fprintf(out, "frames: %" PRIu64 "\n", frames);
    decimal(out, "game_seconds", gameSeconds, 1);
    decimal(out, "clock_skipped_seconds", clockSkippedSeconds, 0);
    decimal(out, "wall_seconds", wallSeconds, 3);
    // A wall time of zero prints 0 instead of dividing by it.
    decimal(out, "frames_per_second", wallSeconds > 0 ? static_cast<double>(frames) / wallSeconds : 0.0, 0);
    decimal(out, "spins_per_second", wallSeconds > 0 ? static_cast<double>(spins) / wallSeconds : 0.0, 1);
    // The soak watches this for growth over long runs.
    struct rusage usage {};
    // Linux gives ru_maxrss in kilobytes, as the key says. If the call fails, the line is left out
    // rather than printed as 0.
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        line(out, "peak_memory_kb", static_cast<int64_t>(usage.ru_maxrss));
}
