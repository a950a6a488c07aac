/*
 * Loads machine files into the rule tables and draws reel results from them. A load validates the
 * file, lays its content over a copy of the current tables, has the outcome selection check that
 * candidate, and only then moves the candidate's tables into this object, so a refused file leaves
 * the running machine as it was. Replacing the tables renews a generation number that marks older
 * compiled tables as stale. Draws read the strips and symbol records of the last accepted load,
 * together with the free-spin counter.
 */
#include "SlotsDataManager.h"

#include <atomic>

#include "GameUtils.h"
#include "MachineValidator.h"
#include "OutcomeSelection.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"

namespace {

constexpr char kFirstMachine[] = "Delux";

std::string machineFileName(const std::string& prefix) {
    return prefix + "SlotItems.plist";
}

// One line for the caller that stands for all the findings already logged.
std::string summarise(const std::vector<std::string>& findings) {
    // The list must not be empty, since front() needs an element. Three findings give the first
    // one followed by "(and 2 more)".
    if (findings.size() == 1) return findings.front();
    return findings.front() + " (and " + std::to_string(findings.size() - 1) + " more)";
}

}  // namespace

SlotsDataManager* SlotsDataManager::sharedManager() {
    // The initialiser runs once even when several threads make the first call. Nothing reached
    // from init may call sharedManager, because re-entering a static's initialisation is
    // undefined.
    static SlotsDataManager* instance = [] {
        SlotsDataManager* created = new SlotsDataManager();
        created->init();
        return created;
    }();
    return instance;
}

SlotsDataManager* SlotsDataManager::create() {
    return engine::createAutoreleased<SlotsDataManager>();
}

bool SlotsDataManager::init() {
    // The creation load is the one that requires and reads the bet steps. It leaves the win chance
    // at its old value, although the file must still carry one.
    engine::Status loaded = loadMachine(kFirstMachine, true);
    if (!loaded.ok())
        engine::log("%s: no machine is open until one is loaded", machineFileName(kFirstMachine).c_str());
    return true;
}

engine::Status SlotsDataManager::loadSlots(std::string prefix) {
    return loadMachine(prefix, false);
}

engine::Status SlotsDataManager::loadMachine(const std::string& prefix, bool atCreation) {
    const std::string fileName = machineFileName(prefix);
    engine::Result<engine::VariantMap> read = engine::FileUtils::getInstance().readValueMap(fileName);
    if (!read.ok()) return engine::Status::failure(read.error());  // already logged by the file utilities

    MachineFileRequirements requirements;
    requirements.winChance = true;
    requirements.bets = atCreation;
    FileFindings findings = validateMachineFile(fileName, read.value(), requirements);
    std::vector<std::string> refusals = std::move(findings.refusals);
    if (refusals.empty()) {
        // The candidate starts from the current tables because a load keeps the strips and
        // records the new file does not name; it replaces them only when it can be played.
        SlotsDataManager candidate;
        candidate.copyRulesFrom(*this);
        candidate.applyMachineTables(prefix, read.value(), atCreation);
        refusals = OutcomeSelection::findSelectionFaults(candidate, fileName);
        // Only a selection that can end has a finite number of draws to weigh.
        if (refusals.empty()) refusals = OutcomeSelection::findDrawFaults(candidate, fileName);
        if (refusals.empty()) takeRulesFrom(candidate);
    }
    for (const std::string& refusal : refusals) engine::log("%s", refusal.c_str());
    // Warnings are logged for refused files too, but they never decide the returned status.
    for (const std::string& warning : findings.warnings) engine::log("warning: %s", warning.c_str());
    if (!refusals.empty()) return engine::Status::failure(summarise(refusals));
    return engine::Status::success();
}

void SlotsDataManager::applyMachineTables(const std::string& prefix, const engine::VariantMap& machine,
                                          bool atCreation) {
    // Free spins belong to the machine that awarded them; a special flag left standing would hold the
    // next machine's middle reel and stop its free spins from ever being awarded.
    remainingFreeSpins = 0;
    specialFreeSpinsActive = false;
    spinPrefix = prefix;
    machineFileCache = machine;
    if (!atCreation) winChance = engine::valueForKey(machine, "WinChance").asInt();

    // Strips are replaced reel by reel: a file with only the key "1" changes reel 1 and leaves
    // reels 0 and 2 with their earlier strips. Symbol records below merge the same way, while
    // rewards and labels are replaced whole.
    for (const auto& [key, symbols] : engine::valueForKey(machine, "ReelMap").asMap()) {
        reelStrips[GameUtils::getIntFromString(key)] = ReelStrips::buildReelStrip(symbols.asList());
    }
    for (const auto& [key, entry] : engine::valueForKey(machine, "SlotItems").asMap()) {
        // A new record takes the old one's place instead of the old one being edited. A candidate
        // shares its records with the live tables, so an edit in place would reach the running
        // machine before the file is accepted.
        engine::RefPtr<SlotItemModel> record = SlotItemModel::create(entry.asMap());
        record->identifier = GameUtils::getIntFromString(key);
        symbolTable[record->identifier] = record;
    }
    // Set after the loop so that it overrides an entry "0" from the file; 0 is also what a reel
    // without a strip shows.
    symbolTable[0] = SlotItemModel::createDefault(0);

    rewards = engine::valueForKey(machine, "Rewards").asMap();
    rewardLabels = engine::valueForKey(machine, "RewardLabel").asMap();
    readLevelRewards();
    if (atCreation) bets = engine::valueForKey(machine, "Bets").asList();
    // Ends the life of default records handed out earlier, so a raw pointer to one must not be
    // kept across a load.
    defaultRecords_.clear();
    renewGeneration();
}

void SlotsDataManager::renewGeneration() {
    static std::atomic<uint64_t> last{0};
    // One atomic counter serves all instances, so a number identifies one state of one holder; 0
    // is left for a holder that has had no tables. If the last number was 4, an accepted load
    // gives the candidate 5 on copying and 6 on applying, and this object 7 on taking over.
    rulesGeneration_ = ++last;
}

// The pointer leads to a member, so the next call or load changes what it shows. The rule tables
// and the generation are not touched.
engine::VariantMap* SlotsDataManager::getSlotsItemMap() {
    engine::Result<engine::VariantMap> read =
        engine::FileUtils::getInstance().readValueMap(machineFileName(spinPrefix));
    if (read.ok()) {
        machineFileCache = std::move(read).value();
    } else {
        machineFileCache.clear();
    }
    return &machineFileCache;
}

SlotItemModel* SlotsDataManager::getSlotItemModelWithID(int identifier) {
    auto found = symbolTable.find(identifier);
    if (found != symbolTable.end()) return found->second.get();
    // operator[] adds an empty slot on the first request; later requests for the same identifier
    // get the same record.
    engine::RefPtr<SlotItemModel>& record = defaultRecords_[identifier];
    if (!record) record = SlotItemModel::createDefault(identifier);
    return record.get();
}

const SlotItemModel& SlotsDataManager::slotItemRecord(int identifier) const {
    auto found = symbolTable.find(identifier);
    if (found != symbolTable.end()) return *found->second;
    // One record for all unknown identifiers keeps this lookup free of insertions, so it can be
    // const and run on every draw.
    static const SlotItemModel* const defaults = new SlotItemModel();
    return *defaults;
}

std::string SlotsDataManager::getSpinPrefix() {
    if (spinPrefix.empty()) engine::log("Assert failed: %s", "spin prefix is empty");
    return spinPrefix;
}

// Changes the name alone: the tables stay those of the loaded machine, but getSlotsItemMap will
// read the new name's file.
void SlotsDataManager::setSpinPrefix(std::string prefix) {
    spinPrefix = std::move(prefix);
}

std::string SlotsDataManager::getRandomSlotsResult() {
    std::array<int, 3> identifiers{0, 0, 0};
    for (int64_t attempt = 1;; ++attempt) {
        std::array<std::size_t, 3> stops{0, 0, 0};
        for (int reel = 0; reel < 3; ++reel) {
            auto strip = reelStrips.find(reel);
            if (strip != reelStrips.end() && !strip->second.empty()) {
                // The remainder is a valid index, 0 to 21 for a strip of 22 stops. The empty check
                // above also prevents a division by zero.
                stops[reel] = engine::arc4random() % strip->second.size();
            }
        }
        for (int reel = 0; reel < 3; ++reel) {
            auto strip = reelStrips.find(reel);
            bool hasStrip = strip != reelStrips.end() && !strip->second.empty();
            identifiers[reel] = hasStrip ? strip->second[stops[reel]] : 0;
        }
        if (remainingFreeSpins <= 0) break;
        bool showsFreeSpin = false;
        for (int reel = 0; reel < 3 && !showsFreeSpin; ++reel) {
            showsFreeSpin = slotItemRecord(identifiers[reel]).freeSpin;
        }
        if (!showsFreeSpin) break;
        // Loaded machines always allow a draw without free-spin symbols; only unchecked tables
        // can make every draw show one.
        if (attempt >= OutcomeSelection::kMaxOutcomeDraws) {
            engine::log(
                "Reel draw for machine \"%s\" stopped after %lld draws: every draw shows a free-spin symbol",
                spinPrefix.c_str(), static_cast<long long>(attempt));
            // The last draw is still returned, free-spin symbol included, so the caller gets a
            // result in place of an endless loop.
            break;
        }
    }
    return ReelStrips::formatResult(identifiers);
}

void SlotsDataManager::copyRulesFrom(const SlotsDataManager& other) {
    remainingFreeSpins = other.remainingFreeSpins;
    specialFreeSpinsActive = other.specialFreeSpinsActive;
    machineFileCache = other.machineFileCache;
    reelStrips = other.reelStrips;
    symbolTable = other.symbolTable;
    rewards = other.rewards;
    rewardLabels = other.rewardLabels;
    levelRewards = other.levelRewards;
    machineUnlockLevels = other.machineUnlockLevels;
    bets = other.bets;
    spinPrefix = other.spinPrefix;
    winChance = other.winChance;
    renewGeneration();
}

// Leaves the other holder with moved-from tables, including a null levels table that
// getLevelUpReward would dereference, so it must not be used afterwards. A new rules field belongs
// both here and in copyRulesFrom: left out there, the candidate starts from its default; left out
// here, an accepted load loses the new value.
void SlotsDataManager::takeRulesFrom(SlotsDataManager& other) {
    remainingFreeSpins = other.remainingFreeSpins;
    specialFreeSpinsActive = other.specialFreeSpinsActive;
    machineFileCache = std::move(other.machineFileCache);
    reelStrips = std::move(other.reelStrips);
    symbolTable = std::move(other.symbolTable);
    rewards = std::move(other.rewards);
    rewardLabels = std::move(other.rewardLabels);
    levelRewards = std::move(other.levelRewards);
    machineUnlockLevels = std::move(other.machineUnlockLevels);
    bets = std::move(other.bets);
    spinPrefix = std::move(other.spinPrefix);
    winChance = other.winChance;
    defaultRecords_.clear();
    renewGeneration();
}
