/*
 * Lists the adjustable values of a machine and resolves a user's comma-separated selection against
 * them. The full list is built first in a fixed order, from the machine's dictionaries and from
 * what its model says about reachable rewards and symbols on the reels. The selection then just
 * sets flags on that list, so the order of names typed by the user has no influence on the result.
 * A chosen knob carries its own path into the dictionaries, which is how a new value is written
 * back.
 */
#include "MachineKnobs.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace analysis {

namespace {

// Wider values load but break the machine: WinChance 0 or 100 leaves no loss or no win to draw, a
// chance of 0 removes the reward; the upper bounds of pays and counts keep the search finite.
constexpr int kMaxAmount = 100000;
// Applies to a symbol's own factor. A line multiplies the factors of three symbols, so this bound
// allows up to 1,000,000 from the symbols alone.
constexpr int kMaxSymbolMultiplier = 100;
constexpr int kMaxFreeSpinCount = 100;

// The part of a knob's name before the colon. A reward's amount and a symbol's multiplier are both
// stored under "multiplier", so their prefixes differ to keep the names apart.
const char* prefixOf(KnobKind kind) {
    switch (kind) {
        case KnobKind::WinChance:
            return "WinChance";
        case KnobKind::RewardChance:
            return "chance";
        case KnobKind::RewardAmount:
            return "amount";
        case KnobKind::SymbolMultiplier:
            return "multiplier";
        case KnobKind::FreeSpinCount:
            return "free-spins";
    }
    return "";
}

const engine::VariantMap& entryOf(const engine::VariantMap& machine, const char* table,
                                  const std::string& key) {
    return engine::valueForKey(engine::valueForKey(machine, table).asMap(), key).asMap();
}

// Every knob the machine has, grouped by kind in the tuner's order.
std::vector<Knob> allKnobs(const engine::VariantMap& machine, const MachineModel& model,
                           const std::vector<double>& keyShares) {
    std::vector<Knob> knobs;
    Knob winChance;
    winChance.kind = KnobKind::WinChance;
    winChance.minimum = 1;
    winChance.maximum = 99;
    winChance.original = engine::valueForKey(machine, "WinChance").asInt();
    knobs.push_back(winChance);

    // Rewards a line reaches, by decreasing share of the return: the big movers first.
    std::vector<bool> reached(model.keys().size(), false);
    // Only lines that pay are listed in the model, so a reward without such a line gets no knob.
    for (const PayLine& line : model.lines())
        if (line.key >= 0) reached[static_cast<std::size_t>(line.key)] = true;
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < model.keys().size(); ++k)
        if (model.keys()[k].inTable && reached[k]) order.push_back(k);
    // keyShares is indexed like model.keys(). It may be shorter or empty: missing shares count as
    // 0, and the stable sort then keeps the model's key order.
    auto share = [&keyShares](std::size_t k) { return k < keyShares.size() ? keyShares[k] : 0.0; };
    std::stable_sort(order.begin(), order.end(),
                     [&share](std::size_t a, std::size_t b) { return share(a) > share(b); });
    // The kind is the outer loop, so all chances come before all amounts, each group in the same
    // order of shares.
    for (KnobKind kind : {KnobKind::RewardChance, KnobKind::RewardAmount}) {
        for (std::size_t k : order) {
            const std::string& key = model.keys()[k].key;
            Knob knob;
            knob.kind = kind;
            knob.target = key;
            const engine::VariantMap& entry = entryOf(machine, "Rewards", key);
            if (kind == KnobKind::RewardChance) {
                // A reward without the field gets no chance knob; its amount can still be offered
                // in the next round.
                if (engine::valueForKey(entry, "chance").isNull()) continue;
                knob.minimum = 1;
                knob.maximum = 100;
                knob.original = engine::valueForKey(entry, "chance").asInt();
            } else {
                knob.minimum = 1;
                knob.maximum = kMaxAmount;
                knob.original = engine::valueForKey(entry, "multiplier").asInt();
                if (knob.original < 1) continue;  // a reward paying nothing stays so
            }
            knobs.push_back(knob);
        }
    }

    // Symbols on the reels, in identifier order.
    std::set<int> onReels;
    // Positive even identifiers are kept, sorted and without repeats: strips holding 42, 13, 12, 0
    // and 12 give 12 and 42.
    for (const std::vector<int>& strip : model.strips())
        for (int id : strip)
            if (id > 0 && id % 2 == 0) onReels.insert(id);
    for (KnobKind kind : {KnobKind::SymbolMultiplier, KnobKind::FreeSpinCount}) {
        for (int id : onReels) {
            const engine::VariantMap& entry = entryOf(machine, "SlotItems", std::to_string(id));
            Knob knob;
            knob.kind = kind;
            knob.target = std::to_string(id);
            knob.minimum = 1;
            if (kind == KnobKind::SymbolMultiplier) {
                const engine::Variant& multiplier = engine::valueForKey(entry, "multiplier");
                // A wild symbol qualifies even without the field. It then starts at 1, the neutral
                // factor, and setting the knob adds the field.
                if (multiplier.isNull() && !engine::valueForKey(entry, "wild").asBool()) continue;
                knob.maximum = kMaxSymbolMultiplier;
                knob.original = multiplier.isNull() ? 1 : multiplier.asInt();
            } else {
                if (!engine::valueForKey(entry, "freeSpin").asBool()) continue;
                knob.original = engine::valueForKey(entry, "freeSpinCount").asInt();
                // A free-spin symbol whose count is missing or below 1 is left alone, so that the
                // search does not start awarding spins there.
                if (knob.original < 1) continue;
                knob.maximum = kMaxFreeSpinCount;
            }
            knobs.push_back(knob);
        }
    }
    for (Knob& knob : knobs) {
        // The raw value has to be saved before the clamp. A "WinChance" of 0 gives inFile 0 and
        // original 1; a reward chance of 150 gives inFile 150 and original 100.
        knob.inFile = knob.original;
        knob.original = std::clamp(knob.original, knob.minimum, knob.maximum);
    }
    return knobs;
}

// Keeps empty items so that the caller can reject them: "a,,b" gives three items, "a," gives two,
// and an empty list gives one empty item. Spaces are not trimmed.
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

}  // namespace

std::string Knob::name() const {
    // "WinChance" exists once per machine and needs no target, so it is also its own name in the
    // list.
    return kind == KnobKind::WinChance ? "WinChance" : std::string(prefixOf(kind)) + ":" + target;
}

// The last component is the field to write and those before it are the dictionaries to pass
// through; setKnob() depends on that shape.
std::vector<std::string> Knob::path() const {
    switch (kind) {
        case KnobKind::WinChance:
            return {"WinChance"};
        case KnobKind::RewardChance:
            return {"Rewards", target, "chance"};
        case KnobKind::RewardAmount:
            return {"Rewards", target, "multiplier"};
        case KnobKind::SymbolMultiplier:
            return {"SlotItems", target, "multiplier"};
        case KnobKind::FreeSpinCount:
            return {"SlotItems", target, "freeSpinCount"};
    }
    return {};
}

engine::Result<std::vector<Knob>> knobsOf(const engine::VariantMap& machine, const MachineModel& model,
                                          const std::vector<double>& keyShares, const std::string& list) {
    using Failure = engine::Result<std::vector<Knob>>;
    const std::vector<Knob> all = allKnobs(machine, model, keyShares);
    // One flag per knob of the full list. Naming a knob twice, or both singly and through its
    // group, therefore yields it once.
    std::vector<bool> chosen(all.size(), false);
    const std::pair<const char*, KnobKind> groups[] = {{"chance", KnobKind::RewardChance},
                                                       {"amounts", KnobKind::RewardAmount},
                                                       {"multipliers", KnobKind::SymbolMultiplier},
                                                       {"free-spins", KnobKind::FreeSpinCount}};
    for (const std::string& item : splitList(list)) {
        if (item.empty()) return Failure::failure("--vary: empty knob name in \"" + list + "\"");
        bool matched = false;
        for (const auto& [group, kind] : groups) {
            if (item != group) continue;
            // A group name counts as known even when the machine has no knob of that kind; the
            // emptiness check at the end deals with that case.
            matched = true;
            for (std::size_t i = 0; i < all.size(); ++i) chosen[i] = chosen[i] || all[i].kind == kind;
        }
        for (std::size_t i = 0; i < all.size() && !matched; ++i) {
            if (all[i].name() != item) continue;
            matched = true;
            chosen[i] = true;
        }
        if (!matched) {
            std::string known;
            // Listing the knobs by name shows the user which targets this particular machine
            // offers.
            for (const Knob& knob : all) known += (known.empty() ? "" : ", ") + knob.name();
            return Failure::failure(
                "--vary: the machine has no knob \"" + item +
                "\" (groups: WinChance, chance, amounts, multipliers, free-spins; knobs: " + known + ")");
        }
    }
    std::vector<Knob> knobs;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (chosen[i]) knobs.push_back(all[i]);
    // Reached when the list holds nothing but groups without members, such as "free-spins" on a
    // machine where no symbol awards them.
    if (knobs.empty()) return Failure::failure("--vary \"" + list + "\" names no knob this machine has");
    return Failure::success(std::move(knobs));
}

// Changes the machine in place. The value is written as given, so keeping it between minimum and
// maximum is the caller's part.
void setKnob(engine::VariantMap& machine, const Knob& knob, int value) {
    const std::vector<std::string> path = knob.path();
    engine::VariantMap* map = &machine;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) map = &(*map)[path[i]].asMap();
    (*map)[path.back()] = engine::Variant(value);
}

// Both of these kinds act through probabilities alone, while amounts, multipliers and free-spin
// counts alter what a stop combination pays or awards. An empty list gives true.
bool onlySelectionKnobs(const std::vector<Knob>& knobs) {
    return std::all_of(knobs.begin(), knobs.end(), [](const Knob& knob) {
        return knob.kind == KnobKind::WinChance || knob.kind == KnobKind::RewardChance;
    });
}

}  // namespace analysis
