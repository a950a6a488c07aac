/*
 * Builds the leaderboard's HTML as one string and holds the stylesheet that goes with it. The
 * renderer writes the head, a summary of the player's rank and credits, then one table row per
 * entry, and repeats the player's row below a gap when none of the rows is marked as own. Numbers
 * are grouped and names are escaped on their way into the markup. Nothing is kept between calls
 * except the constant stylesheet text.
 */
#include "LeaderboardPage.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace scores {
namespace {

void appendRow(std::string& html, const PageRow& row) {
    html += row.own ? "<tr class=\"you\">" : "<tr>";
    html += "<td class=\"rank\">" + formatCredits(static_cast<double>(row.rank)) + "</td>";
    html += "<td class=\"name\">" + escapeHtml(row.name) + "</td>";
    html += "<td class=\"score\">" + formatCredits(row.score) + "</td></tr>\n";
}

}  // namespace

std::string formatCredits(double credits) {
    const bool negative = credits < 0;
    std::ostringstream stream;
    // The sign is taken off first, so that the grouping below counts digits alone.
    stream << std::fixed << std::setprecision(0) << std::fabs(credits);
    const std::string digits = stream.str();
    std::string grouped;
    const std::size_t leading = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left of it are the odd leading ones plus
        // whole groups of three: "12345" has leading 2, so i = 2 gives (2 + 3 - 2) % 3 = 0 and the
        // result is "12,345".
        if (i != 0 && (i + 3 - leading) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return negative ? "-" + grouped : grouped;
}

std::string escapeHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the '&' of an entity just written is not escaped again.
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string playerTag(const std::string& device) {
    // FNV-1a: stable across runs and machines, so a player keeps the same tag on every server.
    uint32_t hash = 2166136261u;
    // The bytes are read as unsigned, so one above 0x7F does not sign-extend into the high bits;
    // the product wraps modulo 2^32.
    for (unsigned char c : device) hash = (hash ^ c) * 16777619u;
    char tag[16];
    // Just the low 24 bits are shown, as six digits, so two devices can share a tag and it must
    // not serve as a key.
    std::snprintf(tag, sizeof tag, "%06X", hash & 0xFFFFFFu);
    return std::string("Player ") + tag;
}

std::string renderLeaderboardPage(const PageContent& content) {
    std::string html =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Leaderboard</title><link rel=\"stylesheet\" href=\"";
    html += kStylesheetPath;
    html += "\"></head>\n<body><main>\n<h1>Leaderboard</h1>\n<p class=\"summary\">Your rank <b>";
    html += formatCredits(static_cast<double>(content.player.rank)) + "</b> with <b>" +
            formatCredits(content.player.score) + "</b> credits</p>\n";
    html += "<table><thead><tr><th>#</th><th>Player</th><th>Credits</th></tr></thead><tbody>\n";
    bool ownShown = false;
    for (const PageRow& row : content.rows) {
        appendRow(html, row);
        ownShown = ownShown || row.own;
    }
    // Without an own row in the list, the gap row marks the ranks skipped before the player's.
    if (!ownShown) {
        html += "<tr class=\"gap\"><td colspan=\"3\">&#8942;</td></tr>\n";
        appendRow(html, content.player);
    }
    html += "</tbody></table>\n</main></body></html>\n";
    return html;
}

const std::string& leaderboardStylesheet() {
    // The class names here are the ones the rows above are written with; change them together.
    static const std::string css =
        "html{background:#1b0f2e;color:#f3ead8;font:16px/1.35 system-ui,sans-serif}"
        "main{max-width:32rem;margin:0 auto;padding:.75rem}"
        "h1{margin:.25rem 0 .5rem;font-size:1.6rem;text-align:center;color:#ffd34d}"
        ".summary{text-align:center;margin:0 0 .75rem}"
        "table{width:100%;border-collapse:collapse}"
        "th{font-size:.8rem;text-transform:uppercase;color:#c9b6e8;text-align:left;padding:.3rem .5rem}"
        "td{padding:.35rem .5rem;border-top:1px solid #3a2657}"
        "td.rank{width:4.5rem;color:#c9b6e8}td.score,th:last-child{text-align:right}"
        "tr.you td{background:#ffd34d;color:#1b0f2e;font-weight:700}"
        "tr.gap td{text-align:center;color:#7d6a9c;border:0}";
    return css;
}

}  // namespace scores
