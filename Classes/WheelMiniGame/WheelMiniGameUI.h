#pragma once

#include <string>

#include "WheelMiniGame/WheelMiniGameUIDelegate.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"

/// The prize wheel: six equal segments and a spin button. One press turns the wheel ten full turns
/// plus a random distance over 7.5 s; the segment under the pointer is a credit multiplier or a
/// number of free spins, reported to the delegate 3.0 s after the wheel stops, and the screen
/// removes itself. It swallows every touch while it is shown.
///
/// Opening it from a screen that implements WheelMiniGameUIDelegate:
///
///     if (WheelMiniGameUI* wheel = WheelMiniGameUI::createWheelMiniGameUI()) {
///         wheel->setDelegate(this);
///         addChild(wheel, kPopupZOrder);
///     }
class WheelMiniGameUI : public engine::Layer, public engine::MemberAssigner, public engine::SelectorResolver {
public:
    /// Seconds from the landing to the report.
    static constexpr float kReportDelay = 3.0f;
    /// Seconds the spin lasts.
    static constexpr float kSpinDuration = 7.5f;

    /// What a segment pays.
    struct Prize {
        int amount = 0;
        std::string type;  ///< "credit" or "freeSpins"
    };
    /// The prize of the segment under the pointer at a landing angle (whole degrees, any turn).
    static Prize prizeForLandingAngle(int degrees);

    static WheelMiniGameUI* create() { return engine::createAutoreleased<WheelMiniGameUI>(); }
    /// Builds a new, unattached screen from the layout "WheelMiniGameUI"; null when the layout cannot
    /// be read or lacks the sprite m_wheel (the reason is logged).
    static WheelMiniGameUI* createWheelMiniGameUI();

    /// Who is told the prize; not owned, may stay null (then nothing is credited).
    void setDelegate(WheelMiniGameUIDelegate* delegate) { m_delegate = delegate; }
    /// The bet the prize is multiplied by, for the banner that announces it (0: unknown).
    void setPrizeBet(int bet) { m_prizeBet = bet; }
    WheelMiniGameUIDelegate* getDelegate() const { return m_delegate; }

    bool init() override;
    void onEnter() override;
    void onExit() override;
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;

    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    /// Handler of the spin button ("spinWheelSelector"): starts the one spin of this screen.
    void spinWheelSelector(engine::Ref* sender);
    /// End of the spin: reads the prize from the wheel's rotation and schedules the report.
    void giveReward(engine::Node* wheel);
    /// Reports the prize to the delegate and removes the screen.
    void giveRewardToUser(float dt);

    int getRewardAmount() const { return m_rewardAmount; }
    /// "credit", "freeSpins", or empty before the wheel has stopped.
    const std::string& getRewardType() const { return m_rewardType; }
    /// Whether the spin button has been pressed (it stays set).
    bool isSpinning() const { return m_isSpinning; }

private:
    int m_rewardAmount = 0;
    std::string m_rewardType;
    bool m_isSpinning = false;
    WheelMiniGameUIDelegate* m_delegate = nullptr;
    int m_prizeBet = 0;
    engine::RefPtr<engine::Sprite> m_wheel;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
};

class WheelMiniGameUIBuilderLoader : public engine::NodeLoaderFor<WheelMiniGameUI> {
public:
    static WheelMiniGameUIBuilderLoader* loader() {
        return engine::createAutoreleased<WheelMiniGameUIBuilderLoader>();
    }
};
