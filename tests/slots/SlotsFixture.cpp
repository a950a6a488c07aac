#include "SlotsFixture.h"

#include "GameApplication.h"
#include "NativeBridge/NativeMessages.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/core/FileUtils.h"
#include "engine/core/NodeLoaderLibrary.h"
#include "engine/core/SettingsStore.h"

namespace slotstest {

uint32_t ScriptedRandom::arc4random() {
    if (arc4_.empty()) return fallback_.arc4random();
    uint32_t value = arc4_.front();
    arc4_.pop_front();
    return value;
}

long ScriptedRandom::lrand48() {
    if (lrand_.empty()) return fallback_.lrand48();
    long value = lrand_.front();
    lrand_.pop_front();
    return value;
}

double ScriptedRandom::randomReal(double min, double max) {
    if (real_.empty()) return fallback_.randomReal(min, max);
    double value = real_.front();
    real_.pop_front();
    return value;
}

void ScriptedRandom::clear() {
    arc4_.clear();
    lrand_.clear();
    real_.clear();
}

ResourcesGuard::ResourcesGuard()
    : previousRoot_(engine::FileUtils::getInstance().getResourceRoot()),
      previousPaths_(engine::FileUtils::getInstance().getSearchPaths()) {
    engine::FileUtils::getInstance().setResourceRoot(VANTORELLE_RESOURCES_DIR);
    engine::FileUtils::getInstance().setSearchPaths(GameApplication::searchPathsFor(mediumResource));
}

ResourcesGuard::~ResourcesGuard() {
    engine::FileUtils::getInstance().setResourceRoot(previousRoot_);
    engine::FileUtils::getInstance().setSearchPaths(previousPaths_);
}

SlotScreenTest::SlotScreenTest() {
    auto scripted = std::make_unique<ScriptedRandom>(20240611);
    random_ = scripted.get();
    previousRandom_ = engine::setRandomSource(std::move(scripted));
    driver_.followClock(&clock_.clock());

    // The singletons outlive each test: every test starts on the first machine, no free spins,
    // the first bonus game and a level-one player with the starting balance.
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->setSpinPrefix("Delux");
    EXPECT_TRUE(rules->loadSlots("Delux").ok());
    rules->endSpecialFreeSpins();
    UserData* player = UserData::getInstance();
    player->miniGameIndex = 0;
    previousSlotPrefix_ = player->getSlotPrefix();
    player->setSlotPrefix("DeluxSlots");
    // Far from any gift box or double-earnings offer unless a test asks for one.
    player->updateGiftBoxLastShownTime();
}

SlotScreenTest::~SlotScreenTest() {
    driver_.followClock(nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->addFreeSpins(-rules->getFreeSpinCount(), false);
    rules->endSpecialFreeSpins();
    UserData::getInstance()->setSlotPrefix(previousSlotPrefix_);
    engine::setRandomSource(std::move(previousRandom_));
}

CustomSlotsUI* SlotScreenTest::openScreen(const std::string& slotPrefix) {
    UserData::getInstance()->setSlotPrefix(slotPrefix);
    engine::Node* node = CustomSlotsUI::createSlotsUI();
    screen_ = dynamic_cast<CustomSlotsUI*>(node);
    EXPECT_NE(screen_, nullptr) << "layout " << slotPrefix << "UI";
    if (!screen_) return nullptr;
    driver_.runNode(screen_);
    // A later scene replaces the running one in the next frame.
    if (!screen_->isRunning()) driver_.step();
    EXPECT_TRUE(screen_->isRunning());
    driver_.audio().clear();
    driver_.platform().clear();
    return screen_;
}

CustomSlotsUI* SlotScreenTest::openShipped(const std::string& slotPrefix, const std::string& machinePrefix) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->setSpinPrefix(machinePrefix);
    engine::Status loaded = rules->loadSlots(machinePrefix);
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return openScreen(slotPrefix);
}

CustomSlotsUI* SlotScreenTest::openFixture(const testsupport::MachineBuilder& machine,
                                           std::vector<int> bets) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->applyMachineTables("Delux", machine.build(), false);
    engine::VariantList steps;
    for (int bet : bets) steps.emplace_back(bet);
    *rules->getBetsArray() = steps;
    return openScreen("DeluxSlots");
}

int SlotScreenTest::positionOf(int reel, int identifier) {
    const auto& strips = *SlotsDataManager::sharedManager()->getRheelsSetupVector();
    const std::vector<int>& strip = strips.at(reel);
    for (std::size_t i = 0; i < strip.size(); ++i) {
        if (strip[i] == identifier) return static_cast<int>(i);
    }
    ADD_FAILURE() << "identifier " << identifier << " is not on reel " << reel;
    return 0;
}

void SlotScreenTest::scriptSpin(bool win, const std::vector<int>& identifiers,
                                const std::vector<int>& drawnReels) {
    // The decision is "number modulo 100 below the win chance".
    random_->queueArc4random(win ? 0u : 99u);
    for (int reel : drawnReels)
        random_->queueArc4random(static_cast<uint32_t>(positionOf(reel, identifiers[reel])));
}

int SlotScreenTest::runUntilIdle(int limit) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    for (int frame = 1; frame <= limit; ++frame) {
        driver_.step();
        if (!screen_->isBusy() && !rules->isFreeSpin()) return frame;
    }
    ADD_FAILURE() << "the screen stayed busy for " << limit << " frames";
    return limit;
}

void SlotScreenTest::setTotalSpins(double spins) {
    engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, spins);
}

void SlotScreenTest::setCredits(double credits) {
    UserData::getInstance()->updateMyCredit(credits);
}

void SlotScreenTest::setClock(int64_t seconds) {
    clock_.setSeconds(seconds);
    driver_.followClock(&clock_.clock());
}

std::vector<std::string> SlotScreenTest::toasts() {
    std::vector<std::string> texts;
    for (const auto& message : driver_.platform().messages()) {
        if (message.method == NativeMessages::ShowToast)
            texts.push_back(engine::valueForKey(message.params.asMap(), NativeParams::Message).asString());
    }
    return texts;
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
