#include "WheelMiniGame/WheelMiniGameUI.h"

#include <cstring>
#include <vector>

#include "AdsManager.h"
#include "GameUtils.h"
#include "UI/PrizeBanner.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Audio.h"

using namespace engine;

namespace {

const char kSpinMusic[] = "Sounds/WheelSpinSound.wav";

/// Ten full turns before the random part of the spin.
constexpr int kTurnDegrees = 3600;

struct Segment {
    int amount;
    const char* type;
};
// One entry per 60 degrees of landing angle; the wheel picture is drawn to match.
constexpr Segment kSegments[] = {
    {10, "credit"}, {20, "credit"}, {6, "freeSpins"}, {25, "credit"}, {3, "freeSpins"}, {5, "credit"},
};

/// The spin's steps: (seconds, share of the whole angle). Speeds up for three seconds, then slows.
struct Step {
    float seconds;
    float share;
};
constexpr Step kSteps[] = {
    {1.0f, 0.1f}, {1.0f, 0.2f}, {1.0f, 0.3f}, {1.0f, 0.2f}, {1.0f, 0.1f}, {1.0f, 0.05f}, {1.5f, 0.05f},
};

}  // namespace

WheelMiniGameUI::Prize WheelMiniGameUI::prizeForLandingAngle(int degrees) {
    const int a = ((degrees % 360) + 360) % 360;
    const Segment& segment = kSegments[a / 60];
    return Prize{segment.amount, segment.type};
}

WheelMiniGameUI* WheelMiniGameUI::createWheelMiniGameUI() {
    Node* node = GameUtils::createLayoutNode("WheelMiniGameUI", "WheelMiniGameUI",
                                             WheelMiniGameUIBuilderLoader::loader());
    auto* screen = dynamic_cast<WheelMiniGameUI*>(node);
    if (!screen) return nullptr;
    // Without the wheel the spin would never end and the screen would cover the game for good.
    if (!screen->m_wheel) {
        log("WheelMiniGameUI: layout WheelMiniGameUI must bind m_wheel to a sprite; refused");
        return nullptr;
    }
    return screen;
}

bool WheelMiniGameUI::init() {
    if (!Layer::init()) return false;
    setKeyboardEnabled(true);
    return true;
}

void WheelMiniGameUI::onEnter() {
    Layer::onEnter();
    GameUtils::swallowTouchesBeneath(this, m_touchListener);

    AdsManager::sharedManager()->hideAdmobBanner();
    m_isSpinning = false;
}

void WheelMiniGameUI::onExit() {
    AdsManager::sharedManager()->showAdsClosingBonusGame(this);
    Layer::onExit();
}

void WheelMiniGameUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) return;
    log("Back Pressed");
    // The bonus, once offered, is the player's: Back waits until the game has paid and closed.
    if (event) event->stopPropagation();
}

bool WheelMiniGameUI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this || std::strcmp(name, "m_wheel") != 0) return false;
    if (!assignMember(m_wheel, node)) log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
    return true;
}

MenuCallback WheelMiniGameUI::onResolveMenuItemSelector(Ref* target, const char* name) {
    if (target == this && std::strcmp(name, "spinWheelSelector") == 0)
        return menuCallback(this, &WheelMiniGameUI::spinWheelSelector);
    return {};
}

void WheelMiniGameUI::spinWheelSelector(Ref* sender) {
    if (m_isSpinning || !m_wheel) return;
    m_isSpinning = true;
    GameUtils::animateButton(dynamic_cast<Node*>(sender));

    // Ten turns past the current whole turn plus the landing angle, so the start angle does not
    // shift the odds.
    const int r0 = static_cast<int>(m_wheel->getRotation());
    const int s = kTurnDegrees - r0 % 360;
    const int landing = static_cast<int>(engine::lrand48() % 360);
    const float total = static_cast<float>(s + landing);

    std::vector<FiniteTimeAction*> steps;
    for (const Step& step : kSteps) steps.push_back(RotateBy::create(step.seconds, step.share * total));
    steps.push_back(CallFuncN::create([this](Node* wheel) { giveReward(wheel); }));
    m_wheel->runAction(Sequence::createWithActions(steps));

    audio().playBackgroundMusic(kSpinMusic, true);
}

void WheelMiniGameUI::giveReward(Node* /*wheel*/) {
    audio().stopBackgroundMusic();
    // The prize comes from where the wheel actually stands, so it always matches the picture.
    const Prize prize = prizeForLandingAngle(m_wheel ? static_cast<int>(m_wheel->getRotation()) : 0);
    m_rewardAmount = prize.amount;
    m_rewardType = prize.type;
    PrizeBanner::show(this, std::string(prize.type) == "freeSpins"
                                ? PrizeBanner::freeSpinsText(prize.amount)
                                : PrizeBanner::creditsText(prize.amount, m_prizeBet));
    scheduleOnce(&WheelMiniGameUI::giveRewardToUser, kReportDelay);
}

void WheelMiniGameUI::giveRewardToUser(float /*dt*/) {
    RefPtr<WheelMiniGameUI> keep(this);  // the delegate and the removal may drop the last other reference
    if (m_delegate) m_delegate->giveWheelReward(m_rewardAmount, std::string(m_rewardType));
    removeFromParentAndCleanup(true);
}
