// A store whose commits become persistent later (a browser's IndexedDB): the reels of a spin start
// only once the record that took its bet is kept, a failed write is written again, and a player who
// leaves while the record is on its way is paid as for any spin left mid-way.

#include <memory>

#include "JournalFixture.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/StorePersistence.h"

namespace journaltest {
namespace {

// Answers what the test says for the last mark handed out; counts the marks.
class HeldPersistence : public engine::StorePersistence {
public:
    uint64_t mark() override { return ++marks; }
    engine::Persistence state(uint64_t mark) override {
        return mark == marks ? answer : engine::Persistence::Pending;
    }
    uint64_t marks = 0;
    engine::Persistence answer = engine::Persistence::Pending;
};

class PersistenceWaitTest : public JournalScreenTest {
protected:
    PersistenceWaitTest() : previous_(engine::exchangeStorePersistence(held_)) {}
    ~PersistenceWaitTest() override { engine::exchangeStorePersistence(previous_); }

    std::shared_ptr<HeldPersistence> held_ = std::make_shared<HeldPersistence>();
    std::shared_ptr<engine::StorePersistence> previous_;
};

TEST_F(PersistenceWaitTest, TheReelsWaitForTheRecordAndStartOnceItIsKept) {
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    const double before = UserData::getInstance()->getMyCredit();
    scriptSpin(false, {13, 5, 13});
    screen->spinSelector(nullptr);
    driver_.step(20);
    ASSERT_TRUE(journal().spinInFlight()) << "the bet is taken and recorded";
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), before - 10);
    EXPECT_FALSE(screen->isSpinRunning()) << "no reel turns before the record is kept";
    EXPECT_TRUE(screen->isBusy()) << "a second press waits too";
    screen->spinSelector(nullptr);
    EXPECT_EQ(journal().meters().spinsStarted, 1);

    held_->answer = engine::Persistence::Persistent;
    driver_.step();
    EXPECT_TRUE(screen->isSpinRunning());
    finishSpin();
    EXPECT_EQ(journal().meters().spinsSettled, 1);
    EXPECT_TRUE(journal().metersBalance());
}

TEST_F(PersistenceWaitTest, AFailedWriteIsShownAndWrittenAgainBeforeTheReelsStart) {
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {13, 5, 13});
    held_->answer = engine::Persistence::Failed;
    engine::LogCapture quiet;
    screen->spinSelector(nullptr);
    const uint64_t marks = held_->marks;
    driver_.step();
    EXPECT_GT(held_->marks, marks) << "the record is written again";
    EXPECT_NE(screen->getSaveRefusedLabel(), nullptr);
    EXPECT_FALSE(screen->isSpinRunning());

    held_->answer = engine::Persistence::Persistent;
    driver_.step();
    EXPECT_TRUE(screen->isSpinRunning());
    EXPECT_EQ(screen->getSaveRefusedLabel(), nullptr);
}

TEST_F(PersistenceWaitTest, LeavingWhileTheRecordIsOnItsWayPaysTheSpinOnce) {
    CustomSlotsUI* screen = openFixture(journalMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(true, {4, 4, 4});
    screen->spinSelector(nullptr);
    driver_.step(5);
    ASSERT_TRUE(journal().spinInFlight());
    driver_.pressBack();
    EXPECT_FALSE(journal().spinInFlight());
    held_->answer = engine::Persistence::Persistent;
    driver_.advance(2.0);
    const CreditMeters m = journal().meters();
    EXPECT_EQ(m.spinsStarted, 1);
    EXPECT_EQ(m.spinsSettled, 1);
    EXPECT_EQ(m.pays, 50);
    EXPECT_TRUE(m.balances()) << describe(m);
    screen_ = nullptr;
}

}  // namespace
}  // namespace journaltest
