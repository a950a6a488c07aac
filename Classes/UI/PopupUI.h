#pragma once

#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/MenuItemToggle.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"

/// The options popup: switches all sound on or off and, opened from a machine, leads back to the
/// lobby. It swallows every touch while shown and handles no keys.
///
/// Opening it:
/// - from the slot screen: `PopupUI* popup = PopupUI::createPopupUI();` then
///   `addChild(popup, kPopupZOrder)` on the screen;
/// - from the lobby: the same, then `popup->updatePopupUI()` right after adding it. That call is
///   how the popup learns it is over the lobby: it hides its Lobby button and moves the sound panel.
class PopupUI : public engine::Layer, public engine::MemberAssigner, public engine::SelectorResolver {
public:
    /// Tags of the buttons; the layout gives the first two, the sound toggle gets its tag here.
    static constexpr int kTagLobby = 1;
    static constexpr int kTagClose = 2;
    static constexpr int kTagSound = 3;

    static PopupUI* create() { return engine::createAutoreleased<PopupUI>(); }
    /// Builds a new, unattached popup from the layout "PopupUI"; null when the layout cannot be read.
    static PopupUI* createPopupUI();

    bool init() override;
    /// Registers the touch listener and adds the sound toggle, showing the stored setting.
    void onEnter() override;
    /// Back closes the popup (and goes no further).
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;

    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    /// Adapts the popup for the lobby: hides the Lobby button and moves the sound panel down.
    void updatePopupUI();
    /// Handler of every button, told apart by their tags.
    void popupSelector(engine::Ref* sender);

    /// The sound switch (null until the popup has been entered).
    engine::MenuItemToggle* getSoundToggle() const { return soundToggle_.get(); }

private:
    void addSoundToggle();
    void toggleSound();

    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
    engine::RefPtr<engine::Sprite> m_soundSprite;
    engine::RefPtr<engine::MenuItem> m_LobbyButton;
    engine::RefPtr<engine::MenuItemToggle> soundToggle_;
};

class PopupUIBuilderLoader : public engine::NodeLoaderFor<PopupUI> {
public:
    static PopupUIBuilderLoader* loader() { return engine::createAutoreleased<PopupUIBuilderLoader>(); }
};
