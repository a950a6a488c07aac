/*
 * Turns the figures of one machine into an HTML page, assembled as a single string from top to
 * bottom. Shares, returns and probabilities arrive as plain fractions and become text at the
 * moment they are appended, through small formatting helpers. Three chart builders return finished
 * SVG fragments that htmlReport drops between its tables and notes. The convergence chart depends
 * on an earlier step: the simulation needs its checkpoints before it runs, and the trace recorded
 * at them is what gets plotted here. Nothing is kept between calls, and the figures, the model and
 * the run have to describe the same machine.
 */
#include "HtmlReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ReportWriters.h"
#include "TextFormat.h"

namespace analysis {

namespace {

// Takes a fraction, not a percentage: 0.95 gives "95.000 %", and with decimals = 0 it gives "95
// %".
std::string percent(double share, int decimals = 3) {
    return format("%.*f %%", decimals, share * 100);
}

std::string bets(double value) {
    // A value within 1e-9 of a whole number counts as whole, so rounding noise from a division
    // does not print as "3.00": 3 gives "3", 2.5 gives "2.50".
    if (std::fabs(value - std::round(value)) < 1e-9) return format("%.0f", value);
    return format("%.2f", value);
}

// Rounds to a whole number, then builds the result from the last digit backwards, putting a comma
// in front of each finished group of three: 1234567 gives "1,234,567".
std::string withThousands(double value) {
    std::string digits = format("%.0f", value);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // The sign is the last character reached. Without the '-' test, -123456 would come out as
        // "-,123,456", because six digits have been counted by then.
        if (count != 0 && count % 3 == 0 && *it != '-') out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return out;
}

// Joined to the page with +, not passed through format, so a percent sign in a rule needs no
// doubling. The class names are the ones used by card() and htmlReport.
constexpr char kStyle[] = R"(
body{font-family:"DejaVu Sans",Verdana,sans-serif;margin:24px auto;max-width:1040px;color:#1d2330;background:#f6f4ef}
h1{font-size:26px;margin:0 0 4px}h2{font-size:19px;margin:28px 0 8px;border-bottom:2px solid #c9a227;padding-bottom:3px}
p.sub{margin:0 0 16px;color:#5b6170}
.cards{display:flex;flex-wrap:wrap;gap:10px}
.card{background:#fff;border:1px solid #ddd6c6;border-radius:6px;padding:8px 12px;min-width:140px}
.card b{display:block;font-size:20px}.card span{font-size:12px;color:#5b6170}
table{border-collapse:collapse;background:#fff;font-size:13px}
th,td{border:1px solid #ddd6c6;padding:3px 8px;text-align:right}th{background:#efe9da}
td.l,th.l{text-align:left}
svg{background:#fff;border:1px solid #ddd6c6;border-radius:6px}
.note{font-size:12px;color:#5b6170;max-width:980px}
)";

// Escapes both texts itself, so callers hand over raw text; escaping beforehand would show
// entities such as &amp;amp; on the page.
std::string card(const std::string& value, const std::string& label) {
    return "<div class=\"card\"><b>" + escapeHtml(value) + "</b><span>" + escapeHtml(label) +
           "</span></div>\n";
}

// Probabilities on a log scale: one bar per pay size.
std::string payChart(const ExactFigures& f) {
    const std::vector<PayProbability>& pays = f.payDistribution;
    const int width = 1000, height = 300, left = 60, right = 16, top = 16, bottom = 50;
    // Starting at 1, the largest possible probability, leaves a defined value when there are no
    // pays.
    double lowest = 1;
    for (const PayProbability& p : pays) lowest = std::min(lowest, p.probability);
    // Whole decades needed to reach the rarest pay: 3e-5 has -log10 of about 4.52, so the axis
    // gets 5. The 1e-12 floor limits the axis to 12 decades, and the minimum of 1 keeps y() from
    // dividing by zero when the lowest probability is 1.
    const int decades = std::max(1, static_cast<int>(std::ceil(-std::log10(std::max(lowest, 1e-12)))));
    const double plotW = width - left - right, plotH = height - top - bottom;
    // Probability 1 lies at the top edge and 10^-decades at the bottom. With 5 decades, 0.01 is
    // two fifths of the way down: 16 + 234 * 2 / 5 = 109.6.
    auto y = [&](double p) { return top + plotH * (-std::log10(p) / decades); };
    std::string svg = format("<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\">\n", width,
                             height, width, height);
    for (int d = 0; d <= decades; ++d) {
        const double yy = top + plotH * d / decades;
        svg += format("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#e6e0d2\"/>", left, yy,
                      width - right, yy);
        const std::string label = d == 0 ? std::string("1") : format("1e-%d", d);
        svg += format("<text x=\"%d\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%s</text>\n", left - 6,
                      yy + 4, label.c_str());
    }
    // The plot is shared out equally, whatever the size of the pays: 20 pays give slots of 924 /
    // 20 = 46.2 and bars of about 32.3. An empty list draws the grid without bars.
    const double slot = pays.empty() ? plotW : plotW / pays.size();
    const double barW = std::max(2.0, slot * 0.7);
    for (std::size_t i = 0; i < pays.size(); ++i) {
        // Centres the bar in its slot. This also holds when the 2-unit minimum makes the bar wider
        // than the slot, as the offset then turns negative.
        const double x = left + slot * i + (slot - barW) / 2;
        const double yy = y(pays[i].probability);
        // SVG y grows downwards, so the bar starts at its probability and its height is what
        // remains to the plot's bottom edge. The title element is the tooltip browsers show on
        // hover.
        svg += format(
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#b8432f\"><title>%s x bet: "
            "%s</title></rect>",
            x, yy, barW, top + plotH - yy, bets(pays[i].pay).c_str(), oneIn(pays[i].probability).c_str());
        // The label ends at the point it is rotated about, so it hangs down to the left of its
        // bar. The anchor and the rotation centre have to be changed together.
        svg += format(
            "<text x=\"%.1f\" y=\"%d\" font-size=\"11\" text-anchor=\"end\" transform=\"rotate(-45 %.1f "
            "%d)\">%s</text>\n",
            x + barW / 2 + 3, height - bottom + 14, x + barW / 2 + 3, height - bottom + 14,
            bets(pays[i].pay).c_str());
    }
    svg += format("<text x=\"%d\" y=\"%d\" font-size=\"12\">pay (x bet) of a paid spin's own line</text>",
                  left, height - 4);
    svg += "</svg>\n";
    return svg;
}

// The running return of the run against the exact one and its 90 % band.
std::string convergenceChart(const ExactFigures& f, const RunResult& run) {
    const int width = 1000, height = 360, left = 70, right = 20, top = 16, bottom = 44;
    const double plotW = width - left - right, plotH = height - top - bottom;
    std::vector<std::pair<double, double>> points;
    // Each trace entry pairs a spin count with the pay up to it, in credits. Dividing by spins
    // times bet gives the return: 9500 credits after 1000 spins at a bet of 10 are 0.95. Spin
    // counts must be above zero, both for this division and for the logarithms below.
    for (const auto& [spins, pay] : run.trace)
        points.emplace_back(static_cast<double>(spins),
                            static_cast<double>(pay) / (static_cast<double>(spins) * f.bet));
    if (points.empty()) return "<p class=\"note\">No Monte Carlo run to show.</p>\n";
    // The first and last points are taken as the ends of the axis, so the trace has to be in
    // ascending order of spins. The axis spans at least one decade: a lone point at 500 spins
    // gives 500 to 5000, and X() does not divide by zero.
    const double x0 = std::log10(points.front().first),
                 x1 = std::max(x0 + 1, std::log10(points.back().first));
    // The band narrows with the square root of the spins, so its half-width at the first point is
    // the largest drawn. With a deviation of 10 and 1000 spins it is 1.645 * 10 / 31.62, about
    // 0.52, and the axis starts out as the return plus or minus 0.68. Measured points outside that
    // stretch it further.
    const double firstHalf = kZ90 * f.stdDev / std::sqrt(points.front().first);
    double lo = f.rtp - 1.3 * firstHalf, hi = f.rtp + 1.3 * firstHalf;
    for (const auto& p : points) {
        lo = std::min(lo, p.second);
        hi = std::max(hi, p.second);
    }
    // The constant term keeps hi above lo when the deviation is zero and the points equal the
    // exact return; Y() divides by that difference.
    const double pad = (hi - lo) * 0.05 + 1e-9;
    lo -= pad;
    hi += pad;
    auto X = [&](double spins) { return left + plotW * (std::log10(spins) - x0) / (x1 - x0); };
    auto Y = [&](double value) { return top + plotH * (hi - value) / (hi - lo); };

    std::string svg = format("<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\">\n", width,
                             height, width, height);
    svg +=
        format("<clipPath id=\"plot\"><rect x=\"%d\" y=\"%d\" width=\"%.0f\" height=\"%.0f\"/></clipPath>\n",
               left, top, plotW, plotH);
    // Grid step in percentage points: a quarter of the visible range, rounded down to a power of
    // ten. A range of 148 points gives 37, hence steps of 10; the range then covers between 4 and
    // 40 steps.
    const double step = std::pow(10.0, std::floor(std::log10((hi - lo) * 100 / 4)));
    // Begins at the first multiple of step inside the range, so labels fall on round values. v is
    // in percent, whereas Y() takes a fraction, hence the v / 100.
    for (double v = std::ceil(lo * 100 / step) * step; v <= hi * 100; v += step) {
        svg += format("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#e6e0d2\"/>", left,
                      Y(v / 100), width - right, Y(v / 100));
        svg += format("<text x=\"%d\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%g %%</text>\n",
                      left - 6, Y(v / 100) + 4, v);
    }
    // Rounding the ends inwards keeps the lines inside the plot: an axis from 500 spins (x0 about
    // 2.7) gets its first line at 1e3.
    for (int d = static_cast<int>(std::ceil(x0)); d <= static_cast<int>(std::floor(x1)); ++d) {
        const double xx = X(std::pow(10.0, d));
        svg += format("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#e6e0d2\"/>", xx, top, xx,
                      top + plotH);
        svg += format("<text x=\"%.1f\" y=\"%.0f\" font-size=\"11\" text-anchor=\"middle\">1e%d</text>\n", xx,
                      top + plotH + 16, d);
    }
    // The band: exact return +- 1.645 sigma / sqrt(n), sampled along the axis.
    std::string upper, lower;
    // The 101 samples are evenly spaced in the logarithm, so the curve is equally smooth along the
    // whole axis. The upper edge is appended and the lower one prepended, so the outline runs
    // right along the top and back left along the bottom; with both in the same direction the
    // polygon would cross itself.
    for (int i = 0; i <= 100; ++i) {
        const double spins = std::pow(10.0, x0 + (x1 - x0) * i / 100);
        const double half = kZ90 * f.stdDev / std::sqrt(spins);
        upper += format("%.1f,%.1f ", X(spins), Y(f.rtp + half));
        lower = format("%.1f,%.1f ", X(spins), Y(f.rtp - half)) + lower;
    }
    svg += "<polygon clip-path=\"url(#plot)\" points=\"" + upper + lower +
           "\" fill=\"#c9a227\" fill-opacity=\"0.25\"/>\n";
    svg += format(
        "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#1d2330\" stroke-dasharray=\"6 4\"/>\n",
        left, Y(f.rtp), width - right, Y(f.rtp));
    std::string line;
    for (const auto& p : points) line += format("%.1f,%.1f ", X(p.first), Y(p.second));
    svg += "<polyline points=\"" + line + "\" fill=\"none\" stroke=\"#b8432f\" stroke-width=\"2\"/>\n";
    for (const auto& p : points)
        svg +=
            format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"#b8432f\"/>", X(p.first), Y(p.second));
    svg +=
        format("\n<text x=\"%d\" y=\"%d\" font-size=\"12\">paid spins (log scale)</text>", left, height - 6);
    svg += format("<text x=\"%d\" y=\"%d\" font-size=\"12\" fill=\"#b8432f\">measured return</text>",
                  width - 330, top + 16);
    svg += format("<text x=\"%d\" y=\"%d\" font-size=\"12\">- - exact %s, band: 90 %% interval</text>",
                  width - 330, top + 32, percent(f.rtp, 3).c_str());
    svg += "</svg>\n";
    return svg;
}

// Where the return comes from: base game and free spins.
std::string returnSplit(const ExactFigures& f) {
    const int width = 1000, height = 56;
    // Keeps the division below defined for a machine that returns nothing.
    const double total = std::max(f.rtp, 1e-12);
    // The bar is 960 units wide, the 1000 of the drawing less 20 on either side. A return of 0.95
    // with 0.76 from the base game gives 768 units, and the second rectangle takes the other 192.
    const double base = 960 * f.rtpBase / total;
    std::string svg = format("<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\">\n", width,
                             height, width, height);
    svg += format("<rect x=\"20\" y=\"12\" width=\"%.1f\" height=\"30\" fill=\"#2f6f8f\"/>", base);
    svg += format("<rect x=\"%.1f\" y=\"12\" width=\"%.1f\" height=\"30\" fill=\"#c9a227\"/>", 20 + base,
                  960 - base);
    svg += format("<text x=\"26\" y=\"32\" font-size=\"13\" fill=\"#fff\">base game %s</text>",
                  percent(f.rtpBase, 2).c_str());
    // A machine without free-spin return gets no label here, instead of one reading "0.00 %".
    if (f.rtpFreeSpins > 0)
        svg += format("<text x=\"974\" y=\"32\" font-size=\"13\" text-anchor=\"end\">free spins %s</text>",
                      percent(f.rtpFreeSpins, 2).c_str());
    svg += "</svg>\n";
    return svg;
}

}  // namespace

// Works in one pass over the input, so the ampersands it writes are not escaped again. Bytes
// outside the five cases are copied unchanged, which leaves multi-byte UTF-8 characters intact.
// The two quote cases matter inside attribute values.
std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// For 2000 spins the marks are 1000, 1259, 1585, 1995 and 2000; for 500 just 500; for 0 the list
// is empty. They rise strictly, as the chart's axis needs.
std::vector<uint64_t> convergenceCheckpoints(uint64_t spins) {
    std::vector<uint64_t> marks;
    for (int k = 0;; ++k) {
        const double n = std::round(1000 * std::pow(10.0, k / 10.0));
        // Stopping at >= and not at > avoids a double entry when spins is itself a mark: 1000 is
        // then added once, after the loop.
        if (n >= static_cast<double>(spins)) break;
        marks.push_back(static_cast<uint64_t>(n));
    }
    if (spins > 0) marks.push_back(spins);
    return marks;
}

std::string htmlReport(const MachineModel& model, const ExactFigures& f, const EconomyFigures& e,
                       const RunResult& run) {
    // Already escaped here, so it goes into the title and the heading as it is.
    const std::string name = escapeHtml(f.machine);
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + name +
                    ": machine analysis</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    h += "<h1>" + name + "</h1>\n";
    h += format(
        "<p class=\"sub\">Exact figures at a bet of %d over all %s reel stop combinations, as the slot "
        "screen "
        "plays them; \"WinChance\" %s.</p>\n",
        f.bet, withThousands(static_cast<double>(model.combinations().size())).c_str(),
        percent(f.winChance, 0).c_str());
    h += "<div class=\"cards\">\n";
    h += card(percent(f.rtp), "return to player");
    h += card(percent(f.rtpBase), "base game");
    h += card(percent(f.rtpFreeSpins), "free spins");
    h += card(percent(f.hitFrequency, 2), "hit frequency (" + oneIn(f.hitFrequency) + ")");
    h += card(format("%.3f", f.volatilityIndex), "volatility index, 90 %");
    h += card(format("%.3f", f.stdDev), "standard deviation (bets)");
    h += card(bets(f.largestPay) + " x", "largest pay (" + f.largestPayLine + ")");
    h += "</div>\n";

    // Eight headings, matched below by two cells joined with + and six from format; a new column
    // needs a change in both places.
    h += "<h2>Pay table</h2>\n<table>\n<tr><th class=\"l\">key</th><th class=\"l\">name</th><th>pays (x "
         "bet)</th>"
         "<th>chance</th><th>probability</th><th>1 in</th><th>in free spins</th><th>share of "
         "return</th></tr>\n";
    for (const KeyFigure& k : f.keys) {
        // k.key is an index into the model's keys, so the figures must have been computed from
        // this very model.
        const RewardKey& key = model.keys()[k.key];
        const std::string pays =
            k.minPay == k.maxPay ? bets(k.maxPay) : bets(k.minPay) + " to " + bets(k.maxPay);
        h += "<tr><td class=\"l\">" + escapeHtml(key.key) + "</td><td class=\"l\">" + escapeHtml(key.name) +
             "</td>";
        // A key that cannot occur on a paid spin shows 0 in the "1 in" column instead of an
        // infinite value; a probability of 0.00025 shows 4,000.
        h += format("<td>%s</td><td>%d %%</td><td>%.3e</td><td>%s</td><td>%.3e</td><td>%s</td></tr>\n",
                    pays.c_str(), key.chance, k.baseProbability,
                    withThousands(k.baseProbability > 0 ? 1 / k.baseProbability : 0).c_str(),
                    k.freeSpinOccurrences, percent(k.share, 2).c_str());
    }
    h += "</table>\n<p class=\"note\">Probability: on a paid spin; in free spins: expected occurrences in "
         "the free "
         "spins one paid spin brings. Lines with wilds pay times the symbols' multipliers, hence the "
         "ranges.</p>\n";

    h += "<h2>Distribution of pays</h2>\n" + payChart(f);
    h += format(
        "<p class=\"note\">Each bar: the probability that a paid spin's own line pays that many bets. "
        "%s of paid spins pay nothing.</p>\n",
        percent(1 - f.hitFrequency, 2).c_str());

    h += "<h2>Convergence of the return</h2>\n" + convergenceChart(f, run);
    // The cast makes the seed match %llu whichever 64-bit integer type the platform uses. The
    // measured values come from the run, the deviation from the exact figures.
    h += format(
        "<p class=\"note\">Monte Carlo run of %s paid spins (seed %llu, %u threads): measured %s, "
        "standard error %s. The band is the exact return &plusmn; 1.645 &sigma; / &radic;n with &sigma; = "
        "%.3f.</p>\n",
        withThousands(static_cast<double>(run.counters.spins)).c_str(),
        static_cast<unsigned long long>(run.seed), run.threads, percent(run.rtp()).c_str(),
        percent(run.stdError()).c_str(), f.stdDev);
    h += "<table>\n<tr><th>paid spins</th><th>90 % interval of the return</th></tr>\n";
    for (const ReturnInterval& i : f.intervals)
        h += format("<tr><td>%s</td><td>%.3f %% to %.3f %%</td></tr>\n", withThousands(i.spins).c_str(),
                    i.low * 100, i.high * 100);
    h += "</table>\n";

    h += "<h2>Free spins</h2>\n" + returnSplit(f);
    // Besides choosing the text, this test protects the division by the trigger frequency further
    // down.
    if (f.freeSpinTriggerFrequency > 0) {
        h += "<div class=\"cards\">\n";
        h += card(oneIn(f.freeSpinTriggerFrequency), "paid spins trigger free spins");
        h += card(format("%.3f", f.meanFreeSpinRun), "free spins per trigger, retriggers included");
        h += card(format("%.4f", f.freeSpinsPerPaidSpin), "free spins per paid spin");
        h += card(percent(f.freeSpinHitFrequency, 2), "free spins that pay");
        // Special triggers are shown as a part of all triggers: 0.001 out of 0.004 per paid spin
        // gives "25 %".
        if (f.specialTriggerFrequency > 0)
            h += card(percent(f.specialTriggerFrequency / f.freeSpinTriggerFrequency, 0),
                      "of triggers are special (middle reel held)");
        h += "</div>\n";
    } else {
        h +=
            "<p class=\"note\">No free-spin symbol on this machine's reels; the prize wheel's free spins are "
            "counted with the bonus games below.</p>\n";
    }

    h += format("<h2>Side credits per paid spin (bet %d)</h2>\n<table>\n", e.bet);
    // The return is a ratio to the bet, so multiplying by the economy's bet puts it in credits
    // like the rows below: 0.95 at a bet of 10 is 9.500.
    h += format("<tr><td class=\"l\">the machine's own return</td><td>%.3f</td></tr>\n", f.rtp * e.bet);
    // Turns a rate into a distance: 0.02 games per paid spin reads as one per 50.00 paid spins.
    h += format("<tr><td class=\"l\">bonus games (one per %.2f paid spins)</td><td>%.3f</td></tr>\n",
                1 / e.miniGamesPerPaidSpin, e.miniGameCredits);
    h += format("<tr><td class=\"l\">gift box (mean prize %.1f)</td><td>%.3f</td></tr>\n", e.giftBoxMeanPrize,
                e.giftBoxCredits);
    if (e.hasLevels) {
        h += format(
            "<tr><td class=\"l\">level rewards over the %d levels of the table</td><td>%.3f</td></tr>\n",
            e.tableLevels, e.levelCreditsInTable);
        h += format("<tr><td class=\"l\">level rewards beyond the table</td><td>%.3f</td></tr>\n",
                    e.levelCreditsBeyondTable);
    }
    h += "</table>\n<ul class=\"note\">\n";
    for (const std::string& a : e.assumptions) h += "<li>" + escapeHtml(a) + "</li>\n";
    h += "</ul>\n</body>\n</html>\n";
    return h;
}

}  // namespace analysis
