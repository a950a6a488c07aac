// Machine files and the levels file: the validator on the parsed content, then the game's own loading
// of the same bytes through the search paths. The first byte picks the file: 'L' the levels file
// (loaded with a fixed machine), anything else a machine file "FuzzSlotItems.plist".
//
// Most inputs are refused, and a refusal must leave the open machine as it was; so one manager with
// the fixed machine open serves input after input, its tables compared after every refusal, and is
// made anew only after a load that succeeded.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "MachineValidator.h"
#include "SlotsDataManager.h"
#include "engine/base/PropertyList.h"
#include "engine/base/Random.h"
#include "engine/base/Ref.h"
#include "engine/scene/Services.h"

namespace {

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;

constexpr char kMachineFile[] = "FuzzSlotItems.plist";

VariantMap reward(int multiplier, const char* name) {
    return VariantMap{{"multiplier", multiplier}, {"chance", 100}, {"name", name}};
}

// A small machine every check accepts. Symbol 2 drops onto the blank below it, so the very first stop
// combinations already show a win and a loss and the check that both can be drawn ends at once.
VariantMap baseMachine() {
    const VariantList reel{2, 4, 6, 8, 10, 12};
    VariantMap items;
    for (int id : {2, 4, 6, 8, 10, 12}) items[std::to_string(id)] = VariantMap{{"type", id}};
    items["2"].asMap()["nudge"] = -1;
    VariantMap rewards{{"2_2_2", reward(50, "A")},   {"4_4_4", reward(20, "B")},
                       {"6_6_6", reward(10, "C")},   {"8_8_8", reward(8, "D")},
                       {"10_10_10", reward(5, "E")}, {"12_12_12", reward(3, "F")},
                       {"any_bars", reward(2, "G")}};
    VariantMap labels{{"1", "2_2_2"},    {"2", "4_4_4"},    {"3", "6_6_6"},   {"4", "8_8_8"},
                      {"5", "10_10_10"}, {"6", "12_12_12"}, {"7", "any_bars"}};
    return VariantMap{{"WinChance", 30},
                      {"ReelMap", VariantMap{{"0", reel}, {"1", reel}, {"2", reel}}},
                      {"SlotItems", items},
                      {"Rewards", rewards},
                      {"RewardLabel", labels}};
}

VariantMap baseLevels() {
    auto credit = [](int value) { return VariantMap{{"type", "credit"}, {"value", value}}; };
    const VariantMap unlock{{"type", "machineUnlock"}};
    return VariantMap{
        {"LevelPoints", VariantMap{{"1", 0}, {"2", 500}, {"3", 800}, {"4", 1000}, {"5", 1200}}},
        {"LevelReward",
         VariantMap{{"1", credit(100)}, {"2", unlock}, {"3", unlock}, {"4", unlock}, {"5", unlock}}}};
}

std::string baseLevelsBytes;

// A manager as the game makes one, with the fixed machine open; it reads the levels file as it loads.
engine::RefPtr<SlotsDataManager> openBase(std::size_t size) {
    engine::RefPtr<SlotsDataManager> rules(SlotsDataManager::create());
    if (!rules->loadSlots("Base").ok()) fuzzsupport::fault("the fixed machine was refused", size);
    return rules;
}

// What a refused load must leave as it was.
struct Tables {
    std::string prefix;
    std::map<int, std::vector<int>> strips;
    std::size_t symbols = 0;
    int winChance = 0;
    std::vector<std::string> labels;

    explicit Tables(SlotsDataManager& rules)
        : prefix(rules.getSpinPrefix()),
          strips(*rules.getRheelsSetupVector()),
          symbols(rules.getSymbolTableSize()),
          winChance(rules.getWinChance()) {
        for (int label = 1; label <= 7; ++label)
            labels.push_back(rules.getRewardLabel(std::to_string(label), 1000));
    }
    bool operator==(const Tables&) const = default;
};

engine::RefPtr<SlotsDataManager> openRules;
std::optional<Tables> openTables;

void fuzzLevels(std::string_view bytes, const VariantMap* parsed, std::size_t size) {
    const bool accepted = parsed && validateLevelsFile("Levels.plist", *parsed).empty();
    fuzzsupport::writeFile("Levels.plist", bytes);
    engine::RefPtr<SlotsDataManager> rules = openBase(size);
    // Machine inputs find the fixed levels file in place.
    fuzzsupport::writeFile("Levels.plist", baseLevelsBytes);
    if (!accepted) {
        // A refused levels file counts as an empty table.
        if (rules->getLevelUpReward(1) != rules->getLevelUpReward(1 << 30))
            fuzzsupport::fault("a refused levels file was used", size);
        return;
    }
    for (SlotGame game : {SlotGameSuperSpin, SlotGameFlerySpin, SlotGameTenGrand, SlotGameTripleHundred}) {
        if (rules->levelReuireToUnlockSlot(game) <= 0)
            fuzzsupport::fault("an accepted file lacks an unlock", size);
    }
    for (int level = 0; level < 64; ++level) (void)rules->getLevelUpReward(level);
}

void fuzzMachine(std::string_view bytes, const VariantMap* parsed, std::size_t size) {
    if (parsed) {
        MachineFileRequirements atCreation;
        atCreation.bets = true;
        (void)validateMachineFile(kMachineFile, *parsed, atCreation);
    }
    fuzzsupport::writeFile(kMachineFile, bytes);
    if (!openRules) {
        openRules = openBase(size);
        openTables.emplace(*openRules);
    }

    engine::Status loaded = openRules->loadSlots("Fuzz");
    if (loaded.ok() &&
        !(parsed && validateMachineFile(kMachineFile, *parsed, MachineFileRequirements{}).refusals.empty()))
        fuzzsupport::fault("loading took a file the validator refuses", size);
    if (!loaded.ok()) {
        if (loaded.error().find(kMachineFile) == std::string::npos)
            fuzzsupport::fault("a refusal that names no file", size);
        if (Tables(*openRules) != *openTables)
            fuzzsupport::fault("a refused machine changed the open one", size);
        return;
    }
    // The machine is played, then left: the next input finds the fixed machine again.
    engine::RefPtr<SlotsDataManager> rules = std::move(openRules);
    engine::Services services = engine::ScopedServices::installed();
    services.random = std::make_shared<engine::SeededRandomSource>(8);
    engine::ScopedServices seeded(std::move(services));
    for (int spin = 0; spin < 32; ++spin) {
        const std::string result = rules->getRandomSlotsResult();
        const std::string key = rules->getRewardKey(result);
        (void)rules->getRewardAmount(key, 1000);
        (void)rules->getRewardMultiplier(result);
        (void)rules->getRewardName(key);
        (void)rules->isBigWin(key);
        (void)rules->shouldGiveReward(key);
        (void)rules->getBonusFreeSpinsCount(result);
        (void)rules->isSpecialFreeSpins(result);
        (void)rules->isRewardTypeBar(result);
    }
    for (int label = 1; label <= 7; ++label) (void)rules->getRewardLabel(std::to_string(label), 1000);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::quietLog();
    fuzzsupport::writeFile("BaseSlotItems.plist", engine::writeXmlPropertyList(Variant(baseMachine())));
    baseLevelsBytes = engine::writeXmlPropertyList(Variant(baseLevels()));
    fuzzsupport::writeFile("Levels.plist", baseLevelsBytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool levels = data[0] == 'L';
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    engine::Result<Variant> read = engine::parsePropertyList(bytes);
    const VariantMap* parsed =
        read && read.value().getType() == Variant::Type::Map ? &read.value().asMap() : nullptr;
    if (levels) {
        fuzzLevels(bytes, parsed, size);
    } else {
        fuzzMachine(bytes, parsed, size);
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}
