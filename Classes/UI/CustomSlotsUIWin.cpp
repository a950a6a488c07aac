// The end of a spin: the pay, the win presentation, the count of the spin, free spins, level-ups
// and the one follow-up the spin leads to.

#include <climits>
#include <cstdint>

#include "DoubleEarningHandler.h"
#include "GameUtils.h"
#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "SlotsDataManager.h"
#include "SpinJournal.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Audio.h"

using namespace engine;

namespace {

constexpr int kBannerTag = 1234;
constexpr int kBannerZOrder = 1000;

// Saturates instead of wrapping: 3,000,000,000 becomes INT_MAX (2,147,483,647), so a huge pay
// cannot turn negative in the narrowing.
int clampToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

// Works out what a result pays at the current bet without storing or showing anything, so
// spinEnded can ask before it decides on nudges. A result without a reward key pays 0. Example: a
// reward amount of 50 with a multiplier of 3 gives 150, and 300 while double-win time remains.
int CustomSlotsUI::payOfLine(const std::string& result) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const std::string key = rules->getRewardKey(result);
    if (key.empty()) return 0;
    // The product is formed in 64 bits and clamped last, because the multiplier and the doubling
    // could each push an int past its range.
    int64_t amount =
        static_cast<int64_t>(rules->getRewardAmount(key, m_currentBet)) * rules->getRewardMultiplier(result);
    if (UserData::getInstance()->getRemainingDoubleWinTime() > 0) amount *= 2;
    return clampToInt(amount);
}

// Can run twice for one spin. A result that pays nothing before the nudge phase is over goes to
// checkNudgesInReels and returns, with the spin unsettled and the spin button untouched. A paying
// result, or any result once m_nudgePhaseOver is set, goes on to settlement.
void CustomSlotsUI::spinEnded() {
    stopBackgroundMusic();
    m_isSpinRunning = false;

    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    m_rewardKey = rules->getRewardKey(m_result);
    const int pay = payOfLine(m_result);
    // This test must stay ahead of settleSpin: a nudge may still change the result, and settling
    // first would count the spin with a pay of 0.
    if (pay == 0 && !m_nudgePhaseOver) {
        updateLabels();
        m_nudgeReel = -1;
        m_nudgeSoundIndex = 1;
        m_isNudging = true;
        scheduleOnce(&CustomSlotsUI::checkNudgesInReels, 0.1f);
        return;
    }

    // The final evaluation: the pay, the count of the spin and a level's credit in one store write.
    SettleResult settled = SpinJournal::getInstance()->settleSpin(m_spinId, pay);
    // The three outcomes differ in what happens to m_spinId. It is cleared when the spin is
    // settled or was not in flight, and kept when the store refused, so that the same spin can
    // still be paid later.
    if (settled.settled()) {
        m_spinId = 0;
        // Only a flag is raised here, for example when the level goes from 4 to 5. The alert may
        // have to wait for free spins to finish.
        if (settled.record.levelAfter > settled.record.levelBefore) m_levelUpPending = true;
    } else if (settled.status == SettleStatus::StoreFailed) {
        showSaveRefused(true);
        log("CustomSlotsUI: spin %lld cannot be paid now; it stays in flight and is paid when the screen is "
            "left or at the next start",
            static_cast<long long>(m_spinId));
    } else {
        log("CustomSlotsUI: spin %lld is not in flight; nothing is paid twice",
            static_cast<long long>(m_spinId));
        m_spinId = 0;
    }
    syncCredits();
    // A pay the store refused is not shown as won: no credit is on screen that was not stored.
    if (pay > 0 && settled.status != SettleStatus::StoreFailed) {
        // m_lastWin is set before updateLabels runs below, so the labels are refreshed with this
        // win.
        m_lastWin = pay;
        m_winKind = 0;
        animateWin(0);
    }
    updateLabels();

    if (m_spinButton) m_spinButton->setEnabled(true);

    const int freeSpins = rules->getBonusFreeSpinsCount(m_result);
    const bool special = rules->isSpecialFreeSpins(m_result);
    if (freeSpins > 0) {
        // Spins just won are added before the count is read below. The special mode is therefore
        // ended only if none remain after the award.
        rules->addFreeSpins(freeSpins, special);
        for (int reel = 0; reel < kReelCount; ++reel) {
            SlotItem* centre = getReelItem(reel, m_centreIndex[reel]);
            if (centre && centre->getModel() && centre->getModel()->freeSpin) centre->startAnimation("lit");
        }
    }
    if (rules->getFreeSpinCount() == 0) rules->endSpecialFreeSpins();

    // The order of the branches is the priority, and one of them runs at most. While free spins
    // continue, m_levelUpPending stays set, so the level-up is announced at the end of a later
    // spin that is not followed by a free one.
    if (rules->isFreeSpin()) {
        scheduleOnce(&CustomSlotsUI::processSpin, 2.0f);
    } else if (m_levelUpPending) {
        showLevelUpAlert();
        m_levelUpPending = false;
    } else if (rules->shouldShowMiniGame()) {
        m_isMiniGamePending = true;
        scheduleOnce(&CustomSlotsUI::checkForMiniGame, 0.2f);
    } else if (DoubleEarningHandler::getInstance()->canShowPopup()) {
        checkForDoubleEraningPopup();
    }
    updateMessage();
}

// Starts the label's blinking at once and leaves the symbols, banner and sound to a timer. The
// choice of sound and banner comes from m_winKind, not from the argument, so callers must set that
// field first.
void CustomSlotsUI::animateWin(int /*unused*/) {
    if (m_winnerPaid) {
        // Ends a blink left from an earlier win, so that two blinks never drive the label's
        // visibility together.
        m_winnerPaid->stopAllActions();
        m_winnerPaid->runAction(Blink::create(3.0f, 10));
    }
    m_isShowingWin = true;
    // An action run from the frame's timers would step in this same frame; a zero-delay timer waits
    // for the next one.
    scheduleOnce(
        [this](float) {
            for (int reel = 0; reel < kReelCount; ++reel) {
                if (SlotItem* centre = getReelItem(reel, m_centreIndex[reel])) centre->startAnimation("lit");
            }
            if (m_winKind == 1 || m_winKind == 2) {
                addWinAnimation(m_winKind);
                m_effectSoundId = audio().playEffect("Sounds/jackpot.mp3", false, 1.0f, 0.0f, 1.0f);
            } else {
                // The mask keeps the two lowest bits, giving 0 to 3: a random 14 selects
                // payout2.mp3.
                m_effectSoundId = audio().playEffect(
                    GameUtils::getStdStringWithFormat("Sounds/payout%u.mp3", engine::arc4random() & 3u),
                    false, 1.0f, 0.0f, 1.0f);
            }
            // Cleared once the presentation has been started, not when it ends. The flag covers
            // just the wait for the timer.
            m_isShowingWin = false;
        },
        0.0f, "animateWin");
}

void CustomSlotsUI::stopWinAnimation() {
    if (m_winnerPaid) {
        m_winnerPaid->stopAllActions();
        // A blink stopped in its hidden half would leave the label invisible.
        m_winnerPaid->setVisible(true);
    }
    for (int reel = 0; reel < kReelCount; ++reel) {
        if (SlotItem* centre = getReelItem(reel, m_centreIndex[reel])) centre->stopAnimation("lit");
    }
    removeWinAnimation(0);
}

void CustomSlotsUI::addWinAnimation(int kind) {
    // The tag doubles as the "already shown" mark: a second call while a banner is up changes
    // nothing, and its removal timer is not restarted.
    if (!m_slotsBG || m_slotsBG->getChildByTag(kBannerTag)) return;
    Sprite* banner = Sprite::createWithSpriteFrameName(kind == 2 ? "black_win_2.png" : "black_win_1.png");
    if (!banner) return;
    banner->setScale(0.1f);
    banner->setPosition(m_slotsBG->getContentSize().width / 2, 470);
    m_slotsBG->addChild(banner, kBannerZOrder, kBannerTag);
    banner->runAction(ScaleTo::create(0.25f, 1.35f));
    scheduleOnce(&CustomSlotsUI::removeWinAnimation, 6.0f);
}

void CustomSlotsUI::removeWinAnimation(float /*elapsed*/) {
    // Also called early by stopWinAnimation. Without this, the six-second timer of a banner
    // already gone could remove the next one too soon.
    unschedule(&CustomSlotsUI::removeWinAnimation);
    if (m_slotsBG) m_slotsBG->removeChildByTag(kBannerTag);
}

void CustomSlotsUI::showLevelUpAlert() {
    UserData* player = UserData::getInstance();
    const int level = player->getCurrentLevel();
    VariantMap reward = SlotsDataManager::sharedManager()->getLevelUpReward(level);
    const std::string type = valueForKey(reward, "type").asString();
    // Stays 0 for a reward that is not credit, and the popup receives it that way.
    int value = 0;
    if (type == "credit") {
        // Credited when the spin that reached the level was paid; here it only joins the win shown.
        value = valueForKey(reward, "value").asInt();
        m_lastWin += value;
        syncCredits();
        updateLabels();
    }
    LevelUnlockPopupUI* popup = LevelUnlockPopupUI::createLevelUnlockPopupUI();
    if (!popup) {
        // The win and labels were already updated above, so a popup that cannot be built costs the
        // player just the announcement.
        log("CustomSlotsUI: the level-unlock popup cannot be built; level %d is not announced", level);
        return;
    }
    popup->updateUI(type, value, level);
    addChild(popup, kPopupZOrder);
}

// Stores the prize first and shows it as won only if that succeeded. A refused prize leaves
// m_lastWin as it was, and the caller learns of it from the false return.
bool CustomSlotsUI::giveReward(int amount, bool add, PrizeKind kind) {
    if (Status credited = SpinJournal::getInstance()->creditPrize(kind, amount); !credited) {
        log("CustomSlotsUI: the %s prize of %d cannot be credited: %s", SpinJournal::prizeName(kind), amount,
            credited.error().c_str());
        showSaveRefused(true);
        syncCredits();
        updateLabels();
        return false;
    }
    showSaveRefused(false);
    // With a last win of 100 and a prize of 50, add gives 150; without it the prize replaces the
    // old figure and shows 50.
    m_lastWin = add ? m_lastWin + amount : amount;
    syncCredits();
    updateLabels();
    return true;
}
