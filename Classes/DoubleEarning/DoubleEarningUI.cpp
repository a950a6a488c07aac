/*
 * Runs the double-earnings popup, which shows either an offer to watch a video or a confirmation
 * of the time gained. The layout reader builds it and connects its nodes and button handler by
 * name; onEnter() then shows the offer unless updateUI() has already switched it to the
 * confirmation. The buttons and the Back key close it by removing it from its parent.
 */
#include "DoubleEarning/DoubleEarningUI.h"

#include <cstring>

#include "AdsManager.h"
#include "GameUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/LayoutReader.h"

using namespace engine;

DoubleEarningUI* DoubleEarningUI::createDoubleEarningUI() {
    Node* node = GameUtils::createLayoutNode("DoubleEarningUI", "DoubleEarningPopupUI",
                                             DoubleEarningUIBuilderLoader::loader());
    // A null node stays null through the cast, so the log below is only for a layout that was read
    // but has another root class.
    auto* popup = dynamic_cast<DoubleEarningUI*>(node);
    if (node && !popup)
        log("%s: the root is a %s, not a DoubleEarningUI",
            LayoutReader::layoutPath("DoubleEarningPopupUI").c_str(), node->kindName());
    return popup;
}

bool DoubleEarningUI::init() {
    return Layer::init();
}

void DoubleEarningUI::onEnter() {
    Layer::onEnter();
    // The listener is kept in a member so that entering again replaces the earlier one instead of
    // adding a second.
    GameUtils::swallowTouchesBeneath(this, m_touchListener);
    setKeyboardEnabled(true);

    // A confirmation filled before it was added must not turn back into the offer.
    if (confirmation_) return;
    if (m_popup) m_popup->setVisible(true);
    if (m_10MinAdded) m_10MinAdded->setVisible(false);
    if (m_New10Minutes) m_New10Minutes->setVisible(false);
}

bool DoubleEarningUI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this) return false;
    auto bind = [&](auto& member, const char* memberName) {
        if (std::strcmp(name, memberName) != 0) return false;
        // A node that cannot be assigned is logged, yet the name still counts as handled. The
        // member may then be null, which is why each use of one is checked.
        if (!assignMember(member, node)) log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
        return true;
    };
    return bind(m_10MinAdded, "m_10MinAdded") || bind(m_New10Minutes, "m_New10Minutes") ||
           bind(m_popup, "m_popup") || bind(m_PreviousMinutesLabel, "m_PreviousMinutesLabel") ||
           bind(m_TotalMinutesLabel, "m_TotalMinutesLabel");
}

MenuCallback DoubleEarningUI::onResolveMenuItemSelector(Ref* target, const char* name) {
    if (target == this && std::strcmp(name, "popupSelector") == 0)
        return menuCallback(this, &DoubleEarningUI::popupSelector);
    return {};
}

void DoubleEarningUI::updateUI(int seconds) {
    confirmation_ = true;
    // Whole minutes only, and ten of them are taken as just added. With 1500 seconds left, minutes
    // is 25 and previous 15, so both labels are filled. With 659, minutes is 10 and previous 0, so
    // the new-period picture is shown instead.
    const int minutes = seconds / 60;
    const int previous = minutes - 10;
    if (m_popup) m_popup->setVisible(false);
    if (previous > 0) {
        if (m_New10Minutes) m_New10Minutes->setVisible(false);
        if (m_10MinAdded) m_10MinAdded->setVisible(true);
        if (m_PreviousMinutesLabel) m_PreviousMinutesLabel->setString(GameUtils::getStringFromInt(previous));
        if (m_TotalMinutesLabel) m_TotalMinutesLabel->setString(GameUtils::getStringFromInt(minutes));
    } else if (m_New10Minutes) {
        m_New10Minutes->setVisible(true);
    }
}

void DoubleEarningUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) return;
    if (event) event->stopPropagation();
    // As NO THANKS: no video is asked for.
    RefPtr<DoubleEarningUI> keep(this);
    // The parent may hold the last other reference, so keep holds the popup alive until this
    // handler returns.
    removeFromParentAndCleanup(true);
}

void DoubleEarningUI::popupSelector(Ref* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    if (!button) return;
    RefPtr<DoubleEarningUI> keep(this);  // closing removes the popup from its parent
    GameUtils::animateButton(button);
    switch (button->getTag()) {
        case kTagWatchVideo:
            AdsManager::sharedManager()->showVideoAds();
            removeFromParentAndCleanup(true);
            break;
        case kTagClose:
        case kTagNoThanks:
            removeFromParentAndCleanup(true);
            break;
        // An unknown tag gets the press animation but leaves the popup open.
        default:
            break;
    }
}
