/*
 * Builds the small slot machine and the process-wide setup that the rules tests share. A global
 * environment writes level and machine files to a temporary folder and creates the singletons from
 * them before the first test. Each test then loads its own tables, into the shared manager or a
 * fresh one, and drains the autorelease pool when it ends.
 */
#include "RulesFixture.h"

#include "AdsManager.h"
#include "SettingsKeys.h"
#include "UserData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/SettingsStore.h"

using testsupport::MachineBuilder;

testsupport::MachineBuilder basicMachine(int winChance) {
    MachineBuilder machine;
    machine.winChance(winChance).bets({1, 5, 25});
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {2, 4, 12});
    machine.plainSymbol(2).plainSymbol(4).plainSymbol(12);
    machine.reward("2_2_2", 10, 100, "Twos")
        .reward("4_4_4", 20, 100, "Fours")
        .reward("12_12_12", 30, 100, "Twelves");
    machine.label(1, "2_2_2").label(2, "4_4_4").label(3, "12_12_12");
    return machine;
}

namespace {

// Creates the singletons once, from known files, before any test runs.
class RulesEnvironment : public ::testing::Environment {
public:
    // The files and the search path have to be in place before the singletons are first asked for,
    // since they are created from those files; the settings store is isolated before them as well.
    void SetUp() override {
        home_ = std::make_unique<testsupport::TempDir>();
        testsupport::LevelsBuilder::standard().write(*home_);
        basicMachine().write(*home_, "Delux");
        engine::FileUtils::getInstance().setSearchPaths({home_->path()});
        store_ = std::make_unique<testsupport::StoreIsolation>();
        UserData::getInstance();
        SlotsDataManager::sharedManager();
        AdsManager::sharedManager();
    }
    void TearDown() override {
        engine::AutoreleasePool::current().drain();
        store_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<testsupport::TempDir> home_;
    std::unique_ptr<testsupport::StoreIsolation> store_;
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new RulesEnvironment);

}  // namespace

void RulesTest::TearDown() {
    engine::AutoreleasePool::current().drain();
}

void RulesTest::loadShared(const MachineBuilder& machine, const std::string& prefix) {
    machine.write(dir_, prefix);
    engine::Status loaded = SlotsDataManager::sharedManager()->loadSlots(prefix);
    // The assertion leaves only this helper: after a failed load the caller goes on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    SlotsDataManager::sharedManager()->endSpecialFreeSpins();
}

engine::RefPtr<SlotsDataManager> RulesTest::loadFresh(const MachineBuilder& machine,
                                                      const std::string& prefix) {
    machine.write(dir_, prefix);
    engine::RefPtr<SlotsDataManager> rules = SlotsDataManager::create();
    engine::Status loaded = rules->loadSlots(prefix);
    // EXPECT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return rules;
}

void RulesTest::setSharedLevel(int level) {
    // Standard table: C(1) = 0, C(2) = 1000, C(3) = 3000, then 100000 points a level.
    static const int cumulative[] = {0, 0, 1000, 3000};
    int points = level <= 3 ? cumulative[level] : 3000 + (level - 3) * 100000;
    // The store holds spins at 100 points each: level 2 stores 10, level 3 stores 30 and level 5
    // stores (3000 + 200000) / 100 = 2030.
    engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, points / 100.0);
    ASSERT_EQ(UserData::getInstance()->getCurrentLevel(), level);
}
