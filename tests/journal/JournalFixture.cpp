/*
 * Sets up the journal tests and gives them the steps to drive a real slot screen. A screen test
 * holds a fixture machine and opens its screen with openFixture, queues draws with scriptSpin,
 * then runs frames with waitForSpin and finishSpin, which need the screen that openFixture stored.
 * The journal, user data and machine rules are shared objects that outlive a test, so destructors
 * clear the observers and openFixture clears leftover free spins.
 */
#include "JournalFixture.h"

#include <sstream>

#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UserData.h"

namespace journaltest {

// Tests compare these keys before and after a refused movement, so a change to a journal key
// missing from this list would go unnoticed.
std::vector<std::string> journalKeys() {
    std::vector<std::string> keys = {
        SettingsKeys::CreditString,      SettingsKeys::MeterOpening, SettingsKeys::MeterBets,
        SettingsKeys::MeterPays,         SettingsKeys::MeterGiftBox, SettingsKeys::MeterBonusPrizes,
        SettingsKeys::MeterLevelCredits, SettingsKeys::SpinsStarted, SettingsKeys::SpinsSettled,
        SettingsKeys::LastSpinId,        SettingsKeys::SpinInFlight, SettingsKeys::SpinInFlightStake,
        SettingsKeys::SpinRecall,        SettingsKeys::TotalSpins};
    for (int slot = 0; slot < SettingsKeys::SpinRecallSlots; ++slot)
        keys.push_back(SettingsKeys::spinRecallSlot(slot));
    return keys;
}

std::string describe(const CreditMeters& m) {
    std::ostringstream out;
    out << "balance " << m.balance << " opening " << m.opening << " bets " << m.bets << " pays " << m.pays
        << " gift " << m.giftBox << " bonus " << m.bonusPrizes << " level " << m.levelCredits << " started "
        << m.spinsStarted << " settled " << m.spinsSettled << " last id " << m.lastSpinId;
    return out.str();
}

// --- the journal alone ------------------------------------------------------------------------

JournalTest::JournalTest() {
    SlotsDataManager::sharedManager();  // the levels rewards come from the shipped levels file
    UserData::getInstance();
}

JournalTest::~JournalTest() {
    // Tests install observers that capture their own locals by reference; one left on the shared
    // journal would be called after those locals are gone.
    journal().setSettleObserver(nullptr);
    journal().setPrizeObserver(nullptr);
}

double JournalTest::totalSpins() {
    return UserData::getInstance()->getTotalSpinsCount();
}

// --- the slot screen --------------------------------------------------------------------------

JournalScreenTest::JournalScreenTest() : store_(std::make_unique<testsupport::StoreIsolation>()) {
    driver_.followClock(&clock_.clock());
}

JournalScreenTest::~JournalScreenTest() {
    journal().setSettleObserver(nullptr);
    journal().setPrizeObserver(nullptr);
    // Member destructors run after this body, so the driver and the clock both still exist while
    // they are parted.
    driver_.followClock(nullptr);
}

void JournalScreenTest::freshStore() {
    store_ = std::make_unique<testsupport::StoreIsolation>();
    UserData::getInstance()->updateGiftBoxLastShownTime();
}

CustomSlotsUI* JournalScreenTest::openFixture(const testsupport::MachineBuilder& machine,
                                              std::vector<int> bets) {
    testsupport::holdFixtureMachine(machine, bets);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // Adding the negative of the count brings it to zero, so 3 left over gets -3. This clears the
    // rules' memory and not the store, so opening the screen below can still resume recorded free
    // spins.
    rules->addFreeSpins(-rules->getFreeSpinCount(), false);
    rules->endSpecialFreeSpins();
    screen_ = testsupport::runSlotScreen(driver_);
    return screen_;
}

void JournalScreenTest::scriptSpin(bool win, const std::vector<int>& identifiers) {
    const auto& strips = *SlotsDataManager::sharedManager()->getRheelsSetupVector();
    // The decision is "number modulo 100 below the win chance"; then one stop a reel.
    random_->queueArc4random(win ? 0u : 99u);
    for (int reel = 0; reel < 3; ++reel) {
        const std::vector<int>& strip = strips.at(reel);
        uint32_t position = 0;
        bool found = false;
        for (std::size_t i = 0; i < strip.size() && !found; ++i) {
            if (strip[i] == identifiers[reel]) {
                position = static_cast<uint32_t>(i);
                found = true;
            }
        }
        // A missing identifier fails the test but still queues position 0, which keeps the number
        // of queued draws at four.
        EXPECT_TRUE(found) << "identifier " << identifiers[reel] << " is not on reel " << reel;
        random_->queueArc4random(position);
    }
}

int JournalScreenTest::finishSpin(int limit) {
    int frames = 0;
    // The limit turns a spin that never ends into a test failure instead of a hang.
    while (screen_->isBusy() && frames < limit) {
        driver_.step();
        ++frames;
    }
    EXPECT_LT(frames, limit) << "the spin never ended";
    return frames;
}

int JournalScreenTest::waitForSpin(int limit) {
    int frames = 0;
    while (!screen_->isSpinRunning() && frames < limit) {
        driver_.step();
        ++frames;
    }
    EXPECT_LT(frames, limit) << "no spin started";
    return frames;
}

double JournalScreenTest::totalSpins() {
    return UserData::getInstance()->getTotalSpinsCount();
}

void JournalScreenTest::setCredits(double credits) {
    // Writes the balance past the journal, so no meter moves with it.
    UserData::getInstance()->updateMyCredit(credits);
}

engine::Label* JournalScreenTest::label(const char* member) {
    return driver_.findMember<engine::Label>(member);
}

testsupport::MachineBuilder journalMachine() {
    testsupport::MachineBuilder machine;
    machine.winChance(50);
    const std::vector<int> symbols{2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    machine.reel(0, symbols);
    // Reel 1 has 4 and 2 swapped against the outer reels.
    machine.reel(1, {4, 2, 6, 8, 10, 12, 14, 16, 18, 20});
    machine.reel(2, symbols);
    for (int identifier : symbols) machine.plainSymbol(identifier);
    // Symbols 2 and 14 already got plain entries in the loop, so their special forms are set after
    // it.
    machine.symbol(2, {{"type", 2}, {"nudge", -1}});
    machine.symbol(14, {{"type", 14}, {"freeSpin", true}, {"freeSpinCount", 3}});
    machine.reward("4_4_4", 5);
    machine.reward("2_2_2", 8);
    return machine;
}

}  // namespace journaltest
