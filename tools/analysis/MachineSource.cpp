/*
 * Points the engine's file lookup at a data folder, then loads a machine's rules and its raw
 * "Rewards" table from there by file prefix. useDataFolder has to run first, since openMachine
 * reads its files by relative name.
 */
#include "MachineSource.h"

#include "MachineValidator.h"
#include "SlotsDataManager.h"
#include "engine/base/FileUtils.h"

namespace analysis {

void useDataFolder(const std::string& folder) {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setResourceRoot(folder);
    files.setSearchPaths({"", "Graphics/data", "Graphics"});
}

engine::Result<OpenedMachine> openMachine(const std::string& prefix) {
    using Failure = engine::Result<OpenedMachine>;
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    engine::Status loaded = rules->loadSlots(prefix);
    if (!loaded.ok()) return Failure::failure(loaded.error());

    const std::string fileName = prefix + "SlotItems.plist";
    engine::Result<engine::VariantMap> file = engine::FileUtils::getInstance().readValueMap(fileName);
    if (!file.ok()) return Failure::failure(file.error());

    OpenedMachine machine;
    machine.rules = rules;
    machine.prefix = prefix;
    machine.rewards = engine::valueForKey(file.value(), "Rewards").asMap();
    engine::Result<engine::VariantMap> levels = engine::FileUtils::getInstance().readValueMap("Levels.plist");
    // The levels are optional: if the file cannot be read or the validator reports anything,
    // machine.levels keeps its initial value and the machine still opens, unlike a failure of the
    // two loads above.
    if (levels.ok() && validateLevelsFile("Levels.plist", levels.value()).empty())
        machine.levels = std::move(levels).value();
    return engine::Result<OpenedMachine>::success(std::move(machine));
}

}  // namespace analysis
