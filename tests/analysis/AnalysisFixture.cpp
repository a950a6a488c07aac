/*
 * Gives the analysis tests their machines and the surroundings these need. A global environment
 * selects the shipped data and creates the shared rules object, which openShipped and shippedModel
 * then use. Hand-made machines go the other way: holdMachine puts them in a rules object of their
 * own, and modelOf builds the model from it. The data folder, the search paths and the shared
 * rules are global state, so a test that changes them affects those that follow.
 */
#include "AnalysisFixture.h"

#include <cstdlib>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace analysistest {

namespace {

const std::string kShippedData = VANTORELLE_SOURCE_DIR "/assets/data";

// The shared rules and profile come from the shipped data and an isolated settings store.
class AnalysisEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        store_ = std::make_unique<testsupport::StoreIsolation>();
        analysis::useDataFolder(kShippedData);
        SlotsDataManager::sharedManager();
    }
    void TearDown() override {
        // Objects still waiting in the pool are released while the isolated store exists, so this
        // has to come before the reset.
        engine::AutoreleasePool::current().drain();
        store_.reset();
    }

private:
    std::unique_ptr<testsupport::StoreIsolation> store_;
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new AnalysisEnvironment);

}  // namespace

HandMade holdMachine(const testsupport::MachineBuilder& machine, const std::string& prefix) {
    // A fresh rules object starts from the first machine found on the search paths; with none to be
    // found its tables start empty, so nothing of a shipped machine leaks into the hand-made one.
    engine::FileUtils& files = engine::FileUtils::getInstance();
    // FileUtils is one shared instance, so both settings are saved here and put back before
    // returning; otherwise later tests would look in the deleted empty folder.
    const std::vector<std::string> paths = files.getSearchPaths();
    const std::string root = files.getResourceRoot();
    testsupport::TempDir empty;
    files.setResourceRoot(empty.path());
    files.setSearchPaths({""});
    HandMade held;
    held.file = machine.build();
    {
        engine::LogCapture quiet;
        held.rules = SlotsDataManager::create();
        held.rules->applyMachineTables(prefix, held.file, false);
    }
    files.setResourceRoot(root);
    files.setSearchPaths(paths);
    return held;
}

analysis::MachineModel modelOf(const HandMade& machine, int bet) {
    engine::Result<analysis::MachineModel> model = analysis::MachineModel::build(
        *machine.rules, engine::valueForKey(machine.file, "Rewards").asMap(), bet, "HandMade");
    // ADD_FAILURE records the failure but does not leave the function, and there is no model to
    // return, so the program stops.
    if (!model.ok()) {
        ADD_FAILURE() << model.error();
        std::abort();
    }
    return std::move(model).value();
}

analysis::OpenedMachine openShipped(const std::string& prefix) {
    analysis::useDataFolder(kShippedData);
    engine::Result<analysis::OpenedMachine> opened = analysis::openMachine(prefix);
    if (!opened.ok()) {
        ADD_FAILURE() << opened.error();
        std::abort();
    }
    // The shared rules outlive a single test, so special free spins are ended before the caller
    // gets the machine.
    SlotsDataManager::sharedManager()->endSpecialFreeSpins();
    return std::move(opened).value();
}

analysis::MachineModel shippedModel(const std::string& prefix, int bet) {
    analysis::OpenedMachine opened = openShipped(prefix);
    engine::Result<analysis::MachineModel> model =
        analysis::MachineModel::build(*opened.rules, opened.rewards, bet, prefix);
    if (!model.ok()) {
        ADD_FAILURE() << model.error();
        std::abort();
    }
    return std::move(model).value();
}

void AnalysisTest::TearDown() {
    engine::AutoreleasePool::current().drain();
}

}  // namespace analysistest
