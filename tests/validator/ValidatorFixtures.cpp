/*
 * Builds small valid trees and gives the means to walk and change them. allPaths lists the places
 * below a root, at turns such a path into a reference that can be written through, and shown
 * spells the same path for comparison with a finding's text. The three share the TreePath form, so
 * a path from one can be handed straight to the others.
 */
#include "ValidatorFixtures.h"

namespace fixtures {

namespace {

VariantMap reward(int multiplier, int chance, const char* name) {
    return VariantMap{{"multiplier", multiplier}, {"chance", chance}, {"name", name}};
}

}  // namespace

// The parts refer to each other by id and must be changed together. Each number on the reel has an
// entry in SlotItems, and each RewardLabel value is a key of Rewards. Symbol 16 gives free spins
// instead of a pay, so it has no type and no reward line.
VariantMap validMachine() {
    VariantList reel{12, 4, 6, 8, 2, 10, 14, 16};
    VariantMap items{
        {"2", VariantMap{{"type", 2}, {"wild", true}, {"multiplier", 2}, {"sound", "wildStop"}}},
        {"4", VariantMap{{"type", 4}}},
        {"6", VariantMap{{"type", 6}, {"isBar", true}}},
        {"8", VariantMap{{"type", 8}, {"isBar", true}}},
        {"10", VariantMap{{"type", 10}, {"nudge", -1}}},
        {"12", VariantMap{{"type", 12}}},
        {"14", VariantMap{{"type", 14}, {"nudge", 1}}},
        {"16", VariantMap{{"freeSpin", true}, {"freeSpinCount", 5}}},
    };
    VariantMap big = reward(100, 100, "Sevens");
    big["isBigWin"] = true;
    VariantMap rewards{
        {"12_12_12", big},
        {"2_2_2", reward(50, 100, "Wilds")},
        {"4_4_4", reward(5, 100, "Cherries")},
        {"6_6_6", reward(10, 80, "Single bars")},
        {"8_8_8", reward(20, 60, "Double bars")},
        {"10_10_10", reward(8, 100, "Bells")},
        {"14_14_14", reward(6, 100, "Plums")},
        {"any_bars", reward(2, 100, "Any bars")},
    };
    VariantMap labels{{"1", "12_12_12"}, {"2", "2_2_2"},    {"3", "8_8_8"},   {"4", "6_6_6"},
                      {"5", "10_10_10"}, {"6", "14_14_14"}, {"7", "any_bars"}};
    return VariantMap{
        {"WinChance", 30},       {"ReelMap", VariantMap{{"0", reel}, {"1", reel}, {"2", reel}}},
        {"SlotItems", items},    {"Rewards", rewards},
        {"RewardLabel", labels}, {"Bets", VariantList{1, 5, 10, 50}},
    };
}

// Both maps cover the same levels, 1 to 6, and the points rise from level to level. An unlock
// reward carries no value, unlike a credit.
VariantMap validLevels() {
    VariantMap points{{"1", 0}, {"2", 500}, {"3", 800}, {"4", 1000}, {"5", 1200}, {"6", 1500}};
    auto credit = [](int value) { return VariantMap{{"type", "credit"}, {"value", value}}; };
    VariantMap unlock{{"type", "machineUnlock"}};
    VariantMap rewards{{"1", credit(100)}, {"2", unlock}, {"3", unlock},
                       {"4", credit(200)}, {"5", unlock}, {"6", unlock}};
    return VariantMap{{"LevelPoints", points}, {"LevelReward", rewards}};
}

namespace {

// prefix is one buffer shared by the whole recursion: each step is pushed before its subtree and
// popped after it, so siblings start from the same path. Recording the path before descending puts
// parents first. For {"a": [7]} the result is "a", then "a"[0]; the root itself is not listed, and
// a scalar ends the descent.
void collect(const Variant& node, TreePath& prefix, std::vector<TreePath>& out) {
    if (node.getType() == Variant::Type::Map) {
        for (const auto& [key, child] : node.asMap()) {
            prefix.emplace_back(key);
            out.push_back(prefix);
            collect(child, prefix, out);
            prefix.pop_back();
        }
    } else if (node.getType() == Variant::Type::List) {
        const VariantList& list = node.asList();
        for (size_t i = 0; i < list.size(); ++i) {
            prefix.emplace_back(i);
            out.push_back(prefix);
            collect(list[i], prefix, out);
            prefix.pop_back();
        }
    }
}

}  // namespace

std::vector<TreePath> allPaths(const Variant& root) {
    std::vector<TreePath> out;
    TreePath prefix;
    collect(root, prefix, out);
    return out;
}

// The reference points into root, so a write through it changes the tree, and it must not outlive
// the part it points to. Steps are followed without a check that they exist.
Variant& at(Variant& root, const TreePath& path) {
    Variant* node = &root;
    for (const Step& step : path) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            node = &node->asMap()[*key];
        } else {
            node = &node->asList()[std::get<size_t>(step)];
        }
    }
    return *node;
}

// A dot goes before a key unless it comes first, and never before an index: index 3 followed by
// key type gives [3]."type". An empty path gives an empty string.
std::string shown(const TreePath& path) {
    std::string out;
    for (const Step& step : path) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            if (!out.empty()) out += ".";
            out += "\"" + *key + "\"";
        } else {
            out += "[" + std::to_string(std::get<size_t>(step)) + "]";
        }
    }
    return out;
}

Variant nestedList(int depth) {
    Variant value(7);
    // Wraps from the inside out: depth 0 leaves the bare 7, and depth 2 gives [[7]].
    for (int i = 0; i < depth; ++i) value = Variant(VariantList{value});
    return value;
}

}  // namespace fixtures
