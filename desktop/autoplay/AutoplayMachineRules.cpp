/*
 * Takes a machine's rules from the game when it has that machine loaded, otherwise from copies
 * kept by name, loading a copy on first need.
 */
#include "autoplay/AutoplayMachineRules.h"

#include "SlotsDataManager.h"

engine::Result<const SlotsDataManager*> AutoplayMachineRules::rulesOf(const std::string& machine) {
    using R = engine::Result<const SlotsDataManager*>;
    SlotsDataManager* game = SlotsDataManager::sharedManager();
    if (game->getSpinPrefix() == machine) return R::success(game);
    if (auto found = copies_.find(machine); found != copies_.end()) return R::success(found->second.get());
    engine::RefPtr<SlotsDataManager> copy = SlotsDataManager::create();
    if (engine::Status loaded = copy->loadSlots(machine); !loaded)
        return R::failure("the rules of " + machine + " cannot be loaded: " + loaded.error());
    // Stored only after a successful load, so a failed machine is tried again.
    copies_[machine] = copy;
    return R::success(copy.get());
}
