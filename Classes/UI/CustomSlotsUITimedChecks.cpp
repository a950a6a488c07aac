// What the screen opens over itself and the prizes it takes back: the gift box at entry, a bonus
// game every 45 spins, the double-earnings offer, the leaderboard page and the bridge handlers.
// A screen whose layout cannot be read is logged and skipped, so play goes on.

#include "AdsManager.h"
#include "DoubleEarning/DoubleEarningUI.h"
#include "DoubleEarningHandler.h"
#include "GameUtils.h"
#include "GiftBox/GiftBoxUI.h"
#include "Match3Game/Match3UI.h"
#include "NativeBridge/BridgeParams.h"
#include "NativeBridge/NativeMessages.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SlotsDataManager.h"
#include "SpinJournal.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "WheelMiniGame/WheelMiniGameUI.h"
#include "engine/base/Log.h"
#include "engine/scene/Audio.h"

using namespace engine;

namespace {

/// The bonus game of a turn, its delegate set to the screen; null when its layout cannot be read.
Layer* createBonusGame(int miniGameIndex, CustomSlotsUI* screen) {
    switch (miniGameIndex) {
        case 0:
            if (RandomBoxUI* box = RandomBoxUI::createRandomBoxUI()) {
                box->setDelegate(screen);
                box->setPrizeBet(screen->getCurrentBet());
                return box;
            }
            log("CustomSlotsUI: the random box pick cannot be built; play goes on without it");
            return nullptr;
        case 1:
            if (WheelMiniGameUI* wheel = WheelMiniGameUI::createWheelMiniGameUI()) {
                wheel->setDelegate(screen);
                wheel->setPrizeBet(screen->getCurrentBet());
                return wheel;
            }
            log("CustomSlotsUI: the prize wheel cannot be built; play goes on without it");
            return nullptr;
        default:
            if (Match3UI* game = Match3UI::createMatch3UI()) {
                game->setDelegate(screen);
                game->setPrizeBet(screen->getCurrentBet());
                return game;
            }
            log("CustomSlotsUI: the match-three card flip cannot be built; play goes on without it");
            return nullptr;
    }
}

}  // namespace

void CustomSlotsUI::checkForGiftBox(float /*elapsed*/) {
    UserData* player = UserData::getInstance();
    if (!player->canShowGiftBox()) return;
    GiftBoxUI* gift = GiftBoxUI::createGiftBoxUI();
    if (!gift) {
        // Not recorded as shown: the gift stays due for the next visit.
        log("CustomSlotsUI: the gift box cannot be built; it stays due");
        return;
    }
    // Checked again with the record in one transaction: another game on the store may have
    // offered it meanwhile. The gift built for nothing goes with the pool.
    if (!player->claimGiftBox()) return;
    gift->setDelegate(this);
    addChild(gift, kPopupZOrder);
}

void CustomSlotsUI::checkForMiniGame(float /*elapsed*/) {
    if (!SlotsDataManager::sharedManager()->shouldShowMiniGame()) {
        m_isMiniGamePending = false;
        return;
    }
    if (AdsManager::sharedManager()->isInterstitialShown()) {
        scheduleOnce(&CustomSlotsUI::checkForMiniGame, kAdWaitSeconds);
        return;
    }
    audio().stopEffect(m_effectSoundId);
    m_effectSoundId = 0;
    UserData* player = UserData::getInstance();
    if (Layer* game = createBonusGame(player->miniGameIndex, this)) addChild(game, kPopupZOrder);
    player->miniGameIndex = (player->miniGameIndex + 1) % 3;
    m_isMiniGamePending = false;
}

void CustomSlotsUI::checkForDoubleEraningPopup() {
    DoubleEarningHandler* handler = DoubleEarningHandler::getInstance();
    if (!handler->canShowPopup()) return;
    DoubleEarningUI* popup = DoubleEarningUI::createDoubleEarningUI();
    if (!popup) {
        log("CustomSlotsUI: the double-earnings offer cannot be built; it is not shown");
        return;
    }
    addChild(popup, kPopupZOrder);
    handler->updatePopupLastShownTime();
}

// --- prizes ----------------------------------------------------------------------------------

bool CustomSlotsUI::giftboxReward(int amount) {
    // Unchanged by the bet.
    return giveReward(amount, false, PrizeKind::GiftBox);
}

void CustomSlotsUI::giveMatch3Reward(int multiplier) {
    giveReward(multiplier * m_currentBet, false, PrizeKind::MatchThree);
}

void CustomSlotsUI::giveRandomBoxReward(int multiplier) {
    giveReward(multiplier * m_currentBet, false, PrizeKind::RandomBox);
}

void CustomSlotsUI::giveWheelReward(int amount, std::string type) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    if (type == "freeSpins") {
        rules->addFreeSpins(amount, false);
        if (Status kept = SpinJournal::getInstance()->recordFreeSpins(
                {rules->getSpinPrefix(), rules->getFreeSpinCount(), rules->isSpecialFreeSpin()});
            !kept)
            log("CustomSlotsUI: the wheel's free spins are not kept for a later game: %s",
                kept.error().c_str());
        if (rules->isFreeSpin()) scheduleOnce(&CustomSlotsUI::processSpin, 1.0f);
    } else if (type == "credit") {
        giveReward(amount * m_currentBet, false, PrizeKind::WheelCredit);
    }
}

// --- bridge handlers -------------------------------------------------------------------------

void CustomSlotsUI::videoAdsStatusUpdate(Node* /*target*/, const Variant& params) {
    if (std::optional<bool> available =
            BridgeParams::readAdsAvailable(params, "CustomSlotsUI::videoAdsStatusUpdate"))
        AdsManager::sharedManager()->videoAdsAvailable = *available;
}

void CustomSlotsUI::setDeviceUDID(Node* /*target*/, const Variant& params) {
    if (std::optional<std::string> udid = BridgeParams::readUdid(params, "CustomSlotsUI::setDeviceUDID"))
        UserData::getInstance()->setMyDeviceUDID(*udid);
}

void CustomSlotsUI::giveRewardForVideoAds(Node* /*target*/, const Variant& /*params*/) {
    UserData* player = UserData::getInstance();
    player->addDoubleWinTime(600);
    const int remaining = player->getRemainingDoubleWinTime();
    if (DoubleEarningUI* popup = DoubleEarningUI::createDoubleEarningUI()) {
        // Entering the popup shows the offer; the confirmation set afterwards replaces it.
        addChild(popup, kPopupZOrder);
        popup->updateUI(remaining);
    } else {
        log("CustomSlotsUI: the double-earnings confirmation cannot be built; %d seconds of double "
            "earnings are granted all the same",
            remaining);
    }
    checkForSpinButton(0);
}

// --- leaderboard -----------------------------------------------------------------------------

void CustomSlotsUI::leaderBoardSelector(Ref* sender) {
    if (isBusy()) return;
    leaderboard_.open(sender, m_colorNode.get());
}

void CustomSlotsUI::closeLeaderBoard(Ref* /*sender*/) {
    leaderboard_.close();
}
