#pragma once

#include <string>

#include "UI/PopupZOrder.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"

/// A modal notice about the player's saved game: a dimmed layer over the screen with the text and
/// an OK button, swallowing every touch until OK is pressed. What the store's health calls for is
/// shown once a run; until it is confirmed the lobby opens no machine.
class StoreNotice : public engine::LayerColor {
public:
    static constexpr int kTag = 4242;

    /// The text for a store's health with the balance and level it holds; empty when it is durable.
    static std::string textFor(const engine::SettingsStore::Health& health, double balance, int level);
    /// The notice the shared store calls for that the player has not confirmed yet; empty when none.
    static std::string pendingText();
    /// Whether play may go on: no notice about the saved game waits for OK.
    static bool confirmed() { return pendingText().empty(); }
    /// Lays the pending notice over the node (unless one is already there); null when none is pending.
    static StoreNotice* showPending(engine::Node* parent);

    static StoreNotice* create(const std::string& text);
    bool initWithText(const std::string& text);
    void onEnter() override;
    /// Back closes the popup (and goes no further).
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;

    const std::string& getText() const { return text_; }
    engine::MenuItem* getOkButton() const { return okButton_.get(); }
    /// Handler of the OK button: records the notice as read and removes it.
    void okSelector(engine::Ref* sender);

private:
    std::string text_;
    engine::RefPtr<engine::MenuItem> okButton_;
    engine::RefPtr<engine::EventListenerTouchOneByOne> touchListener_;
};
