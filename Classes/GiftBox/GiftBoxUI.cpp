/*
 * Runs the gift box overlay, from the unopened gift to the prize. The layout reader connects its
 * nodes and button by name, and onEnter() shows the closed gift. Pressing the button draws a prize
 * based on the player's level, has the delegate credit it and swaps the gift for the result.
 * m_isResultShown ties the steps together: until it is set, neither a touch nor Back can close the
 * overlay.
 */
#include "GiftBox/GiftBoxUI.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "GameUtils.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/Audio.h"
#include "engine/scene/EventDispatcher.h"

using namespace engine;

namespace {

constexpr char kWinSound[] = "Sounds/3hourWin.mp3";

/// Lower end of the prize range: 1000 for levels 0–4, 2000 for 5–9, and so on. Capped so that the
/// top of the range still fits an int.
int prizeBaseForLevel(int level) {
    // Level 12 gives 12 / 5 = 2, plus 1, times 1000 = 3000. A negative level counts as 0, and the
    // 64-bit product cannot overflow before the cap is applied.
    const int64_t base = (static_cast<int64_t>(std::max(level, 0)) / 5 + 1) * 1000;
    return static_cast<int>(std::min<int64_t>(base, std::numeric_limits<int>::max() / 2));
}

}  // namespace

GiftBoxUI* GiftBoxUI::createGiftBoxUI() {
    Node* node = GameUtils::createLayoutNode("GiftBoxUI", "GiftBoxUI", GiftBoxUIBuilderLoader::loader());
    // Null both when the layout could not be read and when its root is another class.
    return dynamic_cast<GiftBoxUI*>(node);
}

bool GiftBoxUI::init() {
    if (!Layer::init()) return false;
    setKeyboardEnabled(true);
    return true;
}

void GiftBoxUI::onEnter() {
    Layer::onEnter();
    m_touchListener = EventListenerTouchOneByOne::create();
    // The listener calls back into this object through a raw pointer, so it must not outlive the
    // overlay; it is registered against this node.
    m_touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    m_touchListener->onTouchMoved = [](Touch*, Event*) {};
    m_touchListener->onTouchEnded = [](Touch*, Event*) {};
    m_touchListener->setSwallowTouches(true);
    EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(m_touchListener.get(), this);

    // Reset at each entry, so an overlay added again starts with the gift closed.
    m_isResultShown = false;
    if (m_giftResultAlertSprite) m_giftResultAlertSprite->setVisible(false);
    showAlert(m_giftAlertSprite.get());
}

bool GiftBoxUI::onTouchBegan(Touch* touch, Event*) {
    // Every path returns true, so the overlay claims the touch and nothing beneath it reacts, even
    // when the touch does nothing here.
    if (!m_isResultShown || !m_giftResultAlertSprite) return true;
    Node* parent = m_giftResultAlertSprite->getParent();
    // getBoundingBox() is in the parent's coordinates, so the touch has to be converted to that
    // space before the two are compared.
    const Vec2 point = parent ? parent->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    if (m_giftResultAlertSprite->getBoundingBox().containsPoint(point)) {
        // The dispatcher still holds the listener; the screen goes once this handler returns.
        RefPtr<GiftBoxUI> keep(this);
        removeFromParentAndCleanup(true);
    }
    return true;
}

void GiftBoxUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) {
        log("came here");
        return;
    }
    log("Back Pressed");
    // Stopped before the check below, so Back does not reach the screen underneath even while the
    // gift stays open.
    if (event) event->stopPropagation();
    // Before it is opened the gift stays; once its result shows, Back closes it as a touch would.
    if (!m_isResultShown) return;
    RefPtr<GiftBoxUI> keep(this);
    removeFromParentAndCleanup(true);
}

bool GiftBoxUI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this) return false;
    auto bind = [&](auto& member, const char* memberName) {
        if (std::strcmp(name, memberName) != 0) return false;
        if (!assignMember(member, node)) log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
        return true;
    };
    // The chain stops at the first matching name; false tells the caller that no member here has
    // that name.
    return bind(m_giftResultAlertSprite, "m_giftResultAlertSprite") ||
           bind(m_giftAlertSprite, "m_giftAlertSprite") || bind(m_giftCoins, "m_giftCoins") ||
           bind(m_giftDouble, "m_giftDouble") || bind(m_giftLabel, "m_giftLabel");
}

MenuCallback GiftBoxUI::onResolveMenuItemSelector(Ref* target, const char* name) {
    if (target == this && std::strcmp(name, "giftBoxSelector") == 0)
        return menuCallback(this, &GiftBoxUI::giftBoxSelector);
    return {};
}

void GiftBoxUI::showAlert(Sprite* sprite) {
    if (sprite) sprite->setVisible(true);
}

void GiftBoxUI::hideAlert(Sprite* sprite) {
    if (sprite) sprite->setVisible(false);
}

void GiftBoxUI::setupResult(const std::string& text, int kind) {
    if (m_giftLabel) m_giftLabel->setString(text);
    // The text is set for any kind, but the pictures change only for a credits result.
    if (kind == kResultCredits) {
        if (m_giftCoins) m_giftCoins->setVisible(true);
        if (m_giftDouble) m_giftDouble->setVisible(false);
    }
}

void GiftBoxUI::giftBoxSelector(Ref* sender) {
    GameUtils::animateButton(dynamic_cast<Node*>(sender));
    const int base = prizeBaseForLevel(UserData::getInstance()->getCurrentLevel());
    // The draw adds 0 to base - 1, so a base of 3000 gives 3000 to 5999. The base is at least
    // 1000, so the remainder never divides by zero, and its cap keeps the sum within an int.
    const int amount = base + static_cast<int>(engine::arc4random() % static_cast<uint32_t>(base));
    const std::string text = GameUtils::getStdStringWithFormat("You have been awarded %d credits!", amount);
    // Credited before it is shown: a prize the store refuses is never on screen. The alert stays,
    // so a later press can try again.
    if (m_delegate && !m_delegate->giftboxReward(amount)) return;
    audio().playEffect(kWinSound, false);
    setupResult(text, kResultCredits);
    hideAlert(m_giftAlertSprite.get());
    showAlert(m_giftResultAlertSprite.get());
    // Set only once the prize is credited and on screen; from here a touch on the result or Back
    // closes the overlay.
    m_isResultShown = true;
}
