// Level rewards and machine unlocks from the levels file.
#include "GameUtils.h"
#include "LevelsTable.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/Log.h"

namespace {

constexpr char kLevelsFile[] = "Levels.plist";
constexpr int kRewardBeyondTable = 50000;

}  // namespace

void SlotsDataManager::readLevelRewards() {
    // A levels file that cannot be used counts as an empty reward table: every level then pays
    // the credits beyond the table, and machines without an unlock level stay locked. A read
    // failure has been logged by the table's reader.
    std::shared_ptr<const LevelsTable> table = LevelsTable::read(kLevelsFile);
    if (!table->findings().empty()) {
        for (const std::string& finding : table->findings()) engine::log("%s", finding.c_str());
        engine::log("%s: not used; level rewards follow an empty table", kLevelsFile);
    }
    levelRewards = std::move(table);

    int machine = 1;
    for (int level : levelRewards->unlockLevels()) {
        machineUnlockLevels[GameUtils::getStringFromInt(machine)] = level;
        ++machine;
    }
}

int SlotsDataManager::levelReuireToUnlockSlot(SlotGame game) const {
    return engine::valueForKey(machineUnlockLevels, GameUtils::getStringFromInt(game)).asInt();
}

bool SlotsDataManager::isMachineUnlocked(SlotGame game) const {
    auto found = machineUnlockLevels.find(GameUtils::getStringFromInt(game));
    if (found == machineUnlockLevels.end()) return false;
    return UserData::getInstance()->getCurrentLevel() >= found->second.asInt();
}

bool SlotsDataManager::isSuperSpinUnlocked() const {
    return isMachineUnlocked(SlotGameSuperSpin);
}

bool SlotsDataManager::isFlerySpinUnlocked() const {
    return isMachineUnlocked(SlotGameFlerySpin);
}

bool SlotsDataManager::isTenGrandUnlocked() const {
    return isMachineUnlocked(SlotGameTenGrand);
}

bool SlotsDataManager::isTripleHundredUnlocked() const {
    return isMachineUnlocked(SlotGameTripleHundred);
}

engine::VariantMap SlotsDataManager::getLevelUpReward(int level) const {
    if (level > levelRewards->rewardCount()) {
        engine::VariantMap reward;
        reward["type"] = "credit";
        reward["value"] = kRewardBeyondTable;
        return reward;
    }
    return levelRewards->reward(level);
}
