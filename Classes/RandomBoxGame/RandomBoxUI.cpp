/*
 * Runs a pick-two bonus from layout loading to payout. While the layout loads, the member and
 * selector hooks bind four image items and route their presses to one handler. That handler draws
 * an unused multiplier, shows it and adds it to a running total. The second opening locks all
 * boxes, raises a prize banner and schedules the final step, which reports the total to the
 * delegate before detaching the screen. Two arrays guard against repeats: a box can open only
 * while its state is 1, and a multiplier can be drawn only until its entry becomes -1.
 */
#include "RandomBoxGame/RandomBoxUI.h"

#include <cstring>
#include <string>

#include "AdsManager.h"
#include "GameUtils.h"
#include "UI/PrizeBanner.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/Audio.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace engine;

namespace {

const char kSelectSound[] = "Sounds/SelectSound.mp3";
const char kBoxMusic[] = "Sounds/EgyptMiniGame.wav";

}  // namespace

RandomBoxUI* RandomBoxUI::createRandomBoxUI() {
    Node* node =
        GameUtils::createLayoutNode("RandomBoxUI", "RandomBoxUI", RandomBoxUIBuilderLoader::loader());
    auto* screen = dynamic_cast<RandomBoxUI*>(node);
    if (!screen) return nullptr;
    // A missing box would leave a game that may never reach its second pick.
    if (!screen->m_Box1 || !screen->m_Box2 || !screen->m_Box3 || !screen->m_Box4) {
        log("RandomBoxUI: layout RandomBoxUI must bind m_Box1 to m_Box4 to image menu items; refused");
        return nullptr;
    }
    return screen;
}

bool RandomBoxUI::init() {
    if (!Layer::init()) return false;
    // Without keyboard events onKeyReleased would not run, and Back could not be held from the
    // screens beneath.
    setKeyboardEnabled(true);
    return true;
}

void RandomBoxUI::onEnter() {
    Layer::onEnter();
    GameUtils::swallowTouchesBeneath(this, m_touchListener);

    AdsManager::sharedManager()->hideAdmobBanner();
    audio().playBackgroundMusic(kBoxMusic, true);
}

void RandomBoxUI::onExit() {
    audio().stopBackgroundMusic();
    AdsManager::sharedManager()->showAdsClosingBonusGame(this);
    Layer::onExit();
}

void RandomBoxUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) return;
    log("Back Pressed");
    // The bonus, once offered, is the player's: Back waits until the game has paid and closed.
    if (event) event->stopPropagation();
}

// A matching name counts as handled even if the node has the wrong type; that is only logged here,
// and createRandomBoxUI later refuses a screen whose box is still null.
bool RandomBoxUI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this) return false;
    auto bind = [&](RefPtr<MenuItemImage>& member, const char* memberName) {
        if (std::strcmp(name, memberName) != 0) return false;
        if (!assignMember(member, node)) log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
        return true;
    };
    return bind(m_Box1, "m_Box1") || bind(m_Box2, "m_Box2") || bind(m_Box3, "m_Box3") ||
           bind(m_Box4, "m_Box4");
}

MenuCallback RandomBoxUI::onResolveMenuItemSelector(Ref* target, const char* name) {
    if (target == this && std::strcmp(name, "RandomBoxSelector") == 0)
        return menuCallback(this, &RandomBoxUI::randomBoxSelector);
    return {};
}

void RandomBoxUI::randomBoxSelector(Ref* sender) {
    auto* item = dynamic_cast<MenuItemImage*>(sender);
    if (!item) return;
    // Tags map to array indices: tag 33 gives box 2. A tag outside 31 to 34, or a box no longer in
    // state 1, is ignored before anything is drawn.
    const int box = item->getTag() - kFirstBoxTag;
    if (box < 0 || box >= kBoxCount || m_boxStates[static_cast<std::size_t>(box)] != 1) return;

    GameUtils::animateButton(item);
    audio().playEffect(kSelectSound);
    const int reward = getRandomReward();
    const int value = m_rewards[static_cast<std::size_t>(reward)];
    setBoxImage(item, value);
    m_totalReward += value;
    m_openedCount += 1;
    // The total and count must already include this box, because the second call announces the
    // sum: 4 then 15 shows 19.
    checkForTotalReward();
    m_boxStates[static_cast<std::size_t>(box)] = -1;
    // Spends the entry so the second draw cannot repeat it.
    m_rewards[static_cast<std::size_t>(reward)] = -1;
}

int RandomBoxUI::getRandomReward() {
    // Only four boxes exist and two open, so an entry is always left; the guard keeps a misuse
    // from spinning for ever.
    bool anyLeft = false;
    for (int value : m_rewards) anyLeft = anyLeft || value != -1;
    if (!anyLeft) return 0;
    // Redraws on a spent entry, so after 8 is taken index 3 is skipped and the other five keep
    // about equal chances.
    for (;;) {
        const int k = static_cast<int>(engine::lrand48() % kRewardCount);
        if (m_rewards[static_cast<std::size_t>(k)] != -1) return k;
    }
}

void RandomBoxUI::setBoxImage(MenuItemImage* item, int value) {
    if (!item) return;
    const std::string frameName = std::to_string(value) + "x.png";
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(frameName);
    // A missing picture leaves the item's old images, yet the caller still counts the multiplier.
    if (!frame) {
        log("RandomBoxUI: sprite frame %s is not loaded", frameName.c_str());
        return;
    }
    item->setNormalImage(Sprite::createWithSpriteFrame(frame));
    item->setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void RandomBoxUI::checkForTotalReward() {
    if (m_openedCount < kBoxesToOpen) return;
    // Locks the two unopened boxes too, so no press during the delay can change the announced sum.
    m_boxStates.fill(-1);
    PrizeBanner::show(this, PrizeBanner::creditsText(m_totalReward, m_prizeBet));
    scheduleOnce(&RandomBoxUI::removeUI, kReportDelay);
}

void RandomBoxUI::removeUI(float /*dt*/) {
    RefPtr<RandomBoxUI> keep(this);  // the delegate and the removal may drop the last other reference
    if (m_delegate) m_delegate->giveRandomBoxReward(m_totalReward);
    removeFromParentAndCleanup(true);
}
