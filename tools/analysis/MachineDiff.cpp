/*
 * Compares the exact figures of two machines and renders the result as text, JSON or HTML.
 * diffMachines does the pairing: overall figures side by side, and paying lines matched across the
 * two models. The three renderers work from the resulting MachineDiff alone, without going back to
 * the models. Differences are B minus A throughout, and one tolerance test decides what counts as
 * changed, so the formats agree on their verdict.
 */
#include "MachineDiff.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "HtmlReport.h"
#include "TextFormat.h"

namespace analysis {

namespace {

using Json = nlohmann::ordered_json;

// Percent rows hold fractions: 0.9512 is shown as "95.1200 %", while a row without the flag prints
// 0.9512.
std::string shown(double value, bool percent) {
    return percent ? format("%.4f %%", value * 100) : format("%.4f", value);
}

// Stays a plain fraction with eight decimals, unlike difference(), to match the probability
// columns it stands beside.
std::string probabilityDifference(const DiffRow& row) {
    return row.differs() ? format("%+.8f", row.b - row.a) : "=";
}

std::string difference(const DiffRow& row) {
    if (!row.differs()) return "=";
    const double d = row.b - row.a;
    // The difference of two percentages is given in percentage points: 0.95 against 0.9525 gives
    // "+0.2500 pp".
    return row.percent ? format("%+.4f pp", d * 100) : format("%+.4f", d);
}

// JSON has no notation for infinity or NaN, so such a value becomes null.
Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// Figures compared at the precision the analysis has; the free-spin chain sums in another order for
// another machine, so bit-identical is too strict and 1e-12 of the value is far below any change.
bool differ(double a, double b) {
    // Up to a magnitude of 1 the tolerance is an absolute 1e-12, which suits probabilities near
    // zero; above that it grows with the larger value, so around 5000 it is 5e-9.
    return std::abs(a - b) > 1e-12 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

}  // namespace

bool DiffRow::differs() const {
    return differ(a, b);
}

bool MachineDiff::identical() const {
    for (const DiffRow& row : figures)
        if (row.differs()) return false;
    // Presence is tested separately because a missing line is stored as zeros: a line that one
    // machine has with probability 0 would otherwise pass as equal.
    for (const DiffLine& line : lines)
        if (line.inA != line.inB || line.probability.differs() || line.share.differs()) return false;
    return largestPayLineA == largestPayLineB;
}

MachineDiff diffMachines(const DiffSide& a, const DiffSide& b) {
    MachineDiff diff;
    diff.a = a.label;
    diff.b = b.label;
    // Both sides must have their figures and model pointers set; they are dereferenced without a
    // test.
    const ExactFigures& fa = *a.figures;
    const ExactFigures& fb = *b.figures;
    // The order here is the row order in all three outputs. The last value marks fractions to be
    // shown as percentages; the others are plain numbers.
    diff.figures = {
        {"return", fa.rtp, fb.rtp, true},
        {"return, base game", fa.rtpBase, fb.rtpBase, true},
        {"return, free spins", fa.rtpFreeSpins, fb.rtpFreeSpins, true},
        {"hit frequency", fa.hitFrequency, fb.hitFrequency, true},
        {"free-spin trigger frequency", fa.freeSpinTriggerFrequency, fb.freeSpinTriggerFrequency, true},
        {"free spins per paid spin", fa.freeSpinsPerPaidSpin, fb.freeSpinsPerPaidSpin, false},
        {"standard deviation", fa.stdDev, fb.stdDev, false},
        {"volatility index", fa.volatilityIndex, fb.volatilityIndex, false},
        {"largest pay (x bet)", fa.largestPay, fb.largestPay, false},
    };
    diff.largestPayLineA = fa.largestPayLine;
    diff.largestPayLineB = fb.largestPayLine;

    // Lines matched by their symbols; B's order (by decreasing pay), then lines only A has.
    std::map<std::string, std::size_t> index;
    auto add = [&](const DiffSide& side, bool isA) {
        for (const LineFigure& figure : side.figures->lines) {
            // figure.line is an index into the lines of the model on the same side, so figures and
            // model have to belong together.
            const PayLine& line = side.model->lines()[static_cast<std::size_t>(figure.line)];
            auto found = index.find(line.result);
            if (found == index.end()) {
                DiffLine entry;
                entry.line = line.result;
                // Zeros stand for a side that lacks the line: a share of 0.01 found in B alone is
                // later shown as 0 against 0.01.
                entry.probability = {"probability", 0, 0, true};
                entry.share = {"share", 0, 0, true};
                found = index.emplace(line.result, diff.lines.size()).first;
                diff.lines.push_back(entry);
            }
            DiffLine& entry = diff.lines[found->second];
            // A negative key means the line belongs to no reward key. The name stays empty in that
            // case, and the other side can still supply it.
            if (entry.reward.empty() && line.key >= 0)
                entry.reward = side.model->keys()[static_cast<std::size_t>(line.key)].name;
            // Converts credits to bets, the cast keeping the fraction: 25 credits at a bet of 10
            // are 2.5. Where both machines have the line, A's pay is the one kept.
            if (isA || !entry.inA) entry.pay = static_cast<double>(line.pay) / side.model->bet();
            (isA ? entry.probability.a : entry.probability.b) = figure.baseProbability;
            (isA ? entry.share.a : entry.share.b) = figure.share;
            (isA ? entry.inA : entry.inB) = true;
        }
    };
    // Because B goes first, its reward name also takes precedence; A's is used where B gave none.
    add(b, false);
    add(a, true);
    return diff;
}

// Columns are padded to fixed widths, and the format strings of headings and rows must stay in
// step. Text longer than its column is not cut; it pushes the rest of the row to the right.
std::string diffText(const MachineDiff& diff) {
    std::string out = "Comparison of two machines (exact figures)\n";
    out += "A: " + diff.a + "\nB: " + diff.b + "\n\n";
    out += format("%-30s %16s %16s %16s\n", "figure", "A", "B", "B - A");
    for (const DiffRow& row : diff.figures)
        out += format("%-30s %16s %16s %16s\n", row.name.c_str(), shown(row.a, row.percent).c_str(),
                      shown(row.b, row.percent).c_str(), difference(row).c_str());
    out +=
        format("%-30s %16s %16s %16s\n", "largest pay line", diff.largestPayLineA.c_str(),
               diff.largestPayLineB.c_str(), diff.largestPayLineA == diff.largestPayLineB ? "=" : "differs");
    out += "\nPaying lines (probability on a paid spin, share of the return)\n";
    out += format("%-12s %-22s %8s %12s %12s %13s %9s %9s %10s\n", "line", "reward", "pays", "prob. A",
                  "prob. B", "B - A", "share A", "share B", "B - A");
    for (const DiffLine& line : diff.lines) {
        // The c_str() pointers refer to temporary strings that live until the end of this
        // statement. Storing one of them in a variable first would leave it dangling.
        out += format(
            "%-12s %-22s %8.0f %12.8f %12.8f %13s %8.3f%% %8.3f%% %10s\n", line.line.c_str(),
            line.reward.c_str(), line.pay, line.probability.a, line.probability.b,
            probabilityDifference(line.probability).c_str(), line.share.a * 100, line.share.b * 100,
            line.share.differs() ? format("%+.3f pp", (line.share.b - line.share.a) * 100).c_str() : "=");
    }
    out += diff.identical() ? "\nNo difference.\n" : "\nThe machines differ.\n";
    return out;
}

// The ordered JSON type writes members in the order they are added here, so the output is stable
// between runs.
std::string diffJson(const MachineDiff& diff) {
    Json j;
    j["a"] = diff.a;
    j["b"] = diff.b;
    j["identical"] = diff.identical();
    Json figures = Json::array();
    // Each inner list is a pair that starts with a string, which the JSON library turns into an
    // object. The difference is written unrounded, so it can be a tiny non-zero number while
    // "differs" is false.
    for (const DiffRow& row : diff.figures)
        figures.push_back({{"figure", row.name},
                           {"a", number(row.a)},
                           {"b", number(row.b)},
                           {"difference", number(row.b - row.a)},
                           {"differs", row.differs()}});
    j["figures"] = figures;
    j["largest_pay_line"] = {{"a", diff.largestPayLineA}, {"b", diff.largestPayLineB}};
    Json lines = Json::array();
    for (const DiffLine& line : diff.lines) {
        lines.push_back(
            {{"line", line.line},
             {"reward", line.reward},
             {"pay", line.pay},
             {"in_a", line.inA},
             {"in_b", line.inB},
             {"probability",
              {{"a", line.probability.a},
               {"b", line.probability.b},
               {"difference", line.probability.b - line.probability.a}}},
             {"share",
              {{"a", line.share.a}, {"b", line.share.b}, {"difference", line.share.b - line.share.a}}}});
    }
    j["lines"] = lines;
    // Indented by two spaces. dump() throws if a label or name is not valid UTF-8.
    return j.dump(2) + "\n";
}

std::string diffHtml(const MachineDiff& diff) {
    const char* style =
        "body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse;margin:1em 0}"
        "th,td{padding:4px 10px;border-bottom:1px solid "
        "#ddd;text-align:right;white-space:nowrap}th:first-child,td:first-child,"
        ".name{text-align:left}tr.changed td{background:#fff4d6}.bar{display:inline-block;height:10px}"
        ".a{background:#4a7bd0}.b{background:#d07a4a}";
    // Labels, names and line texts pass through escapeHtml on their way into the page; numbers
    // formatted here need no escaping.
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      escapeHtml(diff.a) + " and " + escapeHtml(diff.b) + ": comparison</title>\n<style>" +
                      style + "</style>\n</head>\n<body>\n";
    out += "<h1>Comparison of two machines</h1>\n<p><span class=\"bar a\" style=\"width:20px\"></span> A: " +
           escapeHtml(diff.a) +
           "<br><span class=\"bar b\" style=\"width:20px\"></span> B: " + escapeHtml(diff.b) +
           "</p>\n<p><strong>" + (diff.identical() ? "No difference." : "The machines differ.") +
           "</strong></p>\n";
    out += "<h2>Figures</h2>\n<table>\n<tr><th>figure</th><th>A</th><th>B</th><th>B &minus; A</th></tr>\n";
    for (const DiffRow& row : diff.figures)
        out += std::string("<tr") + (row.differs() ? " class=\"changed\"" : "") + "><td>" +
               escapeHtml(row.name) + "</td><td>" + shown(row.a, row.percent) + "</td><td>" +
               shown(row.b, row.percent) + "</td><td>" + escapeHtml(difference(row)) + "</td></tr>\n";
    out += "<tr><td>largest pay line</td><td>" + escapeHtml(diff.largestPayLineA) + "</td><td>" +
           escapeHtml(diff.largestPayLineB) + "</td><td>" +
           (diff.largestPayLineA == diff.largestPayLineB ? "=" : "differs") + "</td></tr>\n</table>\n";
    // The largest share on either side sets one scale for all bars, so they can be compared
    // between rows as well as between A and B.
    double widest = 0;
    for (const DiffLine& line : diff.lines) widest = std::max({widest, line.share.a, line.share.b});
    out +=
        "<h2>Paying lines</h2>\n<table>\n<tr><th>line</th><th class=\"name\">reward</th><th>pays (x bet)</th>"
        "<th>probability A</th><th>probability B</th><th>B &minus; A</th><th>share A</th><th>share B</th>"
        "<th>B &minus; A</th>"
        "<th class=\"name\">share</th></tr>\n";
    for (const DiffLine& line : diff.lines) {
        // The same conditions identical() applies to a line, so a highlighted row here goes with
        // the verdict "The machines differ."
        const bool changed = line.probability.differs() || line.share.differs() || line.inA != line.inB;
        auto bar = [widest](double share, const char* side) {
            // The widest bar is 160 pixels: with a largest share of 0.2, a share of 0.05 gets 40.
            // When all shares are zero the width is 0, which avoids dividing zero by zero.
            const double width = widest > 0 ? 160 * share / widest : 0;
            return format("<span class=\"bar %s\" style=\"width:%.1fpx\"></span>", side, width);
        };
        // The std::string is needed to start the chain, as two string literals cannot be added
        // with +.
        out += std::string("<tr") + (changed ? " class=\"changed\"" : "") + "><td>" + escapeHtml(line.line) +
               "</td><td class=\"name\">" + escapeHtml(line.reward) + "</td><td>" + format("%.0f", line.pay) +
               "</td><td>" + format("%.8f", line.probability.a) + "</td><td>" +
               format("%.8f", line.probability.b) + "</td><td>" + probabilityDifference(line.probability) +
               "</td><td>" + format("%.3f %%", line.share.a * 100) + "</td><td>" +
               format("%.3f %%", line.share.b * 100) + "</td><td>" +
               (line.share.differs() ? format("%+.3f pp", (line.share.b - line.share.a) * 100)
                                     : std::string("=")) +
               "</td><td class=\"name\">" + bar(line.share.a, "a") + "<br>" + bar(line.share.b, "b") +
               "</td></tr>\n";
    }
    out += "</table>\n</body>\n</html>\n";
    return out;
}

}  // namespace analysis
