/*
 * Builds the options popup from a layout, blocks touches beneath it and routes its buttons through
 * one handler that tells them apart by tag. The layout reader first binds the sound panel and
 * Lobby button by name; entering the scene then puts the sound switch, built in code, onto that
 * panel. The switch's picture and the stored Sounds setting are separate states that must start in
 * step, because each press flips both. Closing and Back both remove the popup from its parent.
 */
#include "UI/PopupUI.h"

#include <cstring>

#include "GameUtils.h"
#include "LobbyUI/MainLobbyUI.h"
#include "SettingsKeys.h"
#include "UI/CustomSlotsUI.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/LayoutReader.h"
#include "engine/scene/Menu.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TransitionFade.h"

using namespace engine;

namespace {

constexpr float kSceneFade = 1.0f;

// A missing frame is logged and the item is still returned, so the toggle keeps both of its
// entries and its indexes keep their meaning.
MenuItemImage* soundImage(const char* frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(frameName);
    if (!frame) log("PopupUI: sprite frame %s is missing", frameName);
    MenuItemImage* item = MenuItemImage::create();
    item->setNormalSpriteFrame(frame);
    item->setSelectedSpriteFrame(frame);
    return item;
}

}  // namespace

PopupUI* PopupUI::createPopupUI() {
    Node* node = GameUtils::createLayoutNode("PopupUI", "PopupUI", PopupUIBuilderLoader::loader());
    // The cast fails for a null node as well as for a root of another type; just the second case
    // is reported here.
    auto* popup = dynamic_cast<PopupUI*>(node);
    if (node && !popup)
        log("%s: the root is a %s, not a PopupUI", LayoutReader::layoutPath("PopupUI").c_str(),
            node->kindName());
    return popup;
}

bool PopupUI::init() {
    return Layer::init();
}

void PopupUI::onEnter() {
    Layer::onEnter();
    // Keeps touches from reaching the screen under the popup.
    GameUtils::swallowTouchesBeneath(this, m_touchListener);
    // Needed for onKeyReleased to hear the Back key.
    setKeyboardEnabled(true);

    // A popup entered a second time (moved between parents) keeps the switch it already has.
    if (!soundToggle_) addSoundToggle();
}

void PopupUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) return;
    // Otherwise the screen beneath could act on the same Back press.
    if (event) event->stopPropagation();
    // The parent may hold the last reference, so this one keeps the popup alive until the method
    // returns.
    RefPtr<PopupUI> keep(this);
    removeFromParentAndCleanup(true);
}

void PopupUI::addSoundToggle() {
    // Without a panel bound from the layout there is nowhere to put the switch, and the popup
    // works without it.
    if (!m_soundSprite) return;
    MenuItemImage* on = soundImage("Popup_soundon.png");
    MenuItemImage* off = soundImage("Popup_soundoff.png");
    // The order fixes the indexes: off is 0 and on is 1, which the selection below relies on.
    MenuItemToggle* toggle =
        MenuItemToggle::createWithCallback(menuCallback(this, &PopupUI::popupSelector), off, on);
    // A setting never stored counts as sound on. toggleSound reads it with the same default; if
    // the two differed, the first press would leave picture and sound at odds.
    if (SettingsStore::getInstance().getBoolForKey(SettingsKeys::Sounds, true)) toggle->setSelectedIndex(1);
    // The switch shares popupSelector with the layout's buttons, and this tag is what leads its
    // presses to toggleSound.
    toggle->setTag(kTagSound);

    Menu* menu = Menu::createWithItem(toggle);
    menu->setPosition(Vec2::ZERO);
    const Size panel = m_soundSprite->getContentSize();
    toggle->setPosition(panel.width / 2, panel.height / 2);
    m_soundSprite->addChild(menu);
    soundToggle_ = toggle;
}

bool PopupUI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this) return false;
    // True means the name was recognised, even when the node has the wrong type and the assignment
    // fails with a log line. An unknown name passes through both attempts and returns false.
    auto bind = [&](auto& member, const char* memberName) {
        if (std::strcmp(name, memberName) != 0) return false;
        if (!assignMember(member, node)) log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
        return true;
    };
    return bind(m_soundSprite, "m_soundSprite") || bind(m_LobbyButton, "m_LobbyButton");
}

MenuCallback PopupUI::onResolveMenuItemSelector(Ref* target, const char* name) {
    if (target == this && std::strcmp(name, "popupSelector") == 0)
        return menuCallback(this, &PopupUI::popupSelector);
    return {};
}

void PopupUI::updatePopupUI() {
    if (m_LobbyButton) m_LobbyButton->setVisible(false);
    // The sprite's parent is read for its position, so the sprite must already be attached. A
    // parent at y 400 puts the panel at y 200; x is unchanged.
    if (m_soundSprite && m_soundSprite->getParent())
        m_soundSprite->setPosition(m_soundSprite->getPositionX(),
                                   m_soundSprite->getParent()->getPositionY() / 2);
}

void PopupUI::popupSelector(Ref* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    if (!button) return;
    RefPtr<PopupUI> keep(this);  // closing removes the popup from its parent
    GameUtils::animateButton(button);
    switch (button->getTag()) {
        case kTagLobby:
            GameUtils::animateButton(button);
            // A free spin may have started under the popup; it is paid before the lobby shows the balance.
            if (auto* slots = dynamic_cast<CustomSlotsUI*>(getParent())) slots->settleSpinOnLeave();
            Director::getInstance().replaceScene(
                TransitionFade::create(kSceneFade, MainLobbyUI::createScene()));
            break;
        case kTagClose:
            removeFromParentAndCleanup(true);
            break;
        case kTagSound:
            toggleSound();
            break;
        default:
            break;
    }
}

void PopupUI::toggleSound() {
    // The switch has already changed its picture; the stored setting decides what it now means.
    SettingsStore& store = SettingsStore::getInstance();
    // Example: with sound stored as on, a press stores off and sets both volumes to 0; the next
    // press stores on and sets them to 1.
    const bool wasOn = store.getBoolForKey(SettingsKeys::Sounds, true);
    const float volume = wasOn ? 0.0f : 1.0f;
    store.setBoolForKey(SettingsKeys::Sounds, !wasOn);
    audio().setBackgroundMusicVolume(volume);
    audio().setEffectsVolume(volume);
    // Asks the store to write the choice now instead of leaving it for a later flush.
    store.flush();
}
