#pragma once

#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"

/// The double-earnings popup, in one of two roles. As the offer its video button starts a
/// rewarded video; as the confirmation it tells that a new ten-minute period started or that ten
/// minutes were added. It swallows every touch while shown, handles no keys and never changes the
/// double-earnings time itself.
///
/// Opening it over the slot screen:
/// - the offer: `DoubleEarningUI* popup = DoubleEarningUI::createDoubleEarningUI();`
///   `addChild(popup, kPopupZOrder);`
/// - the confirmation after a watched video: create and add it the same way, then
///   `popup->updateUI(UserData::getInstance()->getRemainingDoubleWinTime());`
class DoubleEarningUI : public engine::Layer, public engine::MemberAssigner, public engine::SelectorResolver {
public:
    /// Tags of the buttons (all set in the layout).
    static constexpr int kTagClose = 31;
    static constexpr int kTagWatchVideo = 32;
    static constexpr int kTagNoThanks = 33;

    static DoubleEarningUI* create() { return engine::createAutoreleased<DoubleEarningUI>(); }
    /// Builds a new, unattached popup (class "DoubleEarningUI") from the layout
    /// "DoubleEarningPopupUI"; null when the layout cannot be read.
    static DoubleEarningUI* createDoubleEarningUI();

    bool init() override;
    /// Registers the touch listener and shows the offer (unless updateUI already chose a confirmation).
    void onEnter() override;
    /// Back closes the popup (and goes no further).
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;

    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    /// Turns the popup into the confirmation for the double-earnings seconds now left.
    void updateUI(int seconds);
    /// Handler of every button, told apart by their tags.
    void popupSelector(engine::Ref* sender);

private:
    engine::RefPtr<engine::Sprite> m_10MinAdded;
    engine::RefPtr<engine::Sprite> m_New10Minutes;
    engine::RefPtr<engine::Node> m_popup;
    engine::RefPtr<engine::Label> m_TotalMinutesLabel;
    engine::RefPtr<engine::Label> m_PreviousMinutesLabel;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
    bool confirmation_ = false;
};

class DoubleEarningUIBuilderLoader : public engine::NodeLoaderFor<DoubleEarningUI> {
public:
    static DoubleEarningUIBuilderLoader* loader() {
        return engine::createAutoreleased<DoubleEarningUIBuilderLoader>();
    }
};
