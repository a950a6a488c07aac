/*
 * Checks a parsed levels file and returns its refusals as text, an empty list meaning that the
 * file may be used. Both tables go through numberedEntries first, which proves the keys and
 * returns the entries in level order; only then are the values looked at. One ValidatorFindings
 * collects everything, and a bad entry does not stop the check of the next. LevelsTable indexes
 * the file only after an empty result.
 */
#include <algorithm>

#include "MachineValidator.h"
#include "ValidatorFindings.h"

// Every finding here refuses the levels file; the loaders then follow an empty table.

namespace {

using engine::Variant;
using engine::VariantMap;
using namespace validation;

// The refusal text further down spells this number out as a word, so the two must change together.
constexpr int kLockableMachines = 4;

// Entries of a table keyed "1" to "N", in level order; empty after a finding about its keys.
std::vector<std::pair<int64_t, const Variant*>> numberedEntries(ValidatorFindings& findings,
                                                                const VariantMap& root,
                                                                const std::string& name) {
    // The pointers lead into root, which must outlive the result and stay unchanged.
    std::vector<std::pair<int64_t, const Variant*>> entries;
    const Variant* table = requiredKey(findings, root, name, true);
    if (!table) return entries;
    const VariantMap* map = requireMap(findings, Path(name), *table);
    if (!map) return entries;
    bool keysOk = true;
    for (const auto& [key, value] : *map) {
        auto number = parseCanonical(key);
        if (!number || *number == 0) {
            findings.refuse(Path(name) / key, "keys must be level numbers \"1\" to \"N\"");
            keysOk = false;
        } else {
            entries.emplace_back(*number, &value);
        }
    }
    // Text order would put "10" before "2"; the gap check needs numeric order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (map->empty()) {
        findings.refuse(Path(name), "no levels");
    } else if (keysOk) {
        // Keys 1, 2, 4 fail at index 2, where 3 is expected, and "3" is reported. Only the first
        // gap is named.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].first != static_cast<int64_t>(i + 1)) {
                findings.refuse(Path(name), "keys must be \"1\" to \"N\" without gaps, \"" +
                                                std::to_string(i + 1) + "\" is missing");
                keysOk = false;
                break;
            }
        }
    }
    // With doubtful keys the caller gets nothing to walk, so the values of that table are not
    // checked.
    if (!keysOk) entries.clear();
    return entries;
}

}  // namespace

std::vector<std::string> validateLevelsFile(const std::string& fileName, const engine::VariantMap& levels) {
    ValidatorFindings findings(fileName);

    // Summed in 64 bits so that an excess can be seen: two levels of 2000000000 points pass one by
    // one, but their total of 4000000000 is refused.
    int64_t total = 0;
    for (const auto& [level, value] : numberedEntries(findings, levels, "LevelPoints")) {
        Path at = Path("LevelPoints") / std::to_string(level);
        if (auto points = readIntIn(findings, at, *value, 0, kInt32Max, "0 to 2147483647 points"))
            total += *points;
    }
    if (total > kInt32Max) {
        findings.refuse(Path("LevelPoints"),
                        "the points add up to " + std::to_string(total) + ", more than a 32-bit count holds");
    }

    int unlocks = 0;
    auto rewards = numberedEntries(findings, levels, "LevelReward");
    for (const auto& [level, value] : rewards) {
        Path at = Path("LevelReward") / std::to_string(level);
        const VariantMap* reward = requireMap(findings, at, *value);
        if (!reward) continue;
        const Variant& type = engine::valueForKey(*reward, "type");
        if (type.isNull()) {
            findings.refuse(at / "type", "missing");
        } else if (type.getType() != Variant::Type::String) {
            findings.refuse(at / "type", "must be a string, found " + describe(type));
        } else if (type.asString() == "machineUnlock") {
            // Such a reward needs no "value"; it only counts towards the minimum below.
            ++unlocks;
        } else if (type.asString() == "credit") {
            const Variant& credits = engine::valueForKey(*reward, "value");
            if (credits.isNull()) {
                findings.refuse(at / "value", "missing; a credit reward pays it");
            } else {
                (void)readIntIn(findings, at / "value", credits, 0, kInt32Max, "0 to 2147483647 credits");
            }
        } else {
            findings.refuse(at / "type",
                            quoted(type.asString()) + " is neither \"credit\" nor \"machineUnlock\"");
        }
    }
    // An empty list already has its own finding, so a second one about unlocks is spared. More
    // than four unlock levels are accepted.
    if (!rewards.empty() && unlocks < kLockableMachines) {
        findings.refuse(
            Path("LevelReward"),
            std::to_string(unlocks) + " \"machineUnlock\" levels; the four locked machines need one each");
    }
    return findings.take().refusals;
}
