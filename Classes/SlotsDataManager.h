#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "LevelsTable.h"
#include "ReelStrips.h"
#include "SlotItemModel.h"
#include "engine/base/Ref.h"
#include "engine/base/Result.h"
#include "engine/base/Variant.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

/// The four lockable machines in the order they unlock.
enum SlotGame {
    SlotGameSuperSpin = 1,
    SlotGameFlerySpin = 2,
    SlotGameTenGrand = 3,
    SlotGameTripleHundred = 4,
};

/// Holder of the rules data of the machine being played: reel strips, symbol records, rewards,
/// pay-table labels, bet steps, win chance, level rewards and unlocks, and the free-spin state.
class SlotsDataManager : public engine::Ref {
public:
    /// The shared instance; the first call creates it and loads the first machine.
    static SlotsDataManager* sharedManager();
    /// A separate auto-released instance, initialised like the shared one (tools and tests).
    static SlotsDataManager* create();

    SlotsDataManager() = default;
    ~SlotsDataManager() override = default;
    /// Loads the first machine ("Delux"); when it cannot be loaded, logs that and leaves the tables empty.
    virtual bool init();

    // --- machine configuration ---------------------------------------------------------
    /// Makes prefix the machine prefix and loads that machine. A file that is missing, fails the
    /// structural checks or cannot produce both required kinds of spin is refused: every finding is
    /// logged and nothing here changes (previous machine, prefix and free-spin state stay). Content
    /// the game plays by its own rules (a label without a reward, which shows 0) only warns: each
    /// such finding is logged as one line starting with "warning: " and the file loads.
    [[nodiscard]] engine::Status loadSlots(std::string prefix);
    /// Reads the current machine's file into the cache (emptied when it cannot be read) and returns it.
    engine::VariantMap* getSlotsItemMap();
    /// The record of the identifier, or a default record carrying it (kept until the next load,
    /// never added to the symbol table).
    SlotItemModel* getSlotItemModelWithID(int identifier);
    /// Record for rule evaluation: the table's, or a shared default one (its identifier is not meaningful).
    const SlotItemModel& slotItemRecord(int identifier) const;
    /// The reel strips (the slot screen and the simulator copy them).
    std::map<int, std::vector<int>>* getRheelsSetupVector() { return &reelStrips; }
    const std::map<int, std::vector<int>>* getRheelsSetupVector() const { return &reelStrips; }
    /// The bet steps (from the first machine's file).
    engine::VariantList* getBetsArray() { return &bets; }
    std::string getSpinPrefix();
    void setSpinPrefix(std::string prefix);
    /// Percentage of spins drawn as wins (0 until a machine is opened through loadSlots).
    int getWinChance() const { return winChance; }
    /// Number of records in the symbol table.
    std::size_t getSymbolTableSize() const { return symbolTable.size(); }
    /// Changes whenever the strips, symbols or rewards are replaced; unique across instances, so
    /// tables compiled from the rules can tell they are stale.
    uint64_t rulesGeneration() const { return rulesGeneration_; }

    /// The load steps on already-read machine content, WITHOUT any check. loadSlots runs them on a
    /// candidate copy and keeps it only when every check passes; tools and tests use this to hold a
    /// machine the checks would refuse.
    void applyMachineTables(const std::string& prefix, const engine::VariantMap& machine, bool atCreation);

    // --- spin results ------------------------------------------------------------------
    /// One uniform draw of the three reels as a result string; while free spins run, draws that
    /// show a free-spin symbol are redrawn.
    std::string getRandomSlotsResult();

    // --- reward evaluation ---------------------------------------------------------------
    std::string getRewardKey(const std::string& result) const;
    /// The reward key of a line given by its identifiers (getRewardKey without reading the text).
    std::string rewardKeyOf(const std::array<int, 3>& identifiers) const;
    bool hasExactRewardKey(const std::string& key) const;
    std::string getItemTypeString(const std::string& result) const;
    int getSlotItemType(int identifier) const;
    int getRewardType(const std::string& result) const;
    bool isRewardTypeBar(const std::string& result) const;
    /// Chance test of a winning key (a key the table lacks always passes).
    bool shouldGiveReward(const std::string& key) const;
    /// Whether the chance test of a key can pass at all: no entry, or a "chance" above 0.
    bool canGiveReward(const std::string& key) const;
    /// Percentage with which the chance test of a key passes: 100 without an entry, else its
    /// "chance" within 0 to 100.
    int rewardChancePercent(const std::string& key) const;
    /// The "Rewards" table.
    const engine::VariantMap& getRewardsTable() const { return rewards; }
    int getRewardAmount(const std::string& key, int bet) const;
    int getRewardMultiplier(const std::string& result) const;
    std::string getRewardLabel(const std::string& labelNumber, int bet) const;
    std::string getRewardName(const std::string& key) const;
    bool isBigWin(const std::string& key) const;
    int getBonusFreeSpinsCount(const std::string& result) const;
    bool isSpecialFreeSpins(const std::string& result) const;

    // --- free spins and the mini-game rhythm --------------------------------------------
    bool isFreeSpin() const { return remainingFreeSpins > 0; }
    int getFreeSpinCount() const { return remainingFreeSpins < 0 ? 0 : remainingFreeSpins; }
    void useOneFreeSpin();
    void addFreeSpins(int count, bool special);
    void endSpecialFreeSpins() { specialFreeSpinsActive = false; }
    bool isSpecialFreeSpin() const { return specialFreeSpinsActive; }
    bool shouldShowMiniGame() const;

    // --- levels and unlocks --------------------------------------------------------------
    /// Level that unlocks the machine; 0 when the levels file names none for it.
    int levelReuireToUnlockSlot(SlotGame game) const;
    /// A machine without an unlock level stays locked.
    bool isSuperSpinUnlocked() const;
    bool isFlerySpinUnlocked() const;
    bool isTenGrandUnlocked() const;
    bool isTripleHundredUnlocked() const;
    engine::VariantMap getLevelUpReward(int level) const;

    // --- score posting -------------------------------------------------------------------
    /// Posts the score in the background; returns at once. The outcome changes nothing.
    void postScore(double score);
    /// The same; `answered` then runs on the main thread with whether the score service answered
    /// at all (false: no connection, no answer in time, or the service itself failing, 5xx).
    void postScore(double score, std::function<void(bool answered)> answered);
    void postScoreCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    /// Address of the leaderboard page for a balance and the stored device identifier.
    std::string getLeaderboardUrl(double credit) const;

private:
    engine::Status loadMachine(const std::string& prefix, bool atCreation);
    void readLevelRewards();
    bool isMachineUnlocked(SlotGame game) const;
    int rewardTypeOf(const std::array<int, 3>& identifiers) const;
    bool isBarLine(const std::array<int, 3>& identifiers) const;
    void copyRulesFrom(const SlotsDataManager& other);
    void takeRulesFrom(SlotsDataManager& other);
    void renewGeneration();

    int remainingFreeSpins = 0;
    bool specialFreeSpinsActive = false;
    engine::VariantMap machineFileCache;
    std::map<int, std::vector<int>> reelStrips;
    std::unordered_map<int, engine::RefPtr<SlotItemModel>> symbolTable;
    engine::VariantMap rewards;
    engine::VariantMap rewardLabels;
    // The levels table the rewards come from, shared rather than copied with the rules.
    std::shared_ptr<const LevelsTable> levelRewards = LevelsTable::empty();
    engine::VariantMap machineUnlockLevels;
    engine::VariantList bets;
    std::string spinPrefix = "Delux";
    int winChance = 0;

    // Default records handed out by getSlotItemModelWithID, kept alive until the next load.
    std::unordered_map<int, engine::RefPtr<SlotItemModel>> defaultRecords_;
    uint64_t rulesGeneration_ = 0;
};
