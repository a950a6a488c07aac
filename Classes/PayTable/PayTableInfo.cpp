/*
 * Turns the machine's rules into the rows of the information screen for one bet. Reward entries
 * that pay become line rows and are sorted by amount; the symbols found on the strips then supply
 * the wild, bar and free-spin rows. Nothing is kept between calls, so a changed bet or machine
 * needs a new call.
 */
#include "PayTable/PayTableInfo.h"

#include <algorithm>
#include <set>

#include "GameUtils.h"
#include "ReelStrips.h"
#include "SlotsDataManager.h"
#include "engine/base/Variant.h"

namespace {

// The extra %c catches trailing text: "2_4_6x" yields four fields instead of three. Formatting the
// numbers again and comparing rejects spellings that parse but differ from the standard form, such
// as one with a leading space.
bool isLineKey(const std::string& key) {
    int a = 0, b = 0, c = 0;
    char tail = 0;
    return std::sscanf(key.c_str(), "%d_%d_%d%c", &a, &b, &c, &tail) == 3 &&
           ReelStrips::formatResult(a, b, c) == key;
}

/// Every identifier the reels show, in identifier order.
std::vector<int> shownSymbols(const SlotsDataManager& rules) {
    // The set drops repeats across strips and sorts what is left; zero and odd identifiers are
    // passed over.
    std::set<int> ids;
    for (const auto& [reel, strip] : *rules.getRheelsSetupVector()) {
        for (int id : strip) {
            if (id > 0 && id % 2 == 0) ids.insert(id);
        }
    }
    return {ids.begin(), ids.end()};
}

// Two wilds multiply each other, so a multiplier of 3 reads x3 and x9. At 1 or less the clause is
// left out.
std::string wildText(int multiplier) {
    std::string text = "WILD: stands in for any symbol of a line and for a bar in ANY BARS";
    if (multiplier > 1) {
        text += GameUtils::getStdStringWithFormat(
            "; a line it is on pays x%d (two: x%d), three wilds pay as listed", multiplier,
            multiplier * multiplier);
    }
    return text;
}

}  // namespace

std::vector<PayTableRow> payTableRows(const SlotsDataManager& rules, int bet) {
    std::vector<PayTableRow> lines;
    for (const auto& [key, entry] : rules.getRewardsTable()) {
        if (key != "any_bars" && !isLineKey(key)) continue;
        const long long multiplier = engine::valueForKey(entry.asMap(), "multiplier").asInt();
        // Entries without a positive multiplier get no row.
        if (multiplier <= 0) continue;
        PayTableRow row;
        row.kind = PayTableRow::Kind::Line;
        row.key = key;
        if (key != "any_bars") {
            const std::array<int, 3> ids = ReelStrips::splitResult(key);
            row.pictures.assign(ids.begin(), ids.end());
        }
        row.text = rules.getRewardName(key);
        if (row.text.empty()) row.text = key == "any_bars" ? "Any Bars" : key;
        const int amount = rules.getRewardAmount(key, bet);
        row.amount = amount;
        row.pay = GameUtils::getFormattedStringFromNumber(amount);
        lines.push_back(row);
    }
    // A stable sort keeps equal pays in table order. It runs before the symbol rows join, so their
    // amount of 0 has no effect on the order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const PayTableRow& a, const PayTableRow& b) { return a.amount > b.amount; });

    std::vector<PayTableRow> rows = lines;
    const std::vector<int> symbols = shownSymbols(rules);
    std::vector<int> bars;
    for (int id : symbols) {
        const SlotItemModel& record = rules.slotItemRecord(id);
        if (record.isBar) bars.push_back(id);
        if (record.wild) {
            rows.push_back({PayTableRow::Kind::Wild, "", {id}, wildText(record.multiplier), "", 0});
        }
    }
    // Needs the bars gathered by the loop above, and appears only if the mixed-bar reward pays at
    // this bet.
    if (!bars.empty() && rules.getRewardAmount("any_bars", bet) > 0) {
        rows.push_back({PayTableRow::Kind::AnyBars, "", bars,
                        "ANY BARS: three bars of mixed kinds on the line (wilds count as bars)", "", 0});
    }
    // A second pass over the symbols keeps the free-spin rows behind the bar row.
    for (int id : symbols) {
        const SlotItemModel& record = rules.slotItemRecord(id);
        if (!record.freeSpin || record.freeSpinCount <= 0) continue;
        std::string text = GameUtils::getStdStringWithFormat(
            "%d FREE SPIN%s wherever it lands on the line, even on a line that pays nothing",
            record.freeSpinCount, record.freeSpinCount == 1 ? "" : "S");
        if (record.specialFreeSpin) text += "; the middle reel holds still during them";
        rows.push_back({PayTableRow::Kind::FreeSpins, "", {id}, text, "", 0});
    }
    return rows;
}
