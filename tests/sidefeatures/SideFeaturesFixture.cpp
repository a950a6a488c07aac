#include "SideFeaturesFixture.h"

#include "AdsManager.h"
#include "GameApplication.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Label.h"
#include "engine/core/MenuItem.h"
#include "engine/core/SettingsStore.h"
#include "engine/core/Sprite.h"
#include "engine/core/SpriteFrameCache.h"

namespace sidefeatures {

uint32_t ScriptedRandom::arc4random() {
    if (arc4_.empty()) return fallback_.arc4random();
    const uint32_t value = arc4_.front();
    arc4_.pop_front();
    return value;
}

long ScriptedRandom::lrand48() {
    if (lrand_.empty()) return fallback_.lrand48();
    const long value = lrand_.front();
    lrand_.pop_front();
    return value;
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

namespace {

/// Ten plain symbols a reel (20 positions with the blanks), one paying line: 4_4_4.
testsupport::MachineBuilder plainMachine() {
    testsupport::MachineBuilder machine;
    machine.winChance(50);
    const std::vector<int> symbols{2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, symbols);
    for (int identifier : symbols) machine.plainSymbol(identifier);
    machine.reward("4_4_4", 5);
    return machine;
}

}  // namespace

SideFeaturesTest::SideFeaturesTest() {
    auto scripted = std::make_unique<ScriptedRandom>(20240617);
    random_ = scripted.get();
    previousRandom_ = engine::setRandomSource(std::move(scripted));
    driver_.followClock(&clock_.clock());

    // The singletons outlive each test: every test starts on the plain machine, no free spins,
    // the first bonus game, no video ad ready, and a level-one player with the starting balance.
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->setSpinPrefix("Delux");
    EXPECT_TRUE(rules->loadSlots("Delux").ok());
    rules->applyMachineTables("Delux", plainMachine().build(), false);
    *rules->getBetsArray() = engine::VariantList{engine::Variant(kBet), engine::Variant(50)};
    rules->addFreeSpins(-rules->getFreeSpinCount(), false);
    rules->endSpecialFreeSpins();
    UserData* player = UserData::getInstance();
    player->miniGameIndex = 0;
    previousSlotPrefix_ = player->getSlotPrefix();
    player->setSlotPrefix("DeluxSlots");
    AdsManager::sharedManager()->videoAdsAvailable = false;
    // Far from a gift box unless a test asks for one.
    player->updateGiftBoxLastShownTime();
}

SideFeaturesTest::~SideFeaturesTest() {
    driver_.followClock(nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->addFreeSpins(-rules->getFreeSpinCount(), false);
    rules->endSpecialFreeSpins();
    UserData::getInstance()->setSlotPrefix(previousSlotPrefix_);
    UserData::getInstance()->miniGameIndex = 0;
    AdsManager::sharedManager()->videoAdsAvailable = false;
    engine::setRandomSource(std::move(previousRandom_));
}

CustomSlotsUI* SideFeaturesTest::openSlotScreen() {
    screen_ = dynamic_cast<CustomSlotsUI*>(CustomSlotsUI::createSlotsUI());
    EXPECT_NE(screen_, nullptr) << "layout DeluxSlotsUI";
    if (!screen_) return nullptr;
    driver_.runNode(screen_);
    // A later scene replaces the running one in the next frame.
    if (!screen_->isRunning()) driver_.step();
    EXPECT_TRUE(screen_->isRunning());
    driver_.audio().clear();
    driver_.platform().clear();
    return screen_;
}

int SideFeaturesTest::overlayCount() const {
    int count = 0;
    if (!screen_) return 0;
    for (const engine::RefPtr<engine::Node>& child : screen_->getChildren()) {
        if (child->getLocalZOrder() == CustomSlotsUI::kPopupZOrder) ++count;
    }
    return count;
}

void SideFeaturesTest::scriptLoss() {
    // The win decision is "number modulo 100 below the win chance"; then one stop a reel.
    random_->queueArc4random(99);
    for (int reel = 0; reel < 3; ++reel) random_->queueArc4random(0);
}

bool SideFeaturesTest::playSpin(int limit) {
    const double before = totalSpins();
    if (!driver_.tapNode(driver_.findByMember("m_spinButton", screen_))) return false;
    return runUntil([&] { return totalSpins() > before; }, limit);
}

bool SideFeaturesTest::runUntil(const std::function<bool()>& test, int limit) {
    for (int frame = 0; frame < limit; ++frame) {
        if (test()) return true;
        driver_.step();
    }
    return test();
}

double SideFeaturesTest::totalSpins() {
    return UserData::getInstance()->getTotalSpinsCount();
}

void SideFeaturesTest::setTotalSpins(double spins) {
    engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, spins);
}

void SideFeaturesTest::setClock(int64_t seconds) {
    clock_.setSeconds(seconds);
    driver_.followClock(&clock_.clock());
}

int64_t SideFeaturesTest::now() const {
    return engine::wallClock().nowMicroseconds() / 1'000'000;
}

std::string SideFeaturesTest::spinButtonImage() const {
    auto* button = driver_.findMember<engine::MenuItemImage>("m_spinButton", screen_);
    auto* image = button ? dynamic_cast<engine::Sprite*>(button->getNormalImage()) : nullptr;
    if (!image) return "";
    for (const char* name : {"spin.png", "spin2x.png"}) {
        if (image->getSpriteFrame() == engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name))
            return name;
    }
    return "other";
}

std::string SideFeaturesTest::winShown() const {
    auto* label = driver_.findMember<engine::Label>("m_winnerPaid", screen_);
    return label ? label->getString() : "<no m_winnerPaid>";
}

}  // namespace sidefeatures
