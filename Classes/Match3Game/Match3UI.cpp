/*
 * Runs the card-flip bonus: a tap draws a type for a face-down tile, records it at once and starts
 * the turn-over, whose end looks for a winner. A type holding exactly three tiles wins; failing
 * that, play goes on until no tile is face down and no turn-over runs. The win fixes the
 * multiplier, shows the banner and pulses the tiles, and after the closing delay the delegate is
 * told and the screen removed. The layout must have assigned the tiles before the screen is
 * entered, since they get their index tags then.
 */
#include "Match3Game/Match3UI.h"

#include <cstring>
#include <string>

#include "AdsManager.h"
#include "GameUtils.h"
#include "UI/PrizeBanner.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Audio.h"
#include "engine/scene/EventDispatcher.h"

using namespace engine;

namespace {

constexpr char kSelectSound[] = "Sounds/SelectSound.mp3";
constexpr char kWinSound[] = "Sounds/3hourWin.mp3";
constexpr float kHalfFlip = 0.1f;
constexpr float kPulseStep = 0.2f;

// Shared empty list, so getTilesOfType can return a reference even for a type out of range.
const std::vector<RefPtr<Sprite>> kNoTiles;

}  // namespace

Match3UI* Match3UI::createMatch3UI() {
    Node* node = GameUtils::createLayoutNode("Match3UI", "Match3UI", Match3UIBuilderLoader::loader());
    return dynamic_cast<Match3UI*>(node);
}

bool Match3UI::init() {
    if (!Layer::init()) return false;
    // The array has no initialiser, so without this fill the tiles would start with indeterminate
    // types and taps could pass them over.
    m_tileTypes.fill(kFaceDown);
    setKeyboardEnabled(true);
    return true;
}

void Match3UI::onEnter() {
    Layer::onEnter();
    m_touchListener = EventListenerTouchOneByOne::create();
    m_touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    m_touchListener->onTouchMoved = [](Touch*, Event*) {};
    m_touchListener->onTouchEnded = [](Touch*, Event*) {};
    m_touchListener->setSwallowTouches(true);
    EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(m_touchListener.get(), this);

    // The tag carries the tile's index to flipSprite, whose callback receives only the node and
    // looks the type up by tag.
    for (int i = 0; i < kTileCount; ++i) {
        if (m_tiles[i]) m_tiles[i]->setTag(i);
    }
    AdsManager::sharedManager()->hideAdmobBanner();
}

void Match3UI::onExit() {
    Layer::onExit();
    AdsManager::sharedManager()->showAdsClosingBonusGame(this);
}

void Match3UI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) return;
    log("Back Pressed");
    // The bonus, once offered, is the player's: Back waits until the game has paid and closed.
    if (event) event->stopPropagation();
}

bool Match3UI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this) return false;
    if (std::strcmp(name, "m_bgSprite") == 0) {
        if (!assignMember(m_bgSprite, node))
            log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
        return true;
    }
    // The text after the prefix must equal a number from 1 to 20 exactly: "m_tile7" fills index 6,
    // while "m_tile07" and "m_tile21" are left unhandled.
    constexpr std::size_t kPrefixLength = sizeof("m_tile") - 1;
    if (std::strncmp(name, "m_tile", kPrefixLength) != 0) return false;
    const std::string number = name + kPrefixLength;
    for (int i = 0; i < kTileCount; ++i) {
        if (number != std::to_string(i + 1)) continue;
        if (!assignMember(m_tiles[i], node))
            log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
        return true;
    }
    return false;
}

MenuCallback Match3UI::onResolveMenuItemSelector(Ref*, const char*) {
    return {};
}

bool Match3UI::onTouchBegan(Touch* touch, Event*) {
    // Returning true claims the touch, and the listener swallows claimed touches, so taps stay
    // with this screen even after the win.
    if (m_isGameOver || !m_bgSprite) return true;
    const Vec2 point = m_bgSprite->convertToNodeSpace(touch->getLocation());
    // Every tile under the finger turns, not only the first.
    for (int i = 0; i < kTileCount; ++i) {
        if (m_tiles[i] && m_tileTypes[i] == kFaceDown && m_tiles[i]->getBoundingBox().containsPoint(point))
            turnTile(i);
    }
    return true;
}

void Match3UI::turnTile(int index) {
    audio().playEffect(kSelectSound, false);
    // The remainder 0 to 5 becomes a type 1 to 6: a draw of 10 leaves 4, hence type 5, stored in
    // list 4.
    const int type = static_cast<int>(engine::arc4random() % kTypeCount) + 1;
    // Recorded before the animation, so a second tap on a tile still turning finds it no longer
    // face down and cannot draw again.
    m_tileTypes[index] = type;
    m_tilesByType[type - 1].push_back(m_tiles[index]);
    flipSprite(m_tiles[index].get());
}

void Match3UI::flipSprite(Sprite* sprite) {
    if (!sprite) return;
    // Each increment is paired with the decrement at the end of the sequence; deadEndType relies
    // on the count returning to zero.
    ++flipsRunning_;
    // Runs when the tile is squeezed to a hundredth of its width, which hides the change of
    // picture.
    auto* showPicture = CallFuncN::create([this](Node* node) {
        auto* tile = dynamic_cast<Sprite*>(node);
        const int index = node->getTag();
        if (!tile || index < 0 || index >= kTileCount || m_tileTypes[index] == kFaceDown) return;
        tile->setSpriteFrame(GameUtils::getStdStringWithFormat("MatchGame_type_%d.png", m_tileTypes[index]));
    });
    auto* check = CallFunc::create([this]() {
        // Decremented before the check, so the last turn-over to finish sees zero and can settle a
        // dead end.
        --flipsRunning_;
        checkForReward();
    });
    sprite->runAction(Sequence::create(ScaleTo::create(kHalfFlip, 0.01f, 1.0f), showPicture,
                                       ScaleTo::create(kHalfFlip, 1.0f, 1.0f), check));
}

void Match3UI::checkForReward() {
    if (m_isGameOver) return;
    for (int k = 0; k < kTypeCount; ++k) {
        // Lists grow at the tap, not at the end of the turn-over, so quick taps can take a type
        // from two to four between checks; such a type no longer wins here. If two types hold
        // three, the lower one wins.
        if (m_tilesByType[k].size() == kMatchCount) {
            declareWinner(k + 1);
            return;
        }
    }
    if (const int type = deadEndType()) declareWinner(type);
}

int Match3UI::deadEndType() const {
    if (flipsRunning_ > 0) return 0;
    for (int type : m_tileTypes) {
        if (type == kFaceDown) return 0;
    }
    // Twenty tiles over six types: some type always has more than three.
    for (int k = 0; k < kTypeCount; ++k) {
        if (m_tilesByType[k].size() >= kMatchCount) return k + 1;
    }
    return 0;
}

void Match3UI::declareWinner(int type) {
    // Set first: it stops further taps and makes the checks of turn-overs still running return
    // early, so only one prize is declared.
    m_isGameOver = true;
    winningType_ = type;
    // Must come before the banner, which reads m_reward.
    giveReward(type);
    PrizeBanner::show(this, PrizeBanner::creditsText(m_reward, m_prizeBet));
    for (const RefPtr<Sprite>& tile : m_tilesByType[type - 1]) {
        tile->runAction(RepeatForever::create(
            Sequence::create(ScaleTo::create(kPulseStep, 1.15f), ScaleTo::create(kPulseStep, 0.9f))));
    }
    scheduleOnce(&Match3UI::removeUI, kCloseDelay);
}

void Match3UI::giveReward(int type) {
    m_reward = getRewardForType(type);
    audio().playEffect(kWinSound, false);
}

void Match3UI::removeUI(float /*elapsed*/) {
    // Holds the screen alive until the end of the method, as the delegate call or the removal may
    // drop the last other reference.
    RefPtr<Match3UI> keep(this);
    if (m_delegate) m_delegate->giveMatch3Reward(m_reward);
    removeFromParentAndCleanup(true);
}

Sprite* Match3UI::getTile(int index) const {
    return index >= 0 && index < kTileCount ? m_tiles[index].get() : nullptr;
}

int Match3UI::getTileType(int index) const {
    return index >= 0 && index < kTileCount ? m_tileTypes[index] : kFaceDown;
}

const std::vector<RefPtr<Sprite>>& Match3UI::getTilesOfType(int type) const {
    return type >= 1 && type <= kTypeCount ? m_tilesByType[type - 1] : kNoTiles;
}

int Match3UI::getRewardForType(int type) const {
    return type >= 1 && type <= kTypeCount ? m_rewards[type - 1] : 0;
}
