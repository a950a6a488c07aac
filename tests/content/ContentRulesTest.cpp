/*
 * Checks the shipped machine, bet and level data against rules that must survive any rebalancing
 * of the numbers. Most tests read the raw plist maps with readShipped and walk them through the
 * small lookup helpers. Two tests also load machines into the shared SlotsDataManager and compare
 * what it reports with the raw files or with levels worked out from them. Those two set up the
 * data paths before loading, because the manager is a singleton whose current machine changes with
 * a load.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ContentFixture.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"

namespace {

using content::kMachines;
using content::readShipped;
using engine::valueForKey;
using engine::Variant;
using engine::VariantMap;

// Returns a reference, so callers keep the loaded map in a local variable for as long as they use
// the result.
const VariantMap& table(const VariantMap& machine, const char* key) {
    return valueForKey(machine, key).asMap();
}

// Identifiers that stand on at least one reel.
std::set<int> onReels(const VariantMap& machine) {
    // A set, because a symbol may stand on several reels or several times on one, and callers need
    // it once.
    std::set<int> identifiers;
    for (const auto& [reel, list] : table(machine, "ReelMap")) {
        for (const auto& identifier : list.asList()) identifiers.insert(identifier.asInt());
    }
    return identifiers;
}

const VariantMap& symbol(const VariantMap& machine, int identifier) {
    return valueForKey(table(machine, "SlotItems"), std::to_string(identifier)).asMap();
}

// Looks only at symbols a spin can land on: one defined under "SlotItems" but placed on no reel
// does not satisfy the test.
bool anyOnReels(const VariantMap& machine, const std::function<bool(const VariantMap&)>& test) {
    for (int identifier : onReels(machine)) {
        if (test(symbol(machine, identifier))) return true;
    }
    return false;
}

TEST(ShippedContent, EveryMachineLoadsThroughTheRules) {
    // Locals are destroyed in reverse order: the log capture ends first, then the pool drains, and
    // the search paths come back last.
    content::ShippedDataPaths paths;
    content::FrameEnd frameEnd;
    engine::LogCapture log;
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    for (const auto& prefix : kMachines) {
        // Read separately from the manager, so the loaded values are compared with the file
        // itself.
        VariantMap file = readShipped(prefix + "SlotItems.plist");
        engine::Status loaded = rules->loadSlots(prefix);
        // Fatal, since the checks below would otherwise describe a machine that did not load.
        ASSERT_TRUE(loaded.ok()) << prefix << ": " << loaded.error();
        EXPECT_EQ(rules->getSpinPrefix(), prefix);
        EXPECT_EQ(rules->getWinChance(), valueForKey(file, "WinChance").asInt()) << prefix;
        const auto& strips = *rules->getRheelsSetupVector();
        for (const auto& [reel, list] : table(file, "ReelMap")) {
            // The loaded strip holds the reel's list twice over: a list of 20 identifiers must
            // give a strip of 40. The reel's key, read as a number, is its index among the strips.
            EXPECT_EQ(strips.at(std::stoi(reel)).size(), 2 * list.asList().size())
                << prefix << " reel " << reel;
        }
        // The slot screen starts on 12_12_12, which must be a real line of the machine.
        EXPECT_EQ(rules->getRewardKey("12_12_12"), "12_12_12") << prefix;
    }
    EXPECT_FALSE(rules->getBetsArray()->empty());
    // Loading logs refusals and warnings; the shipped machines have neither.
    EXPECT_THAT(log.lines(), testing::IsEmpty());
}

// What each machine must offer the player, whatever its numbers.
TEST(ShippedContent, EachMachineHasTheFeaturesOfTheGame) {
    for (const auto& prefix : kMachines) {
        SCOPED_TRACE(prefix);
        VariantMap machine = readShipped(prefix + "SlotItems.plist");
        EXPECT_TRUE(anyOnReels(machine, [](const VariantMap& s) { return valueForKey(s, "wild").asBool(); }));
        EXPECT_TRUE(
            anyOnReels(machine, [](const VariantMap& s) { return valueForKey(s, "isBar").asBool(); }));
        EXPECT_TRUE(
            anyOnReels(machine, [](const VariantMap& s) { return valueForKey(s, "nudge").asInt() == -1; }));
        EXPECT_TRUE(
            anyOnReels(machine, [](const VariantMap& s) { return valueForKey(s, "nudge").asInt() == 1; }));
        EXPECT_TRUE(anyOnReels(
            machine, [](const VariantMap& s) { return !valueForKey(s, "sound").asString().empty(); }));
        const VariantMap& rewards = table(machine, "Rewards");
        EXPECT_EQ(rewards.count("any_bars"), 1u);
        for (const auto& [key, entry] : rewards) {
            EXPECT_FALSE(valueForKey(entry.asMap(), "name").asString().empty()) << key;
        }
        // The top line of the pay table gets the long suspense stop.
        std::string top = valueForKey(table(machine, "RewardLabel"), "1").asString();
        // Found in two steps: label "1" gives a reward key, and that key selects the entry in
        // "Rewards" whose flag is checked.
        EXPECT_TRUE(valueForKey(valueForKey(rewards, top).asMap(), "isBigWin").asBool()) << top;
        int64_t winChance = valueForKey(machine, "WinChance").asInt();
        // Both bounds are strict, so a whole-number chance from 1 to 99 passes, while a machine
        // that never or always wins fails.
        EXPECT_GT(winChance, 0);
        EXPECT_LT(winChance, 100);
    }
}

TEST(ShippedContent, MachinesHaveTheirOwnSymbolsAndFreeSpins) {
    std::map<int, std::string> owner;
    int withFreeSpins = 0, withSpecialFreeSpins = 0;
    for (const auto& prefix : kMachines) {
        VariantMap machine = readShipped(prefix + "SlotItems.plist");
        for (int identifier : onReels(machine)) {
            if (identifier == 12) continue;  // every machine starts on it
            // emplace keeps the first owner when the identifier is already present, so the failure
            // message can name both machines. Repeats within one machine cannot trip this, as
            // onReels has removed them.
            auto [at, fresh] = owner.emplace(identifier, prefix);
            EXPECT_TRUE(fresh) << "identifier " << identifier << " is on " << at->second << " and " << prefix;
        }
        // The bool adds 1 or 0, so this counts machines, not symbols.
        withFreeSpins +=
            anyOnReels(machine, [](const VariantMap& s) { return valueForKey(s, "freeSpin").asBool(); });
        withSpecialFreeSpins += anyOnReels(
            machine, [](const VariantMap& s) { return valueForKey(s, "specialFreeSpin").asBool(); });
    }
    EXPECT_GE(withFreeSpins, 3);
    EXPECT_GE(withSpecialFreeSpins, 1);
}

TEST(ShippedContent, BetStepsSuitANewPlayer) {
    const int startingCredits = 1000;
    std::vector<int> bets;
    VariantMap first = readShipped("DeluxSlotItems.plist");
    for (const auto& bet : valueForKey(first, "Bets").asList()) bets.push_back(bet.asInt());
    // Fatal because front() and back() below need a non-empty list.
    ASSERT_GE(bets.size(), 4u);
    EXPECT_TRUE(std::is_sorted(bets.begin(), bets.end()));
    // is_sorted accepts equal neighbours; together the two checks demand strictly rising steps.
    EXPECT_EQ(std::adjacent_find(bets.begin(), bets.end()), bets.end()) << "repeated bet step";
    // With 1000 credits, the lowest step can be at most 10.
    EXPECT_LE(bets.front() * 100, startingCredits) << "a new player must afford a hundred spins";
    EXPECT_LE(bets.back(), startingCredits);
}

TEST(ShippedContent, LevelsGrowAndOpenTheMachinesEarly) {
    VariantMap levels = readShipped("Levels.plist");
    const VariantMap& points = table(levels, "LevelPoints");
    const VariantMap& rewards = table(levels, "LevelReward");
    ASSERT_GE(points.size(), 60u);
    ASSERT_GE(rewards.size(), 60u);
    EXPECT_EQ(valueForKey(points, "1").asInt(), 0) << "a new player starts at level 1";
    int previousWidth = 0, previousCredit = 0;
    std::vector<int> unlocks;
    // Starts at 2 because level 1 must have 0 points, which would fail the check for a positive
    // width. Looking levels up by number gives rising order however the map sorts its text keys.
    for (size_t level = 2; level <= points.size(); ++level) {
        int width = valueForKey(points, std::to_string(level)).asInt();
        EXPECT_GE(width, previousWidth) << "level " << level;
        EXPECT_GT(width, 0) << "level " << level;
        previousWidth = width;
    }
    for (size_t level = 1; level <= rewards.size(); ++level) {
        const VariantMap& reward = valueForKey(rewards, std::to_string(level)).asMap();
        if (valueForKey(reward, "type").asString() == "machineUnlock") {
            unlocks.push_back(static_cast<int>(level));
            // Unlock levels are left out of the credit comparison, so the next credit is measured
            // against the last credit reward, not against an unlock.
            continue;
        }
        int credit = valueForKey(reward, "value").asInt();
        EXPECT_GE(credit, previousCredit) << "level " << level;
        previousCredit = credit;
    }
    // Fatal, as the code below reads the first, the last and all four entries. They were added in
    // rising level order, so the last is the highest.
    ASSERT_EQ(unlocks.size(), 4u);
    EXPECT_LE(unlocks.back(), 30);
    // The first levels come quickly: the first machine opens within a few dozen spins.
    int firstUnlockPoints = 0;
    // Points are widths per level, so they are summed: widths of 0, 1000 and 2000 with an unlock
    // at level 3 give 3000, within the limit of 5000.
    for (int level = 1; level <= unlocks.front(); ++level) {
        firstUnlockPoints += valueForKey(points, std::to_string(level)).asInt();
    }
    EXPECT_LE(firstUnlockPoints, 50 * 100);

    content::ShippedDataPaths paths;
    content::FrameEnd frameEnd;
    engine::LogCapture log;
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    ASSERT_TRUE(rules->loadSlots("Delux").ok());
    // The order matters: the first game is matched with the lowest unlock level, the second with
    // the next, and so on.
    const SlotGame games[] = {SlotGameSuperSpin, SlotGameFlerySpin, SlotGameTenGrand, SlotGameTripleHundred};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rules->levelReuireToUnlockSlot(games[i]), unlocks[i]);
}

// The designers' notes list every sound a machine names, so the sound recipes can be written from them.
TEST(ShippedContent, EverySymbolSoundIsListedForDesigners) {
    std::ifstream readme(content::kDataDir + "README.md");
    // Without this stop, an unreadable file would report every sound as missing.
    ASSERT_TRUE(readme.good());
    std::stringstream text;
    text << readme.rdbuf();
    for (const auto& prefix : kMachines) {
        VariantMap machine = readShipped(prefix + "SlotItems.plist");
        // Covers all defined symbols, including those on no reel.
        for (const auto& [identifier, entry] : table(machine, "SlotItems")) {
            std::string sound = valueForKey(entry.asMap(), "sound").asString();
            if (sound.empty()) continue;
            // The backticks make the match exact: "bell" is not satisfied by a listed `bell_low`.
            EXPECT_THAT(text.str(), testing::HasSubstr("`" + sound + "`"))
                << prefix << " symbol " << identifier;
        }
    }
}

}  // namespace
