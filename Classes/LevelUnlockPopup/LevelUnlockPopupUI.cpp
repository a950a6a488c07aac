/*
 * Builds the level popup from its layout, fills it for one reward and takes it away again. Reading
 * the layout binds the labels and nodes through onAssignMember and the buttons through
 * onResolveMenuItemSelector; updateUI then writes to whatever was bound and skips the rest. The
 * caller attaches the popup itself. Back and the close button remove it from its parent, while the
 * lobby button replaces the whole scene.
 */
#include "LevelUnlockPopup/LevelUnlockPopupUI.h"

#include <cstring>

#include "GameUtils.h"
#include "LobbyUI/MainLobbyUI.h"
#include "SlotsDataManager.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/TransitionFade.h"

using namespace engine;

LevelUnlockPopupUI* LevelUnlockPopupUI::createLevelUnlockPopupUI() {
    Node* node = GameUtils::createLayoutNode("LevelUnlockPopupUI", "LevelUnlockPopupUI",
                                             LevelUnlockPopupUIBuilderLoader::loader());
    // A failed layout read and a root node of another class both reach the caller as null.
    return dynamic_cast<LevelUnlockPopupUI*>(node);
}

bool LevelUnlockPopupUI::init() {
    return Layer::init();
}

void LevelUnlockPopupUI::onEnter() {
    Layer::onEnter();
    GameUtils::swallowTouchesBeneath(this, m_touchListener);
    setKeyboardEnabled(true);
    // The level number keeps its layout scale: text is in points, so a content-scale factor on top
    // would draw it over the "LEVEL" caption on the large bucket.
}

// True means that the name is known here, not that the node fitted: a node of the wrong kind is
// only logged, and the search still ends.
bool LevelUnlockPopupUI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this) return false;
    auto bind = [&](auto& member, const char* memberName) {
        if (std::strcmp(name, memberName) != 0) return false;
        if (!assignMember(member, node)) log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
        return true;
    };
    return bind(m_levelNumberLabel, "m_levelNumberLabel") || bind(m_creditsLabel, "m_creditsLabel") ||
           bind(m_levelTextImage, "m_levelTextImage") || bind(m_creditsLabelSprite, "m_creditsLabelSprite") ||
           bind(m_creditsWinNode, "m_creditsWinNode") || bind(m_machineWinNode, "m_machineWinNode") ||
           bind(m_creditsNode, "m_creditsNode") || bind(m_levelLabelNode, "m_levelLabelNode");
}

MenuCallback LevelUnlockPopupUI::onResolveMenuItemSelector(Ref* target, const char* name) {
    if (target == this && std::strcmp(name, "popupSelector") == 0)
        return menuCallback(this, &LevelUnlockPopupUI::popupSelector);
    return {};
}

std::string LevelUnlockPopupUI::machineUnlockedAt(int level) {
    struct Machine {
        SlotGame game;
        const char* name;
    };
    // The names the lobby's cards show.
    static const Machine kMachines[] = {{SlotGameSuperSpin, "SUPER SPIN"},
                                        {SlotGameFlerySpin, "FLERY"},
                                        {SlotGameTenGrand, "TEN GRAND"},
                                        {SlotGameTripleHundred, "TRIPLE HUNDRED"}};
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    for (const Machine& machine : kMachines) {
        // The first match in table order wins, so of two machines opened by one level only the
        // first is named.
        if (rules->levelReuireToUnlockSlot(machine.game) == level) return machine.name;
    }
    return std::string();
}

void LevelUnlockPopupUI::updateUI(const std::string& rewardType, int creditAmount, int level) {
    if (m_levelNumberLabel && m_levelTextImage && m_levelLabelNode) {
        m_levelNumberLabel->setString(GameUtils::getStringFromInt(level));
        // Measured after setString, since the width depends on the new digits. With a number 30
        // wide and a caption 80 wide the holder becomes 120: the caption goes to x 0, the number
        // to x 120.
        const float width =
            m_levelNumberLabel->getContentSize().width + m_levelTextImage->getContentSize().width + 10;
        m_levelLabelNode->setContentSize(Size(width, m_levelLabelNode->getContentSize().height));
        m_levelTextImage->setPositionX(0);
        m_levelNumberLabel->setPositionX(m_levelLabelNode->getContentSize().width);
    }

    // Any other type, even "Credit", is treated as a machine reward.
    const bool credit = rewardType == "credit";
    if (m_creditsWinNode) m_creditsWinNode->setVisible(credit);
    if (m_machineWinNode) m_machineWinNode->setVisible(!credit);
    if (auto* name = m_machineWinNode ? dynamic_cast<Label*>(m_machineWinNode->getChildByName("machineName"))
                                      : nullptr)
        name->setString(credit ? std::string() : machineUnlockedAt(level));
    // The level and the visible part are already set by now; only the credit row below needs these
    // members.
    if (!credit || !m_creditsLabel || !m_creditsLabelSprite || !m_creditsNode) return;

    m_creditsLabel->setString(GameUtils::getStringFromInt(creditAmount));
    const float width =
        m_creditsLabel->getContentSize().width + m_creditsLabelSprite->getContentSize().width + 5;
    m_creditsNode->setContentSize(Size(width, m_creditsNode->getContentSize().height));
    m_creditsLabel->setPositionX(0);
    // The picture takes its height from the label, which keeps both on one line whatever the
    // layout gave it.
    m_creditsLabelSprite->setPosition(m_creditsNode->getContentSize().width, m_creditsLabel->getPositionY());
}

void LevelUnlockPopupUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) return;
    if (event) event->stopPropagation();
    // Removal may drop the last other reference while this method is still running.
    RefPtr<LevelUnlockPopupUI> keep(this);
    removeFromParentAndCleanup(true);
}

void LevelUnlockPopupUI::popupSelector(Ref* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    if (!button) return;
    RefPtr<LevelUnlockPopupUI> keep(this);  // closing removes the popup from its parent
    GameUtils::animateButton(button);
    switch (button->getTag()) {
        case kTagClose:
            removeFromParentAndCleanup(true);
            break;
        case kTagLobby:
            // The popup is not removed here; it leaves together with the scene it lies on.
            Director::getInstance().replaceScene(TransitionFade::create(1.0f, MainLobbyUI::createScene()));
            break;
        default:
            break;
    }
}
