// Reward evaluation, the free-spin counter and the mini-game rhythm.
#include <algorithm>
#include <climits>
#include <cmath>

#include "GameUtils.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/Random.h"

namespace {

constexpr char kAnyBars[] = "any_bars";
constexpr int kMiniGameEverySpins = 45;

// Pays are 32-bit; a product beyond that range saturates instead of overflowing.
int saturatedProduct(int64_t a, int64_t b) {
    // Operands of int size cannot overflow 64 bits. For example, 100000 times 50000 is 5000000000,
    // which is returned as 2147483647.
    int64_t product = a * b;
    if (product > INT_MAX) return INT_MAX;
    if (product < INT_MIN) return INT_MIN;
    return static_cast<int>(product);
}

}  // namespace

std::string SlotsDataManager::getItemTypeString(const std::string& result) const {
    std::array<int, 3> identifiers = ReelStrips::splitResult(result);
    return ReelStrips::formatResult(getSlotItemType(identifiers[0]), getSlotItemType(identifiers[1]),
                                    getSlotItemType(identifiers[2]));
}

int SlotsDataManager::getSlotItemType(int identifier) const {
    auto found = symbolTable.find(identifier);
    // Loading sets each record's identifier to its table key, so a loaded symbol maps to itself,
    // as an unknown one does.
    return found != symbolTable.end() ? found->second->identifier : identifier;
}

bool SlotsDataManager::hasExactRewardKey(const std::string& key) const {
    return rewards.count(key) != 0;
}

// The matching runs once per draw of the outcome selection, so it splits the result once and
// works on the identifiers (getItemTypeString gives back the same identifiers in canonical form).
std::string SlotsDataManager::getRewardKey(const std::string& result) const {
    return rewardKeyOf(ReelStrips::splitResult(result));
}

// Goes from the most specific match to the most general: the exact line, three of one type, then
// bars; an empty key means no match. The last two keys are returned without checking that the
// table has them, and getRewardAmount pays 0 for a missing one.
std::string SlotsDataManager::rewardKeyOf(const std::array<int, 3>& identifiers) const {
    std::string canonical = ReelStrips::formatResult(identifiers);
    if (hasExactRewardKey(canonical)) return canonical;
    int kind = rewardTypeOf(identifiers);
    if (kind != 0) return ReelStrips::formatResult(kind, kind, kind);
    if (isBarLine(identifiers)) return kAnyBars;
    return std::string();
}

int SlotsDataManager::getRewardType(const std::string& result) const {
    return rewardTypeOf(ReelStrips::splitResult(getItemTypeString(result)));
}

bool SlotsDataManager::isRewardTypeBar(const std::string& result) const {
    return isBarLine(ReelStrips::splitResult(getItemTypeString(result)));
}

int SlotsDataManager::rewardTypeOf(const std::array<int, 3>& identifiers) const {
    for (int identifier : identifiers) {
        // A 0 anywhere rules out a type match, even beside two wilds.
        if (identifier == 0) return 0;
    }
    const SlotItemModel* current = nullptr;
    for (int identifier : identifiers) {
        const SlotItemModel& record = slotItemRecord(identifier);
        if (current == nullptr) {
            current = &record;
        } else if (record.type == current->type) {
            continue;
        } else if (record.wild) {
            continue;
        } else if (current->wild) {
            // The first non-wild symbol replaces a leading wild as the one to match. Wild, A, A
            // thus gives A's type, while A, wild, B keeps A and fails at B. A line of wilds alone
            // gives the type of the first.
            current = &record;
        } else {
            return 0;
        }
    }
    return current->type;
}

bool SlotsDataManager::isBarLine(const std::array<int, 3>& identifiers) const {
    bool barSeen = false;
    for (int identifier : identifiers) {
        const SlotItemModel& record = slotItemRecord(identifier);
        if (record.isBar) {
            barSeen = true;
        } else if (!record.wild) {
            return false;
        }
    }
    // Wilds can fill in for bars but do not make a bar line by themselves: wild, bar, wild counts,
    // three wilds do not.
    return barSeen;
}

bool SlotsDataManager::shouldGiveReward(const std::string& key) const {
    auto entry = rewards.find(key);
    if (entry == rewards.end()) return true;
    int chance = engine::valueForKey(entry->second.asMap(), "chance").asInt();
    // Each call draws anew, so asking twice about one win can give two answers. A chance of 30
    // passes draws up to 30, and 100 passes every draw.
    double draw = engine::randomReal(0.0, 100.0);
    return !(chance < draw);
}

bool SlotsDataManager::canGiveReward(const std::string& key) const {
    auto entry = rewards.find(key);
    if (entry == rewards.end()) return true;
    return engine::valueForKey(entry->second.asMap(), "chance").asInt() > 0;
}

int SlotsDataManager::rewardChancePercent(const std::string& key) const {
    auto entry = rewards.find(key);
    if (entry == rewards.end()) return 100;
    // A uniform draw in [0, 100) passes when it is not above the chance.
    return std::clamp(engine::valueForKey(entry->second.asMap(), "chance").asInt(), 0, 100);
}

int SlotsDataManager::getRewardAmount(const std::string& key, int bet) const {
    auto entry = rewards.find(key);
    if (entry == rewards.end()) return 0;
    return saturatedProduct(engine::valueForKey(entry->second.asMap(), "multiplier").asInt(), bet);
}

int SlotsDataManager::getRewardMultiplier(const std::string& result) const {
    std::array<int, 3> identifiers = ReelStrips::splitResult(result);
    bool allWild = true;
    int64_t product = 1;
    for (int identifier : identifiers) {
        const SlotItemModel& record = slotItemRecord(identifier);
        allWild = allWild && record.wild;
        // Saturates at each step, so the running product stays within int range for the next
        // multiplication.
        product = saturatedProduct(product, record.multiplier);
    }
    // Multipliers of 2 and 3 beside a symbol of 1 give 6, but three wilds of 2 give 1, not 8.
    return allWild ? 1 : static_cast<int>(product);
}

std::string SlotsDataManager::getRewardLabel(const std::string& labelNumber, int bet) const {
    if (bet <= 0) return "0";
    // The label number leads to a reward key, and that key's pay at this bet is the text shown.
    std::string key = engine::valueForKey(rewardLabels, labelNumber).asString();
    int amount = getRewardAmount(key, bet);
    return GameUtils::getFormattedStringFromNumber(amount);
}

std::string SlotsDataManager::getRewardName(const std::string& key) const {
    auto entry = rewards.find(key);
    if (entry == rewards.end()) return std::string();
    return engine::valueForKey(entry->second.asMap(), "name").asString();
}

bool SlotsDataManager::isBigWin(const std::string& key) const {
    auto entry = rewards.find(key);
    if (entry == rewards.end()) return false;
    return engine::valueForKey(entry->second.asMap(), "isBigWin").asBool();
}

int SlotsDataManager::getBonusFreeSpinsCount(const std::string& result) const {
    // No free spins are won while the special flag is set. useOneFreeSpin does not clear it at 0,
    // so endSpecialFreeSpins must be called, or a later award or load must reset it.
    if (specialFreeSpinsActive) return 0;
    for (int identifier : ReelStrips::splitResult(getItemTypeString(result))) {
        const SlotItemModel& record = slotItemRecord(identifier);
        // The leftmost free-spin symbol decides alone: counts of 5 and 10 on one line award 5.
        if (record.freeSpin) return record.freeSpinCount;
    }
    return 0;
}

bool SlotsDataManager::isSpecialFreeSpins(const std::string& result) const {
    for (int identifier : ReelStrips::splitResult(getItemTypeString(result))) {
        const SlotItemModel& record = slotItemRecord(identifier);
        // Unlike the count, this looks past an ordinary free-spin symbol, so a special one on any
        // reel is enough.
        if (record.freeSpin && record.specialFreeSpin) return true;
    }
    return false;
}

void SlotsDataManager::useOneFreeSpin() {
    remainingFreeSpins -= 1;
    if (remainingFreeSpins <= 0) remainingFreeSpins = 0;
}

void SlotsDataManager::addFreeSpins(int count, bool special) {
    // Widened before the addition so the sum cannot overflow; multiplying by 1 only borrows the
    // saturation.
    remainingFreeSpins = saturatedProduct(static_cast<int64_t>(remainingFreeSpins) + count, 1);
    // The latest award sets the flag for all remaining spins, including those won earlier.
    specialFreeSpinsActive = special;
}

bool SlotsDataManager::shouldShowMiniGame() const {
    double spins = std::trunc(UserData::getInstance()->getTotalSpinsCount());
    // Rejects 0, whose remainder would also be 0, and NaN, which fails every comparison. The
    // answer is true at 45, 90 and 135, and stays true until the spin count moves on.
    if (!(spins >= kMiniGameEverySpins)) return false;
    return std::fmod(spins, kMiniGameEverySpins) == 0;
}
