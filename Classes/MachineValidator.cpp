/*
 * Checks one parsed slot machine file and collects everything wrong with it as refusals and
 * warnings. validateMachineFile runs one check per top-level key, and each check copies what it
 * could read into a shared Machine record. The order matters: reels are compared with the symbols
 * already read, and labels with the rewards already read. Two checks then work on the whole
 * record: one bounds the largest possible pay, the other tries every distinct combination of reel
 * stops to find which reward keys can be won and whether wins and losses can be drawn at all. That
 * last check runs only when reels, rewards and win chance were usable.
 */
#include "MachineValidator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include "ValidatorFindings.h"

// This library stands alone on purpose: it re-derives the key matching and the nudge rule from the
// file format instead of sharing the rules code, so a fault in one is not hidden by the other.

namespace {

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;
using namespace validation;

// Counts listed symbols, not positions. The game puts a blank beside each listed symbol, so 13
// listed symbols make a strip of 26 positions.
constexpr size_t kMaxListedSymbols = 13;
constexpr size_t kMinListedSymbols = 3;
constexpr size_t kReelCount = 3;
constexpr int kStartSymbol = 12;
constexpr int kLabelCount = 7;

// --- machine files -----------------------------------------------------------------------------

struct Symbol {
    // The defaults in this record also describe any identifier without an entry, blanks included.
    // Type 0 means the symbol belongs to no kind, so three of them do not form a line of one kind.
    int64_t type = 0;
    bool wild = false;
    // Starts at 1 because it is a factor of the pay; a symbol that sets no multiplier leaves the
    // product unchanged.
    int64_t multiplier = 1;
    // -1 pulls the symbol onto the line from the position after a drawn blank, 1 from the position
    // before it, and 0 leaves the blank showing.
    int64_t nudge = 0;
    bool freeSpin = false;
    bool specialFreeSpin = false;
    int64_t freeSpinCount = 0;
    bool isBar = false;
};

// A reward entry as far as it could be read; a field that failed its check keeps its default.
struct Reward {
    // Tells an entry without a usable chance from one that states 0, since chance is 0 in both
    // cases.
    bool hasChance = false;
    int64_t chance = 0;
    // Empty when the multiplier is absent or unreadable, and the pay range check then skips the
    // entry.
    std::optional<int64_t> multiplier;
    bool isBigWin = false;
};

// What the checks learn about the file. It is filled by the section checks and only read by
// checkPayRange and checkOutcomes.
struct Machine {
    std::map<int, Symbol> symbols;
    std::array<std::optional<std::vector<int>>, kReelCount> reels;  // set when usable for enumeration
    std::map<std::string, Reward> rewards;
    // Tells a "Rewards" map that was read but is empty from one that could not be read. Without
    // it, each label would be reported as naming an unknown key when the whole section is broken.
    bool rewardsReadable = false;
    std::optional<int64_t> winChance;
    std::optional<int64_t> largestBet;

    // Looks up without inserting, because the presence of a key in symbols means "defined in
    // SlotItems" to other checks. The fallback is static, so pointers taken to the result outlive
    // the call.
    const Symbol& symbol(int identifier) const {
        static const Symbol kDefault;
        auto found = symbols.find(identifier);
        return found == symbols.end() ? kDefault : found->second;
    }
};

// Fills the symbol field by field; a value that cannot be used leaves or restores the default, so
// later checks still have a complete record to work with.
void checkSymbol(ValidatorFindings& findings, const Path& path, const VariantMap& entry, Symbol& symbol) {
    for (const auto& [field, value] : entry) {
        Path at = path / field;
        if (field == "type") {
            if (auto v = readIntIn(findings, at, value, 0, kInt32Max, "0 to 2147483647")) symbol.type = *v;
        } else if (field == "multiplier") {
            if (auto v = readIntIn(findings, at, value, 1, kInt32Max, "1 to 2147483647"))
                symbol.multiplier = *v;
        } else if (field == "nudge") {
            if (auto v = readIntIn(findings, at, value, -1, 1, "-1, 0 or 1")) symbol.nudge = *v;
        } else if (field == "freeSpinCount") {
            if (auto v = readIntIn(findings, at, value, 0, kInt32Max, "0 to 2147483647"))
                symbol.freeSpinCount = *v;
        } else if (field == "wild") {
            symbol.wild = readBool(findings, at, value).value_or(false);
        } else if (field == "freeSpin") {
            symbol.freeSpin = readBool(findings, at, value).value_or(false);
        } else if (field == "specialFreeSpin") {
            symbol.specialFreeSpin = readBool(findings, at, value).value_or(false);
        } else if (field == "isBar") {
            symbol.isBar = readBool(findings, at, value).value_or(false);
        } else if (field == "sound") {
            // The name becomes part of a file path, so it may not climb out of the sounds folder.
            if (value.getType() != Variant::Type::String) {
                findings.refuse(at, "must be a string, found " + describe(value));
            } else {
                std::string name = value.asString();
                // The test for an empty name is needed because all_of is true for an empty string.
                bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
                    // The cast matters: isalnum is undefined for negative values, which plain char
                    // can hold for bytes outside ASCII.
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
                });
                if (!plain)
                    findings.refuse(at,
                                    quoted(name) + " is not a plain sound name (letters, digits, _ or -)");
            }
        } else {
            findings.warn(at, "unknown symbol field; the game ignores it");
        }
    }
    // Tests that compare two fields wait until the loop is over, because the map's order decides
    // which field is read first.
    if (symbol.freeSpin && symbol.freeSpinCount <= 0)
        findings.warn(path,
                      "\"freeSpin\" is set without a positive \"freeSpinCount\"; it gives no free spins");
    if (symbol.specialFreeSpin && !symbol.freeSpin)
        findings.warn(path, "\"specialFreeSpin\" is set without \"freeSpin\"; it has no effect");
}

void checkSlotItems(ValidatorFindings& findings, const VariantMap& items, Machine& machine) {
    Path base("SlotItems");
    for (const auto& [key, value] : items) {
        Path at = base / key;
        // The loader reads any key as a number; only what it reads decides whether play changes.
        const int64_t read = loaderKeyValue(key);
        // When parseCanonical yields nothing, the comparison with a number is false, so a key it
        // rejects counts as not canonical even though the loader reads a number from it.
        const bool canonical = parseCanonical(key) == read;
        // The tests run from harmless to harmful readings. Keys read as 0 or below only earn a
        // warning, so by the time spelling and parity are refused the number is known to be
        // positive.
        if (read == 0) {
            findings.warn(at,
                          "identifiers are even positive numbers in decimal; this key reads as 0, "
                          "whose null record replaces it, so the entry is ignored");
            continue;
        }
        if (read < 0) {
            findings.warn(at, "identifiers are even positive numbers in decimal; no reel can show " +
                                  std::to_string(read) + ", so the entry is ignored");
            continue;
        }
        if (!canonical) {
            findings.refuse(at, "identifiers are even positive numbers in decimal; this key reads as " +
                                    std::to_string(read) + " and would define or replace that symbol");
            continue;
        }
        if (read % 2 != 0) {
            findings.refuse(at, "identifier is odd; odd identifiers are the blanks between symbols");
            continue;
        }
        const VariantMap* entry = requireMap(findings, at, value);
        if (!entry) continue;
        // The subscript creates the record, so even an empty entry counts as defined when the
        // reels are checked. Entries skipped above create none, and a reel that lists such an
        // identifier is refused.
        checkSymbol(findings, at, *entry, machine.symbols[static_cast<int>(read)]);
    }
}

// Looks first for stray keys, then at the three strips. Pass haveSymbols as false when "SlotItems"
// could not be read; otherwise each listed identifier would be reported as undefined.
void checkReelMap(ValidatorFindings& findings, const VariantMap& reelMap, bool haveSymbols,
                  Machine& machine) {
    Path base("ReelMap");
    for (const auto& [key, value] : reelMap) {
        if (key == "0" || key == "1" || key == "2") continue;
        // The loader stores every list under the number its key reads as.
        const int64_t read = loaderKeyValue(key);
        if (read >= 0 && read < static_cast<int64_t>(kReelCount)) {
            findings.refuse(base / key, "the reels are \"0\", \"1\" and \"2\" only; this key reads as reel " +
                                            std::to_string(read) + " and would replace its strip");
        } else {
            findings.warn(base / key, "the reels are \"0\", \"1\" and \"2\" only; no reel shows this list");
        }
    }
    for (size_t reel = 0; reel < kReelCount; ++reel) {
        std::string key = std::to_string(reel);
        Path at = base / key;
        auto found = reelMap.find(key);
        if (found == reelMap.end()) {
            findings.refuse(at, "missing");
            continue;
        }
        if (found->second.getType() != Variant::Type::List) {
            findings.refuse(at, "must be an array of symbol identifiers, found " + describe(found->second));
            continue;
        }
        const VariantList& list = found->second.asList();
        if (list.empty()) {
            findings.refuse(at, "empty reel");
            continue;
        }
        std::string positions = "strip of " + std::to_string(list.size() * 2) + " positions";
        if (list.size() > kMaxListedSymbols) {
            findings.refuse(at, positions + ", at most 26 (13 listed symbols)");
        } else if (list.size() < kMinListedSymbols) {
            findings.refuse(at, positions + ", at least 6 (3 listed symbols)");
        }
        std::vector<int> identifiers;
        // A strip that is too long is kept away from the outcome check, whose work grows with the
        // product of the three strip lengths: 26 positions each already allow 17576 combinations.
        // A strip that is too short is refused but can still be enumerated.
        bool usable = list.size() <= kMaxListedSymbols;
        for (size_t i = 0; i < list.size(); ++i) {
            auto identifier = readInt(findings, at[i], list[i]);
            if (!identifier) {
                usable = false;
                continue;
            }
            std::string shown = "identifier " + std::to_string(*identifier);
            // An identifier gets at most one finding from this chain. The range tests come before
            // the symbol lookup, so the cast to int there cannot cut the value.
            if (*identifier == 0) {
                findings.refuse(at[i], "identifier 0 is the null symbol and cannot stand on a reel");
            } else if (*identifier < 0) {
                findings.refuse(at[i], shown + " is negative");
            } else if (*identifier > kInt32Max) {
                findings.refuse(at[i], shown + " does not fit 32 bits");
            } else if (*identifier % 2 != 0) {
                findings.refuse(at[i], shown + " is odd; the blanks between symbols are added by the game");
            } else if (haveSymbols && machine.symbols.count(static_cast<int>(*identifier)) == 0) {
                findings.refuse(at[i], shown + " is not defined in \"SlotItems\"");
            }
            // Only values that cannot be held as a positive int spoil the strip. Odd or undefined
            // identifiers are refused above yet stay in it, so the later checks can still run.
            if (*identifier <= 0 || *identifier > kInt32Max) {
                usable = false;
                continue;
            }
            identifiers.push_back(static_cast<int>(*identifier));
        }
        // The start symbol is only called missing when all listed identifiers were accepted into
        // the vector; a broken element might have been meant as the 12.
        if (identifiers.size() == list.size() &&
            std::find(identifiers.begin(), identifiers.end(), kStartSymbol) == identifiers.end()) {
            findings.refuse(at, "identifier 12 is missing; the slot screen starts on 12_12_12");
        }
        if (usable) machine.reels[reel] = identifiers;
    }
}

// The three numbers of a key in "%d_%d_%d" form (as the game writes a line), if it has that form.
std::optional<std::array<int, 3>> numberedKey(std::string_view key) {
    // Splits at the first two underscores and leaves the rest to the third part, so "2_4_6_8"
    // gives "2", "4" and "6_8", and the key has the form only if parseCanonical accepts all three.
    size_t first = key.find('_');
    if (first == std::string_view::npos) return std::nullopt;
    size_t second = key.find('_', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto a = parseCanonical(key.substr(0, first));
    auto b = parseCanonical(key.substr(first + 1, second - first - 1));
    auto c = parseCanonical(key.substr(second + 1));
    if (!a || !b || !c) return std::nullopt;
    return std::array<int, 3>{static_cast<int>(*a), static_cast<int>(*b), static_cast<int>(*c)};
}

bool isRewardKeyForm(const std::string& key) {
    return key == "any_bars" || numberedKey(key).has_value();
}

void checkRewards(ValidatorFindings& findings, const VariantMap& rewards, Machine& machine) {
    Path base("Rewards");
    // Set before the loop so that an empty map counts as read.
    machine.rewardsReadable = true;
    for (const auto& [key, value] : rewards) {
        Path at = base / key;
        // Every key stays known to the matching, even a broken one, so reachability is judged as loaded.
        Reward& reward = machine.rewards[key];
        if (!isRewardKeyForm(key)) {
            findings.warn(at,
                          "a key is three identifiers joined by \"_\" as \"%d_%d_%d\" writes them, or "
                          "\"any_bars\"; no line finds this one");
        }
        const VariantMap* entry = requireMap(findings, at, value);
        if (!entry) continue;
        for (const auto& [field, fieldValue] : *entry) {
            Path fieldPath = at / field;
            if (field == "multiplier") {
                reward.multiplier =
                    readIntIn(findings, fieldPath, fieldValue, 0, kInt32Max, "0 to 2147483647");
            } else if (field == "chance") {
                if (auto chance = readIntIn(findings, fieldPath, fieldValue, 0, 100, "0 to 100")) {
                    reward.hasChance = true;
                    reward.chance = *chance;
                }
            } else if (field == "isBigWin") {
                reward.isBigWin = readBool(findings, fieldPath, fieldValue).value_or(false);
            } else if (field == "name") {
                if (fieldValue.getType() != Variant::Type::String) {
                    findings.refuse(fieldPath, "must be a string, found " + describe(fieldValue));
                }
            } else {
                findings.warn(fieldPath, "unknown reward field; the game ignores it");
            }
        }
        // Tests whether the field is there, not whether it was readable, so a multiplier with a
        // bad value is not reported as missing too.
        if (entry->count("multiplier") == 0) findings.refuse(at / "multiplier", "missing");
        if (entry->count("name") == 0)
            findings.warn(at / "name", "missing; the simulator's report lists the reward without a name");
    }
}

// A label without a reward shows 0, so only a value that is no key at all is refused.
void checkRewardLabels(ValidatorFindings& findings, const VariantMap& labels, const Machine& machine) {
    Path base("RewardLabel");
    for (const auto& [key, value] : labels) {
        Path at = base / key;
        auto number = parseCanonical(key);
        if (!number || *number < 1 || *number > kLabelCount) {
            findings.warn(at, "labels are numbered \"1\" to \"7\"; the pay table never shows this one");
            continue;
        }
        if (value.getType() != Variant::Type::String) {
            findings.refuse(at, "must be a string naming a key of \"Rewards\", found " + describe(value));
        } else if (machine.rewardsReadable && machine.rewards.count(value.asString()) == 0) {
            // This lookup relies on checkRewards having run first, since it compares with the keys
            // stored there.
            findings.warn(at, quoted(value.asString()) + " is not a key of \"Rewards\"; the label shows 0");
        }
    }
    // The first loop sees only labels that exist, so a second pass over 1 to 7 is needed to find
    // the gaps.
    for (int n = 1; n <= kLabelCount; ++n) {
        if (labels.count(std::to_string(n)) == 0)
            findings.warn(base / std::to_string(n), "missing; the pay table shows seven labels, this one 0");
    }
}

void checkBets(ValidatorFindings& findings, const Variant& value, Machine& machine) {
    Path base("Bets");
    if (value.getType() != Variant::Type::List) {
        findings.refuse(base, "must be an array of bets, found " + describe(value));
        return;
    }
    const VariantList& bets = value.asList();
    if (bets.empty()) findings.refuse(base, "no bet steps");
    for (size_t i = 0; i < bets.size(); ++i) {
        if (auto bet =
                readIntIn(findings, base[i], bets[i], 1, kInt32Max, "a positive bet up to 2147483647")) {
            // Only bets that passed the range test count. If none did, the value stays empty and
            // validateMachineFile falls back to its assumed bet.
            machine.largestBet = std::max(machine.largestBet.value_or(0), *bet);
        }
    }
}

// Pays are 32-bit products of the entry's multiplier, the bet and the line's symbol multipliers.
void checkPayRange(ValidatorFindings& findings, const Machine& machine, int64_t largestBet) {
    // Floating point, because five factors of up to 2147483647 each would overflow 64-bit integers
    // long before the comparison.
    long double lineMultiplier = 1;
    // With all strips known, each reel contributes the largest multiplier that stands on it. If
    // one strip is unusable, the largest among all defined symbols stands in for each reel, which
    // can only raise the bound.
    bool allReels =
        std::all_of(machine.reels.begin(), machine.reels.end(), [](const auto& r) { return r.has_value(); });
    for (size_t reel = 0; reel < kReelCount; ++reel) {
        int64_t largest = 1;
        if (allReels) {
            for (int identifier : *machine.reels[reel])
                largest = std::max(largest, machine.symbol(identifier).multiplier);
        } else {
            for (const auto& [identifier, symbol] : machine.symbols)
                largest = std::max(largest, symbol.multiplier);
        }
        lineMultiplier *= largest;
    }
    for (const auto& [key, reward] : machine.rewards) {
        if (!reward.multiplier) continue;
        // This is an upper bound that does not ask whether those symbols can meet in a line of
        // this key. With reel maxima 2, 3 and 1 the line multiplier is 6: an entry of 1000 at bet
        // 500 gives 3000000 and passes, while an entry of 1000000 gives 3000000000 and is refused.
        long double pay = static_cast<long double>(*reward.multiplier) * largestBet * lineMultiplier;
        if (pay > kInt32Max) {
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, "%lld x bet %lld x line multiplier %.0Lf exceeds 2147483647",
                          static_cast<long long>(*reward.multiplier), static_cast<long long>(largestBet),
                          lineMultiplier);
            findings.refuse(Path("Rewards") / key / "multiplier", buffer);
        }
    }
}

// A reward key as the outcome check carries it: the numbers of a "%d_%d_%d" key, or "any_bars". The
// check visits every stop combination, so a key gets its text once, at the end.
struct LineKey {
    bool anyBars = false;
    // Stays all zero for "any_bars", so such keys compare equal and a set holds just one of them.
    std::array<int, 3> ids{};

    // Spelled out: not every standard library the game builds with compares arrays with <=>.
    bool operator==(const LineKey&) const = default;
    // Gives std::set its order; it must cover both fields, or keys that differ only in the one
    // left out would merge.
    bool operator<(const LineKey& other) const {
        return std::tie(anyBars, ids) < std::tie(other.anyBars, other.ids);
    }
    std::string text() const { return anyBars ? "any_bars" : tripleText(ids[0], ids[1], ids[2]); }
};

// One stop of a reel as a line sees it: the identifier drawn there and the one the nudge shows.
struct Stop {
    int drawn = 0;
    int moved = 0;
    // Both pointers lead into the machine's symbol map or to its static default record, so the
    // machine must not change while stops are in use.
    const Symbol* drawnSymbol = nullptr;
    const Symbol* movedSymbol = nullptr;
};

// The rewards indexed by their three numbers, so the lookups made for each combination compare
// integers rather than build strings. It keeps pointers into the machine's rewards, so the machine
// must outlive it and stay unchanged.
class OutcomeTables {
public:
    explicit OutcomeTables(const Machine& machine) {
        for (const auto& [key, reward] : machine.rewards) {
            if (auto ids = numberedKey(key)) exact_.emplace(*ids, &reward);
        }
        auto bars = machine.rewards.find("any_bars");
        anyBars_ = bars == machine.rewards.end() ? nullptr : &bars->second;
    }

    // The reward key of a line, matched as the game matches it: exact key, line of one kind, any bars.
    std::optional<LineKey> keyOf(const std::array<int, 3>& line,
                                 const std::array<const Symbol*, 3>& symbols) const {
        if (exact_.count(line)) return LineKey{false, line};
        const Symbol* current = nullptr;
        bool ofOneKind = true;
        for (const Symbol* symbol : symbols) {
            // A wild symbol leads the line only until a non-wild symbol of another type turns up.
            // Wild, 7, 7 therefore switches to type 7 and gives 7_7_7, while 7, wild, 8 fails at
            // the 8 because the leading 7 is not wild.
            if (current == nullptr || (current->wild && symbol->type != current->type && !symbol->wild)) {
                current = symbol;
            } else if (symbol->type != current->type && !symbol->wild) {
                ofOneKind = false;
                break;
            }
        }
        // The key is built from the symbol's type, not its identifier. Type 0 is left out so that
        // three blanks do not become the key 0_0_0; such a line goes on to the bar test.
        if (ofOneKind && current->type != 0) {
            int kind = static_cast<int>(current->type);
            return LineKey{false, {kind, kind, kind}};
        }
        // Wild symbols may fill in for bars, but at least one real bar is needed, so three wilds
        // alone do not earn "any_bars".
        bool sawBar = false;
        for (const Symbol* symbol : symbols) {
            if (symbol->isBar) {
                sawBar = true;
            } else if (!symbol->wild) {
                return std::nullopt;
            }
        }
        return sawBar ? std::optional<LineKey>(LineKey{true, {}}) : std::nullopt;
    }

    // A key without an entry is always paid; one with an entry only when its chance can pass.
    bool accepts(const LineKey& key) const {
        const Reward* reward = anyBars_;
        if (!key.anyBars) {
            auto found = exact_.find(key.ids);
            reward = found == exact_.end() ? nullptr : found->second;
        }
        // An entry without a chance holds 0 here and so counts as one that no win accepts.
        return reward == nullptr || reward->chance > 0;
    }

    // Whether some exact key holds the identifier at the reel's place in the line.
    bool named(size_t reel, int identifier) const {
        return std::any_of(exact_.begin(), exact_.end(),
                           [&](const auto& entry) { return entry.first[reel] == identifier; });
    }

private:
    std::map<std::array<int, 3>, const Reward*> exact_;
    const Reward* anyBars_ = nullptr;
};

// The reel's stops, one per kind of stop a line can tell apart. Stops with the same drawn and nudged
// identifiers are alike; so are stops whose identifier has no symbol record and is named by no exact
// key at this place (the blanks, mostly), as long as the nudge treats them alike.
std::vector<Stop> distinctStops(const Machine& machine, const OutcomeTables& tables, size_t reel,
                                const std::vector<int>& strip) {
    constexpr int kUnnamed = -1;  // identifiers on a strip are positive
    // Gives the identifier shown after the nudge; only blanks move. The list 12, 4, 6 makes the
    // strip 1, 12, 3, 4, 5, 6: blank 3 sits at index 2, between 12 and 4. It becomes 4 if that
    // symbol has nudge -1, otherwise 12 if that one has nudge 1. The first test wins when both
    // would pull.
    auto nudged = [&](int identifier) {
        if (identifier % 2 == 0) return identifier;
        size_t n = strip.size();
        size_t at = static_cast<size_t>(identifier - 1);  // blanks are unique: blank 2j + 1 sits at 2j
        int above = strip[(at + 1) % n];
        if (machine.symbol(above).nudge == -1) return above;
        // Adding n before subtracting keeps the unsigned index from going below zero, so the blank
        // at index 0 has the last symbol of the strip as its neighbour.
        int below = strip[(at + n - 1) % n];
        if (machine.symbol(below).nudge == 1) return below;
        return identifier;
    };
    std::set<std::pair<int, int>> seen;
    std::vector<Stop> stops;
    for (int identifier : strip) {
        int moved = nudged(identifier);
        bool unnamed = machine.symbols.count(identifier) == 0 && !tables.named(reel, identifier);
        // Unnamed stops share one marker in place of their identifier but keep the symbol they
        // nudge to. On 1, 12, 3, 4, 5, 6 with no nudges and no key naming a blank, the three
        // blanks collapse into one stop, leaving 4 stops instead of 6 and 64 combinations instead
        // of 216 over three such reels.
        std::pair<int, int> kind = unnamed ? std::pair(kUnnamed, moved == identifier ? kUnnamed : moved)
                                           : std::pair(identifier, moved);
        if (seen.insert(kind).second)
            stops.push_back({identifier, moved, &machine.symbol(identifier), &machine.symbol(moved)});
    }
    return stops;
}

// Needs all three reels to be set, since it dereferences them without a test. It classifies each
// combination once, then reports on the reward entries and last on the win chance.
void checkOutcomes(ValidatorFindings& findings, const Machine& machine) {
    const OutcomeTables tables(machine);
    std::array<std::vector<Stop>, kReelCount> reels;
    for (size_t reel = 0; reel < kReelCount; ++reel) {
        std::vector<int> strip;
        // Rebuilds the full strip with blank 2j + 1 ahead of symbol j, the layout distinctStops
        // counts on when it turns a blank's number into its index.
        for (size_t j = 0; j < machine.reels[reel]->size(); ++j) {
            strip.push_back(static_cast<int>(2 * j + 1));
            strip.push_back((*machine.reels[reel])[j]);
        }
        reels[reel] = distinctStops(machine, tables, reel, strip);
    }

    std::set<LineKey> reachable;              // keys of any line, drawn or nudged
    std::set<std::array<int, 3>> drawnExact;  // drawn lines that are their own key
    bool win = false, loss = false, freeWin = false, freeLoss = false, anyFreeSpinSymbol = false;
    for (const Stop& a : reels[0]) {
        for (const Stop& b : reels[1]) {
            for (const Stop& c : reels[2]) {
                const std::array<int, 3> drawn{a.drawn, b.drawn, c.drawn};
                const std::array<int, 3> moved{a.moved, b.moved, c.moved};
                std::optional<LineKey> drawnKey =
                    tables.keyOf(drawn, {a.drawnSymbol, b.drawnSymbol, c.drawnSymbol});
                std::optional<LineKey> movedKey;
                if (moved != drawn)
                    movedKey = tables.keyOf(moved, {a.movedSymbol, b.movedSymbol, c.movedSymbol});
                // The drawn line has priority: the nudged line decides the outcome only when the
                // drawn one earns no key. Both keys still go into the reachable set.
                const std::optional<LineKey>& key = drawnKey ? drawnKey : movedKey;
                if (drawnKey) reachable.insert(*drawnKey);
                if (movedKey) reachable.insert(*movedKey);
                if (drawnKey && !drawnKey->anyBars && drawnKey->ids == drawn) drawnExact.insert(drawn);
                // Free-spin symbols are looked for on the drawn stops only, not on what a nudge
                // brings in.
                bool freeSpinLine =
                    a.drawnSymbol->freeSpin || b.drawnSymbol->freeSpin || c.drawnSymbol->freeSpin;
                anyFreeSpinSymbol = anyFreeSpinSymbol || freeSpinLine;
                bool winning = key && tables.accepts(*key);
                win = win || winning;
                // A line counts as a loss only when it has no key. One whose key has an entry with
                // chance 0 is neither a win nor a loss, so it cannot satisfy either of the tests
                // below.
                loss = loss || !key;
                if (!freeSpinLine) {
                    freeWin = freeWin || winning;
                    freeLoss = freeLoss || !key;
                }
            }
        }
    }

    // The rewards are stored by their text, so the keys are converted here to be compared in both
    // directions: reachable keys without an entry, and entries that cannot be reached.
    std::set<std::string> reachableKeys;
    for (const LineKey& key : reachable) reachableKeys.insert(key.text());
    for (const std::string& key : reachableKeys) {
        auto found = machine.rewards.find(key);
        if (found == machine.rewards.end()) {
            findings.warn(Path("Rewards") / key, "a win can reach this key, but it has no entry and pays 0");
        } else if (!found->second.hasChance) {
            // The selection tests the chance of every key it draws.
            findings.refuse(Path("Rewards") / key / "chance", "missing; a win can reach this key");
        }
    }
    for (const auto& [key, reward] : machine.rewards) {
        // A key in another form has had its warning.
        if (reachableKeys.count(key) == 0 && isRewardKeyForm(key))
            findings.warn(Path("Rewards") / key, "no stop combination can win this key");
        auto ids = numberedKey(key);
        // "any_bars" has a single underscore and so yields no numbers, which means a big-win flag
        // on it always gets this warning.
        if (reward.isBigWin && !(ids && drawnExact.count(*ids)))
            findings.warn(Path("Rewards") / key / "isBigWin", "has no effect: no drawn line is this key");
    }

    // An absent win chance counts as 0, so only the loss side is judged then. Between 1 and 99
    // both wins and losses must be possible; at 100 only wins.
    int64_t chance = machine.winChance.value_or(0);
    Path winChance("WinChance");
    std::string shown = std::to_string(chance);
    if (chance > 0 && !win) {
        findings.refuse(
            winChance,
            shown + ", but no stop combination earns a key a win accepts; wins would redraw forever");
    } else if (chance > 0 && anyFreeSpinSymbol && !freeWin) {
        // Reached only when some combination does win, but each winning one contains a free-spin
        // symbol. The loss side below follows the same pattern.
        findings.refuse(
            winChance,
            shown + ", but without free-spin symbols no combination wins; free spins would redraw forever");
    }
    if (chance < 100 && !loss) {
        findings.refuse(winChance,
                        shown + ", but every stop combination earns a key; losses would redraw forever");
    } else if (chance < 100 && anyFreeSpinSymbol && !freeLoss) {
        findings.refuse(
            winChance,
            shown +
                ", but without free-spin symbols every combination wins; free spins would redraw forever");
    }
}

}  // namespace

// Reads the sections in the order the checks depend on, then runs the two checks that need several
// sections at once. A missing or broken section does not stop the others, so one call reports as
// much as possible.
FileFindings validateMachineFile(const std::string& fileName, const engine::VariantMap& machineFile,
                                 const MachineFileRequirements& requirements) {
    ValidatorFindings findings(fileName);
    Machine machine;

    // Stays null when "SlotItems" is missing or not a map, which tells checkReelMap not to look
    // identifiers up.
    const VariantMap* items = nullptr;
    if (const Variant* value = requiredKey(findings, machineFile, "SlotItems", true)) {
        items = requireMap(findings, Path("SlotItems"), *value);
        if (items) checkSlotItems(findings, *items, machine);
    }
    if (const Variant* value = requiredKey(findings, machineFile, "ReelMap", true)) {
        if (const VariantMap* reelMap = requireMap(findings, Path("ReelMap"), *value)) {
            checkReelMap(findings, *reelMap, items != nullptr, machine);
        }
    }
    if (const Variant* value = requiredKey(findings, machineFile, "Rewards", true)) {
        if (const VariantMap* rewards = requireMap(findings, Path("Rewards"), *value)) {
            checkRewards(findings, *rewards, machine);
        }
    }
    if (const Variant* value = requiredKey(findings, machineFile, "RewardLabel", true)) {
        if (const VariantMap* labels = requireMap(findings, Path("RewardLabel"), *value)) {
            checkRewardLabels(findings, *labels, machine);
        }
    }
    // Stays true when the key is absent and turns false only when a value is present but
    // unreadable. The outcome check can work without a win chance, but not judge a broken one.
    bool winChanceReadable = true;
    if (const Variant* value = requiredKey(findings, machineFile, "WinChance", requirements.winChance)) {
        machine.winChance = readIntIn(findings, Path("WinChance"), *value, 0, 100, "0 to 100");
        winChanceReadable = machine.winChance.has_value();
    }
    if (const Variant* value = requiredKey(findings, machineFile, "Bets", requirements.bets)) {
        // Constructed only when the requirements do not ask for bets, and held in this block so
        // that it is alive for the whole of checkBets.
        std::optional<ValidatorFindings::Unread> unread;
        if (!requirements.bets) unread.emplace(findings);
        checkBets(findings, *value, machine);
    }

    // A bet given by the caller comes first, then the largest one read from the file, then the
    // assumed value.
    int64_t largestBet = requirements.largestBet > 0 ? requirements.largestBet
                                                     : machine.largestBet.value_or(kAssumedLargestBet);
    checkPayRange(findings, machine, largestBet);

    bool reelsUsable =
        std::all_of(machine.reels.begin(), machine.reels.end(), [](const auto& r) { return r.has_value(); });
    // Each condition guards something: checkOutcomes dereferences the reels, and with unread
    // rewards it would report each key a win can reach as having no entry.
    if (reelsUsable && machine.rewardsReadable && winChanceReadable) {
        checkOutcomes(findings, machine);
    }
    return findings.take();
}
