// Free spins outlive the game that won them: each spin records what remains after it in the same
// write that takes its bet, the next start on the same machine plays them, and leaving the machine
// or choosing another still ends them.

#include <sqlite3.h>

#include "JournalFixture.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Scene.h"

namespace journaltest {
namespace {

using engine::SettingsStore;

class FreeSpinsResumeTest : public JournalScreenTest {
protected:
    // The store as a process killed now leaves it: a consistent copy read by a second connection.
    std::string storeOfAKilledGame() {
        const std::string copy = killed_.file("killed" + std::to_string(++kills_) + ".sqlite");
        sqlite3* db = nullptr;
        const std::string sql = "VACUUM INTO '" + copy + "'";
        EXPECT_EQ(sqlite3_open(store_->path().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        return copy;
    }
    // The next start on the store the killed game left: the shared store opens it and the game's
    // start settles a spin left in flight.
    void startAgainOn(const std::string& path) {
        driver_.runScene(engine::Scene::create());
        driver_.step(2);
        ASSERT_TRUE(SettingsStore::reopenShared(path).ok());
        (void)journal().settlePending();
    }
    testsupport::TempDir killed_;
    int kills_ = 0;
    std::optional<PendingFreeSpins> pending() { return journal().pendingFreeSpins(); }
    // A paid spin whose line awards the fixture's three free spins, played to its end.
    CustomSlotsUI* awardThreeFreeSpins() {
        CustomSlotsUI* screen = openFixture(journalMachine());
        scriptSpin(false, {14, 13, 13});
        screen->spinSelector(nullptr);
        finishSpin();
        EXPECT_EQ(SlotsDataManager::sharedManager()->getFreeSpinCount(), 3);
        return screen;
    }
};

TEST_F(FreeSpinsResumeTest, EachSpinRecordsTheFreeSpinsLeftAfterIt) {
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {14, 13, 13});
    screen->spinSelector(nullptr);
    // Known when the bet is taken: a game killed now still has the award.
    ASSERT_TRUE(journal().spinInFlight());
    EXPECT_EQ(pending(), (PendingFreeSpins{"Delux", 3, false}));
    finishSpin();
    for (int left : {2, 1, 0}) {
        SCOPED_TRACE(left);
        scriptSpin(false, {13, 5, 13});
        waitForSpin();
        if (left > 0) {
            EXPECT_EQ(pending(), (PendingFreeSpins{"Delux", left, false}));
        } else {
            EXPECT_FALSE(pending());
            EXPECT_FALSE(SettingsStore::getInstance().hasKey(SettingsKeys::FreeSpinsPending));
        }
        finishSpin();
    }
}

TEST_F(FreeSpinsResumeTest, TheNextStartOnTheSameMachinePlaysThemWithoutABet) {
    struct Case {
        const char* name;
        int inFlightFrames;  // frames of the first free spin run before the game dies; -1: between spins
    };
    const Case cases[] = {{"between two free spins", -1}, {"during a free spin", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        awardThreeFreeSpins();
        if (c.inFlightFrames >= 0) {
            scriptSpin(false, {13, 5, 13});
            waitForSpin();
            for (int frame = 0; frame < c.inFlightFrames; ++frame) driver_.step();
        }
        const int left = c.inFlightFrames >= 0 ? 2 : 3;
        ASSERT_EQ(pending(), (PendingFreeSpins{"Delux", left, false}));
        const double balance = UserData::getInstance()->getMyCredit();

        // The game is killed: nothing of the screen or the rules' memory is left, only the store.
        startAgainOn(storeOfAKilledGame());
        EXPECT_FALSE(journal().spinInFlight());
        CustomSlotsUI* screen = openFixture(journalMachine());
        ASSERT_NE(screen, nullptr);
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        EXPECT_EQ(rules->getFreeSpinCount(), left);
        EXPECT_EQ(label("m_message")->getString(), "Free Spins Remaining: " + std::to_string(left));
        for (int spin = 0; spin < left; ++spin) {
            scriptSpin(false, {13, 5, 13});
            waitForSpin();
            EXPECT_TRUE(journal().spinInFlight()->freeSpin);
            finishSpin();
        }
        EXPECT_EQ(rules->getFreeSpinCount(), 0);
        EXPECT_FALSE(pending());
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), balance) << "no bet taken";
        EXPECT_TRUE(journal().metersBalance());
    }
}

TEST_F(FreeSpinsResumeTest, LeavingTheMachineOrChoosingAnotherEndsThem) {
    // Back to the lobby on purpose.
    awardThreeFreeSpins();
    driver_.pressBack();
    EXPECT_FALSE(pending());

    // Free spins another machine left behind do not play on this one.
    freshStore();
    ASSERT_TRUE(journal().recordFreeSpins({"TenGrand", 4, false}).ok());
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(SlotsDataManager::sharedManager()->isFreeSpin());
    EXPECT_FALSE(pending());

    // A record nobody can read is said once and dropped.
    driver_.runScene(engine::Scene::create());
    driver_.step(2);
    freshStore();
    SettingsStore::getInstance().setStringForKey(SettingsKeys::FreeSpinsPending, "<plist><dict><key>count");
    engine::LogCapture capture;
    screen = openFixture(journalMachine());
    EXPECT_FALSE(SlotsDataManager::sharedManager()->isFreeSpin());
    EXPECT_TRUE(capture.contains("free spins cannot be read"));
    EXPECT_FALSE(SettingsStore::getInstance().hasKey(SettingsKeys::FreeSpinsPending));
}

TEST_F(FreeSpinsResumeTest, ARefusedBetRecordsNoFreeSpins) {
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    {
        StoreFault fault(store_->path(), {SettingsKeys::FreeSpinsPending});
        ASSERT_TRUE(fault.installed());
        engine::LogCapture capture;
        scriptSpin(false, {14, 13, 13});
        screen->spinSelector(nullptr);
        EXPECT_FALSE(screen->isSpinRunning()) << "the bet and the free spins are one write";
        EXPECT_FALSE(journal().spinInFlight());
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 1000);
    }
    EXPECT_FALSE(pending());
}

}  // namespace
}  // namespace journaltest
