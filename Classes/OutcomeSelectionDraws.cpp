// How many draws a selection needs on average, from the stop probabilities, and the check that
// refuses machines whose spins would take too many.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "OutcomeSelection.h"
#include "ReelStrips.h"
#include "SlotsDataManager.h"

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

// Identifiers of one reel that every rule treats alike, with the number of stops that show them.
struct StopClass {
    int identifier = 0;
    std::vector<int> alike;  // the identifier first
    int64_t stops = 0;
    bool freeSpin = false;
    int nudged = 0;
};

// Sums over the draws one kind of spin allows: draws in all, and the weight of those that end a win
// (in hundredths: each counts its key's chance percentage) and a loss.
struct Weights {
    int64_t allowed = 0;
    int64_t win = 0;
    int64_t loss = 0;
};

// The identifier the nudge rule puts in a blank's place on a reel, found by the rule itself.
int nudgedOnReel(const ReelStripMap& strips, const SlotsDataManager& rules, int reel, int identifier) {
    std::array<int, 3> line{0, 0, 0};
    line[reel] = identifier;
    return ReelStrips::splitResult(
        ReelStrips::nudgedResultString(strips, rules, ReelStrips::formatResult(line)))[reel];
}

// A reel's stops grouped so that each stop combination is evaluated once per group. Identifiers without
// kind, wild, bar or free spins that no exact key names at this reel make the same lines, so they are
// alike when the nudge moves them to the same symbol (or none moves them).
std::array<std::vector<StopClass>, 3> stopClasses(const SlotsDataManager& rules) {
    const ReelStripMap& strips = *rules.getRheelsSetupVector();
    std::array<std::set<int>, 3> named;
    for (const auto& [key, entry] : rules.getRewardsTable()) {
        (void)entry;
        std::array<int, 3> ids = ReelStrips::splitResult(key);
        if (ReelStrips::formatResult(ids) != key) continue;
        for (int reel = 0; reel < 3; ++reel) named[reel].insert(ids[reel]);
    }
    std::array<std::vector<StopClass>, 3> classes;
    for (int reel = 0; reel < 3; ++reel) {
        auto strip = strips.find(reel);
        // A reel without a strip shows the null symbol, as the reel draw does.
        const std::vector<int> shown =
            strip != strips.end() && !strip->second.empty() ? strip->second : std::vector<int>{0};
        std::map<std::pair<bool, int>, std::size_t> classOf;
        for (int identifier : shown) {
            const SlotItemModel& record = rules.slotItemRecord(identifier);
            const int nudged = nudgedOnReel(strips, rules, reel, identifier);
            const bool plain = identifier != 0 && record.type == 0 && !record.wild && !record.isBar &&
                               !record.freeSpin && named[reel].count(identifier) == 0;
            const std::pair<bool, int> group =
                plain ? std::pair(true, nudged == identifier ? 0 : nudged) : std::pair(false, identifier);
            auto [found, added] = classOf.emplace(group, classes[reel].size());
            if (added) classes[reel].push_back({identifier, {}, 0, record.freeSpin, nudged});
            StopClass& c = classes[reel][found->second];
            if (std::find(c.alike.begin(), c.alike.end(), identifier) == c.alike.end())
                c.alike.push_back(identifier);
            ++c.stops;
        }
    }
    return classes;
}

// Draws per spin when each of `space` equally likely reel draws is one of `allowed` that reach the key
// test, and those that meet the decision weigh `weight` in units of 1 / `scale`.
DecisionDraws decisionDraws(bool drawn, int64_t space, int64_t allowed, int64_t weight, int64_t scale) {
    DecisionDraws draws;
    draws.drawn = drawn;
    if (!drawn) return draws;
    if (weight == 0) {
        draws.outcomeDraws = draws.reelDraws = kInfinite;
        return draws;
    }
    const double w = static_cast<double>(weight);
    draws.outcomeDraws = static_cast<double>(allowed) * static_cast<double>(scale) / w;
    draws.reelDraws = static_cast<double>(space) * static_cast<double>(scale) / w;
    return draws;
}

// A kind without a held reel draws each decision the win chance asks for, met or not.
SelectionDraws openDraws(SelectionKind kind, double winProbability, int64_t space, const Weights& w) {
    SelectionDraws d;
    d.kind = kind;
    d.winProbability = winProbability;
    d.win = decisionDraws(winProbability > 0, space, w.allowed, w.win, 100);
    d.loss = decisionDraws(winProbability < 1, space, w.allowed, w.loss, 1);
    return d;
}

// A held reel turns a decision that cannot be met into the other one.
SelectionDraws heldDraws(const std::vector<int>& held, double winProbability, int64_t space,
                         const Weights& w) {
    SelectionDraws d;
    d.kind = SelectionKind::SpecialFreeSpin;
    d.heldIdentifiers = held;
    if (w.win == 0 && w.loss == 0) {
        d.unsettled = true;
        return d;
    }
    d.winProbability = w.win == 0 ? 0.0 : (w.loss == 0 ? 1.0 : winProbability);
    d.win = decisionDraws(d.winProbability > 0, space, w.allowed, w.win, 100);
    d.loss = decisionDraws(d.winProbability < 1, space, w.allowed, w.loss, 1);
    return d;
}

// 1234567.8 -> "1,234,568".
std::string grouped(double value) {
    std::string digits = std::to_string(static_cast<long long>(std::llround(value)));
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

std::string kindText(const SelectionDraws& d) {
    switch (d.kind) {
        case SelectionKind::Paid:
            return "paid spins";
        case SelectionKind::FreeSpin:
            return "free spins with more to come (free-spin symbols redrawn)";
        case SelectionKind::SpecialFreeSpin:
            return "special free spins holding the middle reel on " +
                   std::to_string(d.heldIdentifiers.front());
    }
    return "spins";
}

}  // namespace

double SelectionDraws::reelDrawsPerSpin() const {
    if (unsettled) return kInfinite;
    double draws = 0;
    if (win.drawn) draws += winProbability * win.reelDraws;
    if (loss.drawn) draws += (1 - winProbability) * loss.reelDraws;
    return draws;
}

std::vector<SelectionDraws> OutcomeSelection::expectedDraws(const SlotsDataManager& rules) {
    const std::array<std::vector<StopClass>, 3> reels = stopClasses(rules);
    const ReelStripMap& strips = *rules.getRheelsSetupVector();
    std::array<int64_t, 3> stops{};
    std::array<int64_t, 3> freeSpinStops{};
    bool special = false;
    for (int reel = 0; reel < 3; ++reel) {
        for (const StopClass& c : reels[reel]) {
            stops[reel] += c.stops;
            if (c.freeSpin) freeSpinStops[reel] += c.stops;
        }
        auto strip = strips.find(reel);
        if (strip == strips.end()) continue;
        for (int identifier : strip->second) {
            const SlotItemModel& record = rules.slotItemRecord(identifier);
            special |= record.freeSpin && record.specialFreeSpin;
        }
    }
    const bool freeSpinSymbols = freeSpinStops[0] + freeSpinStops[1] + freeSpinStops[2] > 0;

    // The chance percentage of each key met, looked up once.
    std::map<std::string, int> chances;
    auto weightOf = [&](const std::string& key) {
        auto found = chances.find(key);
        if (found == chances.end()) found = chances.emplace(key, rules.rewardChancePercent(key)).first;
        return found->second;
    };

    Weights paid, free;
    std::vector<Weights> held(reels[1].size());
    for (const StopClass& a : reels[0]) {
        for (std::size_t m = 0; m < reels[1].size(); ++m) {
            const StopClass& b = reels[1][m];
            for (const StopClass& c : reels[2]) {
                // The key the selection tests: the draw's, else its nudged result's.
                std::string key = rules.rewardKeyOf({a.identifier, b.identifier, c.identifier});
                if (key.empty() &&
                    (a.nudged != a.identifier || b.nudged != b.identifier || c.nudged != c.identifier))
                    key = rules.rewardKeyOf({a.nudged, b.nudged, c.nudged});
                const int64_t chance = key.empty() ? 0 : weightOf(key);
                auto add = [&](Weights& w, int64_t count) {
                    w.allowed += count;
                    if (key.empty()) {
                        w.loss += count;
                    } else {
                        w.win += count * chance;
                    }
                };
                const int64_t count = a.stops * b.stops * c.stops;
                add(paid, count);
                if (!a.freeSpin && !b.freeSpin && !c.freeSpin) add(free, count);
                if (!a.freeSpin && !c.freeSpin) add(held[m], a.stops * c.stops);
            }
        }
    }

    const uint32_t winChance = static_cast<uint32_t>(rules.getWinChance());
    const double winProbability = std::min<uint32_t>(winChance, 100u) / 100.0;
    const int64_t space = stops[0] * stops[1] * stops[2];
    std::vector<SelectionDraws> figures;
    figures.push_back(openDraws(SelectionKind::Paid, winProbability, space, paid));
    if (freeSpinSymbols) figures.push_back(openDraws(SelectionKind::FreeSpin, winProbability, space, free));
    if (special) {
        for (std::size_t m = 0; m < reels[1].size(); ++m)
            figures.push_back(heldDraws(reels[1][m].alike, winProbability, stops[0] * stops[2], held[m]));
    }
    return figures;
}

std::vector<std::string> OutcomeSelection::findDrawFaults(const SlotsDataManager& rules,
                                                          const std::string& fileName) {
    std::vector<std::string> findings;
    const std::string limit = grouped(kMaxExpectedDraws);
    for (const SelectionDraws& d : expectedDraws(rules)) {
        const std::string kind = kindText(d);
        if (d.unsettled) {
            findings.push_back(fileName + ": " + kind +
                               " can never end their selection: every draw of reels 0 and 2 without a "
                               "free-spin symbol earns a key whose \"chance\" is 0");
            continue;
        }
        auto check = [&](const DecisionDraws& draws, const char* decision) {
            if (!draws.drawn) return;
            if (!std::isfinite(draws.outcomeDraws)) {
                findings.push_back(fileName + ": " + kind + " can never end their selection for a " +
                                   decision);
                return;
            }
            if (draws.outcomeDraws <= kMaxExpectedDraws && draws.reelDraws <= kMaxExpectedDraws) return;
            std::string need = grouped(draws.outcomeDraws) + " draws";
            // Redrawn free-spin symbols make the reel draws more than the draws tested.
            if (grouped(draws.reelDraws) != grouped(draws.outcomeDraws))
                need += " (" + grouped(draws.reelDraws) + " reel draws)";
            findings.push_back(fileName + ": " + kind + " need " + need + " a spin on average for a " +
                               decision + "; at most " + limit + " are allowed");
        };
        check(d.win, "win");
        check(d.loss, "loss");
    }
    return findings;
}
