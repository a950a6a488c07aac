// The spin cycle: the press, the bet, the outcome, the moves of each reel frame by frame with their
// stop sounds and bounces, the placement without animation and the spin music.

#include <algorithm>
#include <cmath>

#include "AdsManager.h"
#include "GameUtils.h"
#include "NativeBridge/NativeMessages.h"
#include "OutcomeSelection.h"
#include "ReelStrips.h"
#include "SlotsDataManager.h"
#include "SpinJournal.h"
#include "SpinTable.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/NativeBridge.h"
#include "engine/base/Random.h"
#include "engine/base/StorePersistence.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"

using namespace engine;

namespace {

constexpr float kMovingDepth = 600.0f;
constexpr float kNudgeSlowdown = 25.0f;
constexpr float kSuspenseFactor = 1.4f;
constexpr int kSuspenseTurns = 7;
constexpr int kBounceTag = 0x424f554e;
// A placement makes at most two frames per move of a full strip; anything longer is a fault.
constexpr int kMaxPlacementFrames = 4 * CustomSlotsUI::kMaxReelPositions + 4;

int wrapIndex(int index, int length) {
    return ((index % length) + length) % length;
}

}  // namespace

void CustomSlotsUI::spinSelector(Ref* sender) {
    if (isBusy() || SlotsDataManager::sharedManager()->isFreeSpin()) return;
    if (sender) GameUtils::animateButton(dynamic_cast<Node*>(sender));
    processSpin(0);
}

void CustomSlotsUI::processSpin(float /*elapsed*/) {
    if (m_isLeaving) return;
    // A free spin waits for the interstitial to close: the player would not see it played.
    if (SlotsDataManager::sharedManager()->isFreeSpin() &&
        AdsManager::sharedManager()->isInterstitialShown()) {
        scheduleOnce(&CustomSlotsUI::processSpin, kAdWaitSeconds);
        return;
    }
    m_winKind = 0;
    audio().stopEffect(m_effectSoundId);
    m_effectSoundId = 0;
    stopWinAnimation();

    if (m_currentBet < 1) return;
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    syncCredits();
    const bool freeSpin = rules->isFreeSpin();
    if (static_cast<double>(m_currentBet) > m_currentCredits && !freeSpin) {
        VariantMap params;
        params[NativeParams::Message] = std::string("Not enough credits");
        NativeBridge::getInstance().send(NativeMessages::ShowToast, Variant(std::move(params)));
        return;
    }

    // The free spin is used before the draw: the draw keeps free-spin symbols off the line only
    // while more free spins remain, so the last one can win more.
    const bool specialFreeSpin = rules->isSpecialFreeSpin();
    if (freeSpin) rules->useOneFreeSpin();
    // Drawn before the bet is taken, so the record that takes the bet already holds the line the
    // reels will show.
    if (!m_spinTable || !m_spinTable->isCurrentFor(*rules))
        m_spinTable = std::make_unique<SpinTable>(*rules, m_reelStrips);
    SpinDraw draw;
    SlotItem* heldMiddle = getReelItem(1, m_centreIndex[1]);
    if (specialFreeSpin && heldMiddle) {
        // The middle reel stands still, so the draw keeps the symbol it shows and the pay agrees.
        draw = OutcomeSelection::drawOutcomeHoldingReel(*rules, *m_spinTable, 1, heldMiddle->getItemID());
    } else {
        draw = OutcomeSelection::drawOutcome(*rules, *m_spinTable);
    }
    const SpinOutcome outcome = OutcomeSelection::outcomeOf(*m_spinTable, draw);
    // A line that pays nothing goes through the nudges before it is paid.
    const std::string shown =
        payOfLine(outcome.result) > 0 ? outcome.result : getNudgedResultString(outcome.result);
    const int pay = payOfLine(shown);
    // What free spins remain once this spin has ended, so a game that ends mid-run can resume them.
    const int award = rules->getBonusFreeSpinsCount(shown);
    PendingFreeSpins freeSpinsAfter{rules->getSpinPrefix(), rules->getFreeSpinCount() + award,
                                    award > 0 ? rules->isSpecialFreeSpins(shown) : specialFreeSpin};
    if (freeSpinsAfter.count <= 0) freeSpinsAfter.special = false;
    Result<SpinRecord> begun = SpinJournal::getInstance()->beginSpin(
        rules->getSpinPrefix(), m_currentBet, freeSpin, outcome.result, shown, pay, freeSpinsAfter);
    if (!begun) {
        log("CustomSlotsUI: the spin cannot start: %s", begun.error().c_str());
        // Bet and balance were checked above: what is left is the store refusing the write.
        showSaveRefused(true);
        if (freeSpin) rules->addFreeSpins(1, specialFreeSpin);
        syncCredits();
        updateLabels();
        // Free spins start themselves; without another try they would stop for good.
        if (freeSpin) scheduleOnce(&CustomSlotsUI::processSpin, 2.0f);
        return;
    }
    showSaveRefused(false);
    m_spinId = begun.value().id;
    m_recordedPay = pay;
    syncCredits();
    m_lastWin = 0;
    updateLabels();

    m_result = outcome.result;
    m_rewardKey = outcome.rewardKey;
    // Reels that run show a spin as played: a page closed before its record is kept would lose it.
    if (m_spinButton) m_spinButton->setEnabled(false);
    m_storeMark = storePersistence().mark();
    m_isAwaitingStore = true;
    startReelsWhenKept(0);
}

void CustomSlotsUI::startReelsWhenKept(float /*elapsed*/) {
    if (!m_isAwaitingStore || m_isLeaving) return;
    switch (storePersistence().state(m_storeMark)) {
        case Persistence::Persistent:
            m_isAwaitingStore = false;
            showSaveRefused(false);
            doSpinSelector(m_result);
            return;
        case Persistence::Failed:
            log("CustomSlotsUI: spin %lld is not kept yet; writing it again",
                static_cast<long long>(m_spinId));
            showSaveRefused(true);
            m_storeMark = storePersistence().mark();
            break;
        case Persistence::Pending:
            break;
    }
    scheduleOnce(&CustomSlotsUI::startReelsWhenKept, 0.0f);
}

int CustomSlotsUI::movesToIdentifier(int reel, int identifier) const {
    const int length = getReelLength(reel);
    if (length == 0) return 0;
    int index = m_centreIndex[reel];
    for (int moves = 0; moves < length; ++moves) {
        if (m_reelItems[reel][index]->getItemID() == identifier) return moves;
        index = index + 1 == length ? 0 : index + 1;
    }
    log("CustomSlotsUI: reel %d has no identifier %d; it stays where it is", reel, identifier);
    return 0;
}

void CustomSlotsUI::snapReelToRows(int reel) {
    const int length = getReelLength(reel);
    const bool mayBounce = m_reelMayBounce[reel];
    m_reelMayBounce[reel] = false;
    for (int index = 0; index < length; ++index) {
        SlotItem* item = m_reelItems[reel][index];
        if (mayBounce) item->stopAllActionsByTag(kBounceTag);
        const float row = std::round((item->getPositionY() - m_bottomY) / m_itemSpacing);
        item->setPositionY(m_bottomY + row * m_itemSpacing);
    }
}

void CustomSlotsUI::doSpinSelector(std::string result) {
    if (m_spinButton) m_spinButton->setEnabled(false);
    std::array<int, 3> targets = ReelStrips::splitResult(result);
    m_targetIds.assign(targets.begin(), targets.end());

    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    m_isSuspenseSpin = rules->isBigWin(result);
    if (!m_isSuspenseSpin && !rules->getRewardKey(result).empty() && engine::lrand48() % 2 == 0)
        m_isSuspenseSpin = true;

    m_reelsMoving = kReelCount;
    m_nudgePhaseOver = false;
    const bool holdMiddle = rules->isSpecialFreeSpin();
    for (int reel = 0; reel < kReelCount; ++reel) {
        const int length = getReelLength(reel);
        if (length == 0) {
            m_stepsToGo[reel] = 0;
            --m_reelsMoving;
            continue;
        }
        const int distance = movesToIdentifier(reel, m_targetIds[reel]);
        if (holdMiddle && reel == 1) {
            m_stepsToGo[reel] = 0;
            --m_reelsMoving;
            continue;
        }
        // A bounce cut short by a quick new spin would leave the reel off its rows.
        snapReelToRows(reel);
        const int turns = reel == 2 && m_isSuspenseSpin ? kSuspenseTurns : reel + 1;
        m_stepsToGo[reel] = distance + length * turns;
    }
    m_isSpinRunning = true;
    startRandomBackgroundMusic();
}

void CustomSlotsUI::setSlotCurrentPositions(std::vector<int> targets) {
    targets.resize(kReelCount, 0);
    int moving = 0;
    for (int reel = 0; reel < kReelCount; ++reel) {
        m_stepsToGo[reel] = movesToIdentifier(reel, targets[reel]);
        if (m_stepsToGo[reel] != 0) ++moving;
    }
    m_isSpinRunning = false;
    m_isShowingWin = false;
    m_isNudging = false;
    m_isPlacing = true;
    m_reelsMoving = moving;
    for (int frame = 0; m_isPlacing && frame < kMaxPlacementFrames; ++frame) update(0);
    m_isPlacing = false;
    scheduleUpdate();
}

void CustomSlotsUI::update(float /*dt*/) {
    showRefusedButtons();
    if (!m_isSpinRunning && !m_isPlacing && !m_isNudging) return;
    moveReels();
    if (m_reelsMoving != 0) return;
    if (m_isSpinRunning) spinEnded();
    if (m_isPlacing) m_isPlacing = false;
    if (m_isNudging && !m_nudgeCheckScheduled) {
        m_nudgeCheckScheduled = true;
        scheduleOnce(&CustomSlotsUI::checkNudgesInReels, 0.1f);
    }
}

// Beside the reel movement, which runs it for every sprite of a moving reel each frame.
void CustomSlotsUI::applyPerspective(Node* sprite, int reel, float y, float depth) {
    const float distance = y - static_cast<float>(m_paylineY);
    const float ratio = std::min(std::fabs(distance) / depth, 1.0f);
    sprite->setScaleY(std::max(1.0f - ratio, 0.5f));
    float skew = 0.0f;
    if (reel == 0) skew = distance > 0 ? 40.0f * ratio : -40.0f * ratio;
    if (reel == 2) skew = distance > 0 ? -40.0f * ratio : 40.0f * ratio;
    sprite->setSkewX(skew);
}

void CustomSlotsUI::moveReels() {
    const float bottom = static_cast<float>(m_bottomY);
    const float spacing = m_itemSpacing;
    for (int reel = 0; reel < kReelCount; ++reel) {
        if (m_stepsToGo[reel] == 0) continue;
        const int length = getReelLength(reel);
        if (length == 0) {
            m_stepsToGo[reel] = 0;
            continue;
        }
        const bool up = m_stepsToGo[reel] < 0;
        float travel = m_reelSpeed[reel];
        if (m_isNudging) travel /= kNudgeSlowdown;
        if (up) travel = -travel;
        if (reel == 2 && m_stepsToGo[1] <= 0 && m_isSuspenseSpin) travel *= kSuspenseFactor;

        const int centre = m_centreIndex[reel];
        SlotItem* lead = m_reelItems[reel][wrapIndex(up ? length - 6 + centre : length - 5 + centre, length)];
        const float wrapLine = up ? bottom + length * spacing : bottom - spacing;
        const float leadY = lead->getPositionY() - travel;
        if (!up && leadY < wrapLine) travel -= wrapLine - leadY;
        if (up && leadY > wrapLine) travel += leadY - wrapLine;

        bool wrapped = false;
        for (int index = 0; index < length; ++index) {
            SlotItem* item = m_reelItems[reel][index];
            float y = item->getPositionY() - travel;
            if (up ? y >= wrapLine : y <= wrapLine) {
                wrapped = true;
                y = up ? bottom : bottom + (length - 1) * spacing;
                if (up) {
                    m_centreIndex[reel] = m_centreIndex[reel] - 1 < 0 ? length - 1 : m_centreIndex[reel] - 1;
                    m_stepsToGo[reel] += 1;
                } else {
                    m_centreIndex[reel] = m_centreIndex[reel] + 1 >= length ? 0 : m_centreIndex[reel] + 1;
                    m_stepsToGo[reel] -= 1;
                }
                if (m_stepsToGo[reel] == 0) {
                    m_reelsMoving -= 1;
                    if (m_isSpinRunning) playReelStopSound(reel);
                }
            }
            applyPerspective(item, reel, y, kMovingDepth);
            item->setPosition(item->getPositionX(), y);
        }
        // Slow nudge steps leave rounding in the positions; a finished move puts them on their rows.
        if (wrapped) snapReelToRows(reel);

        if (m_isSpinRunning && m_stepsToGo[reel] == 0) {
            m_reelMayBounce[reel] = true;
            for (int index = 0; index < length; ++index) playStopEffect(m_reelItems[reel][index]);
        }
    }
}

void CustomSlotsUI::playReelStopSound(int reel) {
    SlotItem* centre = getReelItem(reel, m_centreIndex[reel]);
    const std::string sound = centre && centre->getModel() ? centre->getModel()->sound : std::string();
    AudioEngine& player = audio();
    if (!sound.empty()) {
        m_effectSoundId = player.playEffect(GameUtils::getStdStringWithFormat("Sounds/%s.mp3", sound.c_str()),
                                            false, 1.0f, 0.0f, 1.0f);
    } else {
        player.playEffect("Sounds/reelStop.mp3", false, 1.0f, 0.0f, 1.0f);
    }
    // Only the symbol sound of the last reel is stopped later.
    if (reel == 0 || reel == 1) m_effectSoundId = 0;
}

void CustomSlotsUI::playStopEffect(SlotItem* item) {
    if (!item) return;
    // Each sprite runs its one bounce again at every stop: making the seven actions anew for every
    // sprite of a stopping reel cost more than the reel's movement. A bounce is restarted only once
    // it has ended or been stopped; one still running gets a new one beside it.
    Action* bounce = item->getStopBounce();
    if (!bounce || bounce->getTarget()) {
        bounce = Sequence::create(MoveBy::create(0.04f, Vec2(0, -20)), MoveBy::create(0.04f, Vec2(0, 20)),
                                  MoveBy::create(0.02f, Vec2(0, -10)), MoveBy::create(0.02f, Vec2(0, 10)),
                                  MoveBy::create(0.01f, Vec2(0, -5)), MoveBy::create(0.01f, Vec2(0, 5)));
        bounce->setTag(kBounceTag);
        if (!item->getStopBounce()) item->keepStopBounce(bounce);
    }
    item->runAction(bounce);
}

std::string CustomSlotsUI::getCurrentResultString() {
    int identifiers[kReelCount] = {0, 0, 0};
    for (int reel = 0; reel < kReelCount; ++reel) {
        if (SlotItem* item = getReelItem(reel, m_centreIndex[reel])) identifiers[reel] = item->getItemID();
    }
    return ReelStrips::formatResult(identifiers[0], identifiers[1], identifiers[2]);
}

void CustomSlotsUI::startRandomBackgroundMusic() {
    const unsigned int track = engine::arc4random() % 6 + 1;
    audio().playBackgroundMusic(GameUtils::getStdStringWithFormat("Sounds/BGS%u.wav", track), true);
}

void CustomSlotsUI::stopBackgroundMusic() {
    audio().stopBackgroundMusic();
}

void CustomSlotsUI::showSaveRefused(bool refused) {
    if (!refused) {
        if (saveRefused_) saveRefused_->removeFromParentAndCleanup(true);
        saveRefused_ = nullptr;
        return;
    }
    if (saveRefused_) return;
    const Size visible = Director::getInstance().getVisibleSize();
    const Vec2 origin = Director::getInstance().getVisibleOrigin();
    constexpr float kHeight = 64.0f;
    LayerColor* banner = LayerColor::create(Color4B(150, 20, 20, 230), visible.width, kHeight);
    banner->setPosition(origin.x, origin.y + visible.height * 0.62f);
    if (Label* label = Label::createWithTTF(kSaveRefusedMessage, "AgencyFB-Bold.ttf", 30.0f,
                                            Size(visible.width, kHeight), TextHAlignment::CENTER,
                                            TextVAlignment::CENTER)) {
        label->setTextColor(Color4B(255, 240, 220, 255));
        label->setAnchorPoint(Vec2::ZERO);
        banner->addChild(label, 0, 1);
    }
    addChild(banner, kSaveRefusedZOrder);
    saveRefused_ = banner;
}

Label* CustomSlotsUI::getSaveRefusedLabel() const {
    return saveRefused_ ? dynamic_cast<Label*>(saveRefused_->getChildByTag(1)) : nullptr;
}
