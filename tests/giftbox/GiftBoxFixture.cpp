/*
 * Puts a gift box over a screen that counts touches, and plays it as a player would. The
 * constructor must run the screen first, since open lays the box over it; awardAt then joins
 * level, scripted draw and press into one round. The box now open is kept in gift_, where
 * pressGiftButton looks for its button.
 */
#include "GiftBoxFixture.h"

#include <cmath>

#include "SettingsKeys.h"
#include "UserData.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/MenuItem.h"

namespace giftboxtest {

GiftBoxTest::GiftBoxTest() {
    screen_ = testsupport::countingScreen(screenTouches_, &screenKeys_);
    driver_.runNode(screen_.get());
    setLevel(1);
}

void GiftBoxTest::setLevel(int level) {
    UserData* player = UserData::getInstance();
    const engine::VariantMap& points = engine::valueForKey(player->getLevels(), "LevelPoints").asMap();
    double needed = 0;
    // A level is reached by the sum of the points of all levels up to it. At 100 points a spin the
    // sum is rounded up, so 250 points would take 3 spins.
    for (int n = 1; n <= level; ++n) needed += engine::valueForKey(points, std::to_string(n)).asDouble();
    engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, std::ceil(needed / 100.0));
    ASSERT_EQ(player->getCurrentLevel(), level);
}

GiftBoxUI* GiftBoxTest::open(GiftBoxDelegate* delegate) {
    gift_ = GiftBoxUI::createGiftBoxUI();
    EXPECT_NE(gift_, nullptr) << "layout GiftBoxUI";
    if (!gift_) return nullptr;
    gift_->setDelegate(delegate);
    testsupport::layOver(driver_, screen_.get(), gift_);
    return gift_;
}

bool GiftBoxTest::pressGiftButton() {
    engine::Node* button = driver_.findByName("collectButton", gift_);
    return button && driver_.tapNode(button);
}

int GiftBoxTest::awardAt(int level, uint32_t draw) {
    setLevel(level);
    RecordingGiftDelegate delegate;
    GiftBoxUI* gift = open(&delegate);
    if (!gift) return -1;
    // Queued after the box is built and just before the press, so the empty queue below shows that
    // the draw was used.
    random_->queue(draw);
    EXPECT_TRUE(pressGiftButton());
    EXPECT_EQ(random_->pending(), 0u) << "one draw per gift";
    gift->removeFromParent();
    gift_ = nullptr;
    if (delegate.rewards.size() != 1) {
        ADD_FAILURE() << "reports: " << delegate.rewards.size();
        return -1;
    }
    return delegate.rewards.front();
}

bool GiftBoxTest::visible(const char* name) const {
    engine::Node* node = member(name);
    return node && node->isVisible();
}

engine::Rect GiftBoxTest::worldBox(const char* name) const {
    engine::Node* node = member(name);
    if (!node) return {};
    // Two opposite corners are converted, so the scale of the node and its parents shows in the
    // size.
    const engine::Vec2 low = node->convertToWorldSpace(engine::Vec2(0, 0));
    const engine::Vec2 high =
        node->convertToWorldSpace(engine::Vec2(node->getContentSize().width, node->getContentSize().height));
    return engine::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
}

}  // namespace giftboxtest
