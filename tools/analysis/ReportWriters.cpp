/*
 * Turns finished figures into strings: the exact analysis as aligned text, JSON or CSV, and a
 * simulated run as text or JSON. The figures arrive computed, and what happens here is scaling,
 * rounding, a few ratios and the choice of what to leave out. Line and key figures hold indices
 * into the model's lines and keys, so figures and model must belong together. Shares travel as
 * fractions: the text multiplies them by 100, while JSON and CSV keep them as they are. The
 * functions append to a local string or document in output order and return it, sharing no state
 * between calls.
 */
#include "ReportWriters.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "TextFormat.h"

namespace analysis {

namespace {

using Json = nlohmann::ordered_json;

// Takes a fraction, not a percentage: 0.9512 comes out as 95.1200 %. A caller that has already
// multiplied by 100 would be a hundred times too high.
std::string percent(double share) {
    return format("%.4f %%", share * 100);
}

// Bets as the pay table shows them: whole numbers without decimals.
std::string bets(double value) {
    // The tolerance absorbs rounding left by a division, so 2.9999999999 prints as 3 and not as
    // 3.00, while 2.5 prints as 2.50.
    if (std::fabs(value - std::round(value)) < 1e-9) return format("%.0f", value);
    return format("%.2f", value);
}

// Text without a comma, quote or line feed goes out unchanged. Otherwise it is wrapped in quotes
// and the quotes inside are doubled, so a,b becomes "a,b" and still reads as one field.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // The conditional is evaluated before the append, and both its arms are built as strings so
    // that they share one type.
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Infinity has no JSON form; an unbounded figure is written as null.
Json number(double value) {
    // NaN fails the test as well and also becomes null. Both arms are wrapped in Json because a
    // double and a null have no common type.
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// Converts a line's pay from credits to multiples of the bet. The cast comes before the division
// to keep the fraction: a pay of 5 at a bet of 2 is 2.5. The model's bet must not be zero.
double payInBets(const MachineModel& model, const PayLine& line) {
    return static_cast<double>(line.pay) / model.bet();
}

Json economyJson(const EconomyFigures& e) {
    // The ordered JSON type keeps keys in insertion order, so moving an assignment moves the key
    // in the output.
    Json j;
    j["bet"] = e.bet;
    j["mini_games_per_paid_spin"] = e.miniGamesPerPaidSpin;
    j["random_box_mean_prize"] = e.randomBoxMeanPrize;
    j["prize_wheel_mean_prize"] = e.wheelMeanPrize;
    j["prize_wheel_free_spins_mean_prize"] = e.wheelFreeSpinsMeanPrize;
    j["match_three_mean_prize"] = e.matchThreeMeanPrize;
    j["mini_game_credits_per_spin"] = e.miniGameCredits;
    j["gift_box_mean_prize"] = e.giftBoxMeanPrize;
    j["gift_box_credits_per_spin"] = e.giftBoxCredits;
    j["counted_spins_per_paid_spin"] = e.countedSpinsPerPaidSpin;
    // Without levels these four keys are absent, not null or zero, so a reader has to test for
    // their presence.
    if (e.hasLevels) {
        j["level_table_levels"] = e.tableLevels;
        j["level_table_spins"] = e.spinsThroughTable;
        j["level_reward_credits_per_spin"] = e.levelCreditsInTable;
        j["level_reward_credits_per_spin_beyond_table"] = e.levelCreditsBeyondTable;
    }
    j["machine_and_bonus_credits_per_spin"] = e.machineCredits;
    j["assumptions"] = e.assumptions;
    return j;
}

// The N of "1 in N".
std::string odds(double probability) {
    // Gives the bare number because the column heading already says "1 in": 0.05 becomes 20.0. A
    // probability of zero gives a dash instead of a division by zero.
    return probability > 0 ? format("%.1f", 1 / probability) : std::string("-");
}

}  // namespace

// Decimals shrink as N grows, which keeps the precision useful: 0.4 gives 1 in 2.50, 0.02 gives 1
// in 50.0 and 0.0004 gives 1 in 2500.
std::string oneIn(double probability) {
    // Written as a negation so that NaN, which fails every ordered comparison, ends here along
    // with zero and negative values.
    if (!(probability > 0)) return "never";
    const double n = 1 / probability;
    if (n < 10) return format("1 in %.2f", n);
    if (n < 1000) return format("1 in %.1f", n);
    return format("1 in %.0f", n);
}

std::string analysisText(const MachineModel& model, const ExactFigures& f, const EconomyFigures& e) {
    std::string out;
    out += format("Machine %s at a bet of %d: exact figures over all %zu stop combinations\n\n",
                  f.machine.c_str(), f.bet, model.combinations().size());
    // The string from percent() is a temporary that lives until the end of the statement, so its
    // c_str() stays valid while format reads it. The same holds for the calls below.
    out += format("  Return                      %s\n", percent(f.rtp).c_str());
    out += format("    base game                 %s\n", percent(f.rtpBase).c_str());
    out += format("    free spins                %s\n", percent(f.rtpFreeSpins).c_str());
    out += format("  Hit frequency               %s (%s paid spins)\n", percent(f.hitFrequency).c_str(),
                  oneIn(f.hitFrequency).c_str());
    out += format("    paid after a nudge        %s\n", percent(f.nudgedWinFrequency).c_str());
    // A machine that never triggers gets a single line in place of a block of zeros.
    if (f.freeSpinTriggerFrequency > 0) {
        out += format("  Free spins triggered        %s (%s paid spins)\n",
                      percent(f.freeSpinTriggerFrequency).c_str(), oneIn(f.freeSpinTriggerFrequency).c_str());
        if (f.specialTriggerFrequency > 0)
            out += format("    special (middle held)     %s\n", percent(f.specialTriggerFrequency).c_str());
        out += format("    free spins per trigger    %.4f (retriggers included)\n", f.meanFreeSpinRun);
        out += format("    free spins per paid spin  %.6f\n", f.freeSpinsPerPaidSpin);
        out += format("    free spins that pay       %s\n", percent(f.freeSpinHitFrequency).c_str());
    } else {
        out += "  Free spins                  none on this machine's reels\n";
    }
    out +=
        format("  Standard deviation          %.4f bets per paid spin (its free spins included)\n", f.stdDev);
    out += format("  Volatility index (90 %%)     %.4f\n", f.volatilityIndex);
    out += format("  Largest pay                 %s x bet (%s)\n", bets(f.largestPay).c_str(),
                  f.largestPayLine.c_str());
    // An infinite figure would print as "inf", so it gets a sentence of its own.
    if (std::isfinite(f.gameDrawsPerSpin))
        out += format("  Reel draws per paid spin    %.3f (the game's redraws)\n", f.gameDrawsPerSpin);
    else
        out += "  Reel draws per paid spin    unbounded: some decision cannot be met\n";

    out += "\n  90 % interval of the measured return\n";
    // The bounds are fractions of the bet, scaled here: a low of 0.9 prints as 90.000 %.
    for (const ReturnInterval& i : f.intervals)
        out += format("    after %11.0f spins    %8.3f %% .. %8.3f %%\n", i.spins, i.low * 100, i.high * 100);

    out += "\n  Pay table\n";
    // Heading widths must match the row format below, where a percent sign takes one place of its
    // column: 6 digits and the sign fill the 7 of "chance", 8 and the sign the 9 of "share".
    // Widths are minimums, so a longer key or name pushes its row to the right.
    out += format("    %-14s %-24s %9s %7s %14s %12s %9s\n", "key", "name", "pays", "chance", "probability",
                  "1 in", "share");
    for (const KeyFigure& k : f.keys) {
        // The figure's key is an index into the model's keys; the key member of the entry found
        // there is the text that is printed.
        const RewardKey& key = model.keys()[k.key];
        // A reward with one pay shows a single number, and one whose pays differ shows a range
        // such as 2-10.
        std::string pays = k.minPay == k.maxPay ? bets(k.maxPay) : bets(k.minPay) + "-" + bets(k.maxPay);
        out += format("    %-14s %-24s %9s %6d%% %14.8f %12s %8.4f%%\n", key.key.c_str(), key.name.c_str(),
                      pays.c_str(), key.chance, k.baseProbability, odds(k.baseProbability).c_str(),
                      k.share * 100);
    }

    out +=
        "\n  Paying lines (pays in bets; free-spin column: occurrences in the free spins of one paid spin)\n";
    out += format("    %-14s %-14s %8s %14s %14s %9s\n", "line", "key", "pays", "probability",
                  "in free spins", "share");
    for (const LineFigure& l : f.lines) {
        // Two lookups in a row: the figure leads to its line, and the line's own index leads to
        // its reward key.
        const PayLine& line = model.lines()[l.line];
        out += format("    %-14s %-14s %8s %14.10f %14.10f %8.4f%%\n", line.result.c_str(),
                      model.keys()[line.key].key.c_str(), bets(payInBets(model, line)).c_str(),
                      l.baseProbability, l.freeSpinOccurrences, l.share * 100);
    }

    // The return is a fraction of the bet, so multiplying by the bet gives credits: 0.95 at a bet
    // of 100 is 95.000, comparable with the credits listed below.
    out += format("\n  Side credits per paid spin at a bet of %d (the machine alone returns %.3f)\n", e.bet,
                  f.rtp * e.bet);
    // The rate is inverted for reading: 0.02 bonus games per paid spin prints as one per 50.00.
    out += format(
        "    bonus games               %.3f  (one per %.2f paid spins; mean prizes: box %.1f, wheel %.1f, "
        "match-three %.1f)\n",
        e.miniGameCredits, 1 / e.miniGamesPerPaidSpin, e.randomBoxMeanPrize, e.wheelMeanPrize,
        e.matchThreeMeanPrize);
    out += format("    gift box                  %.3f  (mean prize %.1f)\n", e.giftBoxCredits,
                  e.giftBoxMeanPrize);
    if (e.hasLevels) {
        out += format(
            "    level rewards             %.3f  over the %d levels of the table (%.0f spins), %.3f beyond\n",
            e.levelCreditsInTable, e.tableLevels, e.spinsThroughTable, e.levelCreditsBeyondTable);
    }
    // Credits are put back in relation to the bet: 97 credits at a bet of 100 print as 97.00 %.
    out += format("    machine and bonus games   %.3f  (%.2f %% of the bet, level rewards apart)\n",
                  e.machineCredits, e.machineCredits / e.bet * 100);
    out += "    assuming:\n";
    for (const std::string& a : e.assumptions) out += "      - " + a + "\n";
    return out;
}

// Numbers are stored without rounding or scaling to percent. The key names are what a consumer
// looks up, so renaming one breaks its readers.
std::string analysisJson(const MachineModel& model, const ExactFigures& f, const EconomyFigures& e) {
    Json j;
    j["machine"] = f.machine;
    j["bet"] = f.bet;
    j["win_chance"] = f.winChance;
    j["combinations"] = model.combinations().size();
    j["rtp"] = f.rtp;
    j["rtp_base"] = f.rtpBase;
    j["rtp_free_spins"] = f.rtpFreeSpins;
    j["hit_frequency"] = f.hitFrequency;
    j["nudged_win_frequency"] = f.nudgedWinFrequency;
    j["free_spin_trigger_frequency"] = f.freeSpinTriggerFrequency;
    j["special_free_spin_trigger_frequency"] = f.specialTriggerFrequency;
    j["mean_free_spins_per_trigger"] = f.meanFreeSpinRun;
    j["free_spins_per_paid_spin"] = f.freeSpinsPerPaidSpin;
    j["free_spin_hit_frequency"] = f.freeSpinHitFrequency;
    j["variance"] = f.variance;
    j["std_dev"] = f.stdDev;
    j["volatility_index"] = f.volatilityIndex;
    j["largest_pay"] = f.largestPay;
    j["largest_pay_line"] = f.largestPayLine;
    // This is the figure that can be infinite, hence the detour through number().
    j["game_draws_per_spin"] = number(f.gameDrawsPerSpin);
    // Starting from an explicit array makes an empty list print as [], where a default Json value
    // would print as null.
    Json intervals = Json::array();
    for (const ReturnInterval& i : f.intervals)
        intervals.push_back({{"spins", i.spins}, {"low", i.low}, {"high", i.high}});
    j["return_interval_90"] = intervals;
    Json lines = Json::array();
    for (const LineFigure& l : f.lines) {
        const PayLine& line = model.lines()[l.line];
        const RewardKey& key = model.keys()[line.key];
        // A braced list whose elements are pairs starting with a string is taken by the library as
        // an object, so each push adds one object to the array.
        lines.push_back({{"result", line.result},
                         {"key", key.key},
                         {"name", key.name},
                         {"pays", payInBets(model, line)},
                         {"line_multiplier", line.lineMultiplier},
                         {"probability", l.baseProbability},
                         {"free_spin_occurrences", l.freeSpinOccurrences},
                         {"share", l.share}});
    }
    j["lines"] = lines;
    Json rewards = Json::array();
    for (const KeyFigure& k : f.keys) {
        const RewardKey& key = model.keys()[k.key];
        rewards.push_back({{"key", key.key},
                           {"name", key.name},
                           {"in_table", key.inTable},
                           {"multiplier", key.entryMultiplier},
                           {"chance", key.chance},
                           {"pays_min", k.minPay},
                           {"pays_max", k.maxPay},
                           {"probability", k.baseProbability},
                           {"free_spin_occurrences", k.freeSpinOccurrences},
                           {"share", k.share}});
    }
    j["rewards"] = rewards;
    Json pays = Json::array();
    for (const PayProbability& p : f.payDistribution)
        pays.push_back({{"pays", p.pay}, {"probability", p.probability}});
    j["pay_distribution"] = pays;
    j["economy"] = economyJson(e);
    // Indents by two spaces. By default dump throws on a string that is not valid UTF-8, so
    // machine, line and key texts must be valid.
    return j.dump(2) + "\n";
}

// Holds two tables in one text, figures by name and then paying lines, each with its own heading
// and parted by an empty line. A reader has to split there, as the column counts differ.
std::string analysisCsv(const MachineModel& model, const ExactFigures& f, const EconomyFigures& e) {
    std::string out = "figure,value\n";
    // Seventeen significant digits are enough to read back the identical double, at the price of
    // forms like 0.10000000000000001. The name is written unquoted, so it must contain no comma or
    // quote.
    auto row = [&](const char* name, double value) { out += format("%s,%.17g\n", name, value); };
    out += "machine," + csvField(f.machine) + "\n";
    row("bet", f.bet);
    row("win_chance", f.winChance);
    row("rtp", f.rtp);
    row("rtp_base", f.rtpBase);
    row("rtp_free_spins", f.rtpFreeSpins);
    row("hit_frequency", f.hitFrequency);
    row("nudged_win_frequency", f.nudgedWinFrequency);
    row("free_spin_trigger_frequency", f.freeSpinTriggerFrequency);
    row("special_free_spin_trigger_frequency", f.specialTriggerFrequency);
    row("mean_free_spins_per_trigger", f.meanFreeSpinRun);
    row("free_spins_per_paid_spin", f.freeSpinsPerPaidSpin);
    row("std_dev", f.stdDev);
    row("volatility_index", f.volatilityIndex);
    row("largest_pay", f.largestPay);
    row("mini_game_credits_per_spin", e.miniGameCredits);
    row("gift_box_credits_per_spin", e.giftBoxCredits);
    // This row may be missing, so rows should be found by name and not by position.
    if (e.hasLevels) row("level_reward_credits_per_spin", e.levelCreditsInTable);
    // The leading line feed makes the empty line that ends the first table.
    out += "\nresult,key,name,pays,probability,free_spin_occurrences,share\n";
    for (const LineFigure& l : f.lines) {
        const PayLine& line = model.lines()[l.line];
        const RewardKey& key = model.keys()[line.key];
        // Text fields may contain commas and go through csvField; the numbers need no quoting.
        out += csvField(line.result) + "," + csvField(key.key) + "," + csvField(key.name) +
               format(",%.17g,%.17g,%.17g,%.17g\n", payInBets(model, line), l.baseProbability,
                      l.freeSpinOccurrences, l.share);
    }
    return out;
}

// The exact figures are optional: with a null pointer the comparison line is left out and the rest
// is unchanged.
std::string runText(const MachineModel& model, const RunResult& run, const ExactFigures* exact) {
    const RunCounters& c = run.counters;
    std::string out;
    // The casts make the arguments match %llu whatever integer type the counters have on the
    // platform.
    out += format("Machine %s at a bet of %d: %llu paid spins, seed %llu, %u threads\n\n",
                  model.name().c_str(), run.bet, static_cast<unsigned long long>(c.spins),
                  static_cast<unsigned long long>(run.seed), run.threads);
    out += format("  Return              %s +- %s (standard error)\n", percent(run.rtp()).c_str(),
                  percent(run.stdError()).c_str());
    out += format("    base game         %s\n", percent(run.rtpBase()).c_str());
    out += format("    free spins        %s\n", percent(run.rtpFreeSpins()).c_str());
    if (exact != nullptr) {
        // The distance from the exact return in standard errors: 0.953 measured against 0.950 with
        // an error of 0.0015 is +2.00. A run with no measurable error gives 0 instead of dividing
        // by zero.
        const double z = run.stdError() > 0 ? (run.rtp() - exact->rtp) / run.stdError() : 0;
        out += format("    exact             %s (%+.2f standard errors)\n", percent(exact->rtp).c_str(), z);
    }
    out += format("  Hit frequency       %s\n", percent(run.hitFrequency()).c_str());
    out += format("  Free spins          %llu in %llu runs\n", static_cast<unsigned long long>(c.freeSpins),
                  static_cast<unsigned long long>(c.triggers));
    // Shown just when some run reached the limit, since cut runs leave part of their free spins
    // out of the measured return.
    if (c.cutRuns > 0)
        out += format("  Cut free-spin runs  %llu (longer than %llu free spins)\n",
                      static_cast<unsigned long long>(c.cutRuns),
                      static_cast<unsigned long long>(kMaxFreeSpinRun));
    out += format("  Standard deviation  %.4f bets per paid spin\n", run.stdDev());
    out += format("  Time                %.3f s, %.1f M paid spins/s\n", run.seconds,
                  run.spinsPerSecond() / 1e6);
    return out;
}

// The keys exact_rtp and z exist only when exact figures are passed.
std::string runJson(const MachineModel& model, const RunResult& run, const ExactFigures* exact) {
    const RunCounters& c = run.counters;
    Json j;
    j["machine"] = model.name();
    j["bet"] = run.bet;
    j["spins"] = c.spins;
    j["seed"] = run.seed;
    j["rtp"] = run.rtp();
    j["rtp_base"] = run.rtpBase();
    j["rtp_free_spins"] = run.rtpFreeSpins();
    j["std_error"] = run.stdError();
    j["std_dev"] = run.stdDev();
    j["hit_frequency"] = run.hitFrequency();
    j["free_spins"] = c.freeSpins;
    j["free_spin_triggers"] = c.triggers;
    j["cut_free_spin_runs"] = c.cutRuns;
    // Base and free-spin pay are counted apart, so the total has to be summed here.
    j["total_pay"] = c.basePay + c.freePay;
    j["seconds"] = run.seconds;
    j["spins_per_second"] = run.spinsPerSecond();
    j["threads"] = run.threads;
    j["draws"] = run.draws;
    // The cast avoids an integer division: 5 draws over 2 spins is 2.5. A run without spins
    // reports 0.
    j["draws_per_spin"] = c.spins ? static_cast<double>(run.draws) / c.spins : 0.0;
    if (exact != nullptr) {
        j["exact_rtp"] = exact->rtp;
        j["z"] = run.stdError() > 0 ? (run.rtp() - exact->rtp) / run.stdError() : 0.0;
    }
    Json lines = Json::array();
    // Counter slot i belongs to model line i - 1, so slot 3 is named by lines()[2]. Slot 0 stands
    // for no line of the model and is skipped. Both counter lists must have the same length.
    for (std::size_t i = 1; i < c.baseLines.size(); ++i) {
        // Lines that never came up are left out, so a reader must take a missing line as a count
        // of zero.
        if (c.baseLines[i] == 0 && c.freeLines[i] == 0) continue;
        lines.push_back({{"result", model.lines()[i - 1].result},
                         {"base_count", c.baseLines[i]},
                         {"free_spin_count", c.freeLines[i]}});
    }
    j["lines"] = lines;
    return j.dump(2) + "\n";
}

}  // namespace analysis
