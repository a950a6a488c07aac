// The readable recall: the last settled spins, the credit meters and the spin in flight.

#include <cmath>
#include <cstdio>
#include <ctime>

#include "GameUtils.h"
#include "SpinJournal.h"

namespace {

// Whole numbers without decimals, anything else with them, so damage shows as it is.
std::string amount(double value) {
    // Below 1e15 a double still holds each whole number exactly, so dropping the decimals loses
    // nothing. 2.5 fails the floor test and prints as 2.500000; NaN and infinity fail the first
    // test.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return GameUtils::getFormattedStringFromNumber(value);
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::string utcTime(double seconds) {
    // A damaged record may hold any double; only one that converts to a time is looked at.
    constexpr double kLimit = 1e15;
    // The finite test has to stand beside the limit, because NaN compares false with everything
    // and would pass the second test. Casting a NaN or an out-of-range double to an integer type
    // is undefined, so both tests come before the cast.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLimit) return "?";
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&whole, &parts)) return "?";
    char text[32];
    // A four-digit year gives 19 characters, the width of the time column in formatRecall.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// A void spin has no machine or line that anyone can tell.
const char* orDash(const std::string& text) {
    return text.empty() ? "-" : text.c_str();
}

// The values go straight into C varargs, so strings must come as c_str() and 64-bit ids cast to
// long long to match %lld. Temporaries behind c_str() live until the call ends. A line is cut at
// 511 characters.
void appendLine(std::string& out, const char* format, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    out += line;
    out += '\n';
}

}  // namespace

std::string SpinJournal::formatRecall() {
    std::string out;
    const std::vector<SpinRecord> spins = recall();
    // This prints the cap, not the number found: with three spins kept it still says 10.
    appendLine(out, "Last %d spins, oldest first (times in UTC):", kRecallSize);
    if (spins.empty()) {
        out += "  none\n";
    } else {
        // These column widths must stay equal to those of the row format below, or the headings
        // drift off their figures.
        appendLine(out, "  %6s  %-19s  %-13s  %7s  %-4s  %-8s  %9s  %14s  %14s  %s", "spin", "time",
                   "machine", "bet", "free", "line", "pay", "balance before", "balance after", "settled at");
        for (const SpinRecord& spin : spins) {
            std::string pay = amount(spin.pay);
            // A pay of 50 with a level credit of 100 shows as "50 +100 level". That exceeds the
            // column's minimum width of 9, so the rest of the row shifts right.
            if (spin.levelCredit != 0) pay += " +" + amount(spin.levelCredit) + " level";
            appendLine(out, "  %6lld  %-19s  %-13s  %7s  %-4s  %-8s  %9s  %14s  %14s  %s",
                       static_cast<long long>(spin.id), utcTime(spin.time).c_str(), orDash(spin.machine),
                       amount(spin.bet).c_str(), spin.freeSpin ? "yes" : "no", orDash(spin.shownResult),
                       pay.c_str(), amount(spin.balanceBefore).c_str(), amount(spin.balanceAfter).c_str(),
                       reasonName(spin.reason));
        }
    }

    // One snapshot feeds both the figures and the verdict, so they cannot disagree. The call may
    // also create missing meters.
    const CreditMeters m = meters();
    out += "\nCredit meters:\n";
    appendLine(out, "  %-22s %16s", "opening balance", amount(m.opening).c_str());
    appendLine(out, "  %-22s %16s", "- bets", amount(m.bets).c_str());
    appendLine(out, "  %-22s %16s", "+ pays", amount(m.pays).c_str());
    appendLine(out, "  %-22s %16s", "+ gift boxes", amount(m.giftBox).c_str());
    appendLine(out, "  %-22s %16s", "+ bonus-game prizes", amount(m.bonusPrizes).c_str());
    appendLine(out, "  %-22s %16s", "+ level credits", amount(m.levelCredits).c_str());
    appendLine(out, "  %-22s %16s", "= expected balance", amount(m.expectedBalance()).c_str());
    appendLine(out, "  %-22s %16s", "balance", amount(m.balance).c_str());
    appendLine(out, "  %-22s %16lld", "spins started", static_cast<long long>(m.spinsStarted));
    appendLine(out, "  %-22s %16lld", "spins settled", static_cast<long long>(m.spinsSettled));
    if (m.balances()) {
        out += "Meters balance: yes\n";
    } else {
        // A positive difference means more balance than the meters explain: opening 1000, bets 30
        // and pays 50 expect 1020, so a balance of 1000 prints -20.
        appendLine(out, "Meters balance: NO (balance differs from the meters by %s)",
                   amount(m.balance - m.expectedBalance()).c_str());
    }

    // The bet is already in the meters here, while the pay shown is only recorded and not yet
    // credited.
    if (std::optional<SpinRecord> open = spinInFlight()) {
        appendLine(out, "Spin in flight: %lld at %s on %s, bet %s%s, line %s, pays %s, balance before %s",
                   static_cast<long long>(open->id), utcTime(open->time).c_str(), open->machine.c_str(),
                   amount(open->bet).c_str(), open->freeSpin ? " (free)" : "", open->shownResult.c_str(),
                   amount(open->pay).c_str(), amount(open->balanceBefore).c_str());
    } else {
        out += "Spin in flight: none\n";
    }
    // A count recorded at a bet is what remains after that spin, so it leaves out the spin in
    // flight.
    if (std::optional<PendingFreeSpins> pending = pendingFreeSpins()) {
        appendLine(out, "Free spins pending: %d%s on %s", pending->count, pending->special ? " special" : "",
                   pending->machine.c_str());
    } else {
        out += "Free spins pending: none\n";
    }
    return out;
}
