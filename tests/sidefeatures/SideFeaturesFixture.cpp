#include "SideFeaturesFixture.h"

#include "AdsManager.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

namespace sidefeatures {

// The singletons outlive each test: every test starts on the plain machine with no free spins, the
// first bonus game, far from a gift box, no video ad ready, and a level-one player with the
// starting balance.
SideFeaturesTest::SideFeaturesTest() {
    driver_.followClock(&clock_.clock());
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

SideFeaturesTest::~SideFeaturesTest() {
    driver_.followClock(nullptr);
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
