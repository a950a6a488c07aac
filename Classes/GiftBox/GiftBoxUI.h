#pragma once

#include "GiftBox/GiftBoxDelegate.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"

/// The gift of credits offered when the slot screen is entered: a gift alert with one button, then
/// a result alert with the amount. The prize grows with the player level and is reported to the
/// delegate at the press; a touch on the result alert closes the screen. Every touch is swallowed.
///
/// Opening it over a screen:
///     GiftBoxUI* gift = GiftBoxUI::createGiftBoxUI();   // null when the layout cannot be read
///     gift->setDelegate(this);                          // told giftboxReward(amount)
///     addChild(gift, kPopupZOrder);
class GiftBoxUI : public engine::Layer, public engine::MemberAssigner, public engine::SelectorResolver {
public:
    /// Result kind of a credit prize.
    static constexpr int kResultCredits = 1;

    static GiftBoxUI* create() { return engine::createAutoreleased<GiftBoxUI>(); }
    /// Builds a new, unattached gift box from the layout "GiftBoxUI"; null when it cannot be read.
    static GiftBoxUI* createGiftBoxUI();

    /// The screen told of the prize (not owned); null tells nobody.
    void setDelegate(GiftBoxDelegate* delegate) { m_delegate = delegate; }
    GiftBoxDelegate* getDelegate() const { return m_delegate; }
    /// Whether the prize has been awarded and the result alert shows.
    bool isResultShown() const { return m_isResultShown; }

    bool init() override;
    void onEnter() override;
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;
    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    void showAlert(engine::Sprite* sprite);
    void hideAlert(engine::Sprite* sprite);
    /// Puts the message into the result; kind 1 (credits) shows the credits picture.
    void setupResult(const std::string& text, int kind);
    /// The gift button: awards, reports and shows the result.
    void giftBoxSelector(engine::Ref* sender);

private:
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);

    GiftBoxDelegate* m_delegate = nullptr;
    bool m_isResultShown = false;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
    engine::RefPtr<engine::Sprite> m_giftResultAlertSprite;
    engine::RefPtr<engine::Sprite> m_giftAlertSprite;
    engine::RefPtr<engine::Sprite> m_giftCoins;
    engine::RefPtr<engine::Sprite> m_giftDouble;
    engine::RefPtr<engine::Label> m_giftLabel;
};

class GiftBoxUIBuilderLoader : public engine::NodeLoaderFor<GiftBoxUI> {
public:
    static GiftBoxUIBuilderLoader* loader() { return engine::createAutoreleased<GiftBoxUIBuilderLoader>(); }
};
