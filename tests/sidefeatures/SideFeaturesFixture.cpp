#include "SideFeaturesFixture.h"

#include "AdsManager.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

namespace sidefeatures {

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

// The singletons outlive each test: every test starts on the plain machine with no free spins, the
// first bonus game, far from a gift box, no video ad ready, and a level-one player with the
// starting balance.
SideFeaturesTest::SideFeaturesTest() {
    driver_.followClock(&clock_.clock());
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->applyMachineTables("Delux", plainMachine().build(), false);
    *rules->getBetsArray() = engine::VariantList{engine::Variant(kBet), engine::Variant(50)};
    rules->addFreeSpins(-rules->getFreeSpinCount(), false);
    rules->endSpecialFreeSpins();
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

SideFeaturesTest::~SideFeaturesTest() {
    driver_.followClock(nullptr);
    UserData::getInstance()->miniGameIndex = 0;
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

CustomSlotsUI* SideFeaturesTest::openSlotScreen() {
    screen_ = testsupport::runSlotScreen(driver_);
    return screen_;
}

int SideFeaturesTest::overlayCount() const {
    int count = 0;
    if (!screen_) return 0;
    for (const engine::RefPtr<engine::Node>& child : screen_->getChildren()) {
        if (child->getLocalZOrder() == kPopupZOrder) ++count;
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
