#pragma once

#include <string>

#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"

/// Announces a new level and what it brought: a credit reward or a newly opened machine. Laid over
/// the slot screen, it swallows every touch until one of its two buttons is pressed.
class LevelUnlockPopupUI : public engine::Layer,
                           public engine::MemberAssigner,
                           public engine::SelectorResolver {
public:
    /// Tags of the popup's buttons.
    static constexpr int kTagClose = 100;
    static constexpr int kTagLobby = 101;

    static LevelUnlockPopupUI* create() { return engine::createAutoreleased<LevelUnlockPopupUI>(); }
    /// Builds a new, unattached popup from its layout; null when the layout cannot be read.
    static LevelUnlockPopupUI* createLevelUnlockPopupUI();

    bool init() override;
    void onEnter() override;
    /// Back closes the popup (and goes no further).
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;

    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    /// Fills the popup: the credit part when rewardType is "credit", else the machine part.
    void updateUI(const std::string& rewardType, int creditAmount, int level);
    /// The name of the machine the level opens (as its lobby card shows it); empty when none.
    static std::string machineUnlockedAt(int level);
    /// Handler of both buttons, told apart by their tags.
    void popupSelector(engine::Ref* sender);

private:
    engine::RefPtr<engine::Label> m_levelNumberLabel;
    engine::RefPtr<engine::Sprite> m_levelTextImage;
    engine::RefPtr<engine::Node> m_levelLabelNode;
    engine::RefPtr<engine::Sprite> m_creditsLabelSprite;
    engine::RefPtr<engine::Label> m_creditsLabel;
    engine::RefPtr<engine::Node> m_creditsNode;
    engine::RefPtr<engine::Node> m_creditsWinNode;
    engine::RefPtr<engine::Node> m_machineWinNode;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
};

class LevelUnlockPopupUIBuilderLoader : public engine::NodeLoaderFor<LevelUnlockPopupUI> {
public:
    static LevelUnlockPopupUIBuilderLoader* loader() {
        return engine::createAutoreleased<LevelUnlockPopupUIBuilderLoader>();
    }
};
