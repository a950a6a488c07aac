/*
 * Opens a slot screen on shipped or fixture rules and steps it frame by frame with scripted random
 * draws. Both machine openers put their rules in the shared singleton first and then go through
 * openScreen, which stores the screen that runUntilIdle polls. Scripting a spin reads the strips
 * held at that moment, so it must come after the machine is loaded.
 */
#include "SlotsFixture.h"

#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/scene/NodeLoaderLibrary.h"

namespace slotstest {

// The singletons outlive each test: every test starts on the first machine with no free spins,
// the first bonus game, far from any gift box or double-earnings offer, and a level-one player
// with the starting balance.
SlotScreenTest::SlotScreenTest() {
    driver_.followClock(&clock_.clock());
}

SlotScreenTest::~SlotScreenTest() {
    // Runs before the members are destroyed, so the driver lets go of the clock while both still
    // exist.
    driver_.followClock(nullptr);
}

CustomSlotsUI* SlotScreenTest::openScreen(const std::string& slotPrefix) {
    // Must come first: the screen is built from the layout of the player's current slot prefix.
    UserData::getInstance()->setSlotPrefix(slotPrefix);
    screen_ = testsupport::runSlotScreen(driver_);
    return screen_;
}

CustomSlotsUI* SlotScreenTest::openShipped(const std::string& slotPrefix, const std::string& machinePrefix) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->setSpinPrefix(machinePrefix);
    engine::Status loaded = rules->loadSlots(machinePrefix);
    // A failed load is recorded but does not stop here; the screen is still opened.
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return openScreen(slotPrefix);
}

CustomSlotsUI* SlotScreenTest::openFixture(const testsupport::MachineBuilder& machine,
                                           std::vector<int> bets) {
    testsupport::holdFixtureMachine(machine, bets);
    return openScreen("DeluxSlots");
}

int SlotScreenTest::positionOf(int reel, int identifier) {
    const auto& strips = *SlotsDataManager::sharedManager()->getRheelsSetupVector();
    const std::vector<int>& strip = strips.at(reel);
    for (std::size_t i = 0; i < strip.size(); ++i) {
        if (strip[i] == identifier) return static_cast<int>(i);
    }
    // The failure is not fatal, so position 0 still gives the caller a draw to queue.
    ADD_FAILURE() << "identifier " << identifier << " is not on reel " << reel;
    return 0;
}

// Queue order matters: the decision comes first, then one stop per drawn reel. A draw of 0 wins at
// any chance from 1 up, and 99 loses at any chance up to 99.
void SlotScreenTest::scriptSpin(bool win, const std::vector<int>& identifiers,
                                const std::vector<int>& drawnReels) {
    // The decision is "number modulo 100 below the win chance".
    random_->queueArc4random(win ? 0u : 99u);
    // Identifiers are indexed by reel number, not by place in this list: drawing only reel 2 still
    // reads identifiers[2].
    for (int reel : drawnReels)
        random_->queueArc4random(static_cast<uint32_t>(positionOf(reel, identifiers[reel])));
}

int SlotScreenTest::runUntilIdle(int limit) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    for (int frame = 1; frame <= limit; ++frame) {
        driver_.step();
        // Checked after the step, so at least one frame runs and an idle screen returns 1.
        if (!screen_->isBusy() && !rules->isFreeSpin()) return frame;
    }
    ADD_FAILURE() << "the screen stayed busy for " << limit << " frames";
    return limit;
}

void SlotScreenTest::setCredits(double credits) {
    UserData::getInstance()->updateMyCredit(credits);
}

void SlotScreenTest::setClock(int64_t seconds) {
    clock_.setSeconds(seconds);
    driver_.followClock(&clock_.clock());
}

engine::Label* SlotScreenTest::label(const char* member) {
    return driver_.findMember<engine::Label>(member);
}

testsupport::MachineBuilder twentyPositionMachine(int winChance) {
    testsupport::MachineBuilder machine;
    machine.winChance(winChance);
    const std::vector<int> symbols{2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, symbols);
    for (int identifier : symbols) machine.plainSymbol(identifier);
    return machine;
}

}  // namespace slotstest
