#pragma once

#include <map>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Result.h"

class SlotsDataManager;

/// The rules a settled spin is checked by: those of the machine it was played on. That is the
/// machine the game has loaded, but for a spin paid late (its settle refused by the store, then paid
/// as the next spin began on another machine): for that one, a copy of its own machine's rules read
/// afresh and kept for the run, never the game's.
class AutoplayMachineRules {
public:
    /// The rules of `machine`; the failure names the machine and why its file cannot be loaded.
    engine::Result<const SlotsDataManager*> rulesOf(const std::string& machine);

private:
    std::map<std::string, engine::RefPtr<SlotsDataManager>> copies_;
};
