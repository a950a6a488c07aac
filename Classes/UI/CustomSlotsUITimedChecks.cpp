// What the screen opens over itself and the prizes it takes back: the gift box at entry, a bonus
// game every 45 spins, the double-earnings offer, the leaderboard page and the bridge handlers.
// The gift box, the bonus games and the double-earnings popup are screens of their own that are
// not built yet; until they are, each check says in the log what it would open and leaves the
// screen playable.

#include "AdsManager.h"
#include "DoubleEarningHandler.h"
#include "GameUtils.h"
#include "NativeBridge/NativeMessages.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "engine/core/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Menu.h"
#include "engine/core/SpriteFrameCache.h"

using namespace engine;

namespace {

const char* bonusGameName(int miniGameIndex) {
    switch (miniGameIndex) {
        case 0:
            return "RandomBoxUI (random box pick)";
        case 1:
            return "WheelMiniGameUI (prize wheel)";
        default:
            return "Match3UI (match-three card flip)";
    }
}

}  // namespace

void CustomSlotsUI::checkForGiftBox(float /*elapsed*/) {
    UserData* player = UserData::getInstance();
    if (!player->canShowGiftBox()) return;
    log("CustomSlotsUI: the gift box (GiftBoxUI) would open here");
    player->updateGiftBoxLastShownTime();
}

void CustomSlotsUI::checkForMiniGame(float /*elapsed*/) {
    if (!SlotsDataManager::sharedManager()->shouldShowMiniGame()) {
        m_isMiniGamePending = false;
        return;
    }
    audio().stopEffect(m_effectSoundId);
    m_effectSoundId = 0;
    UserData* player = UserData::getInstance();
    log("CustomSlotsUI: the bonus game %s would open here", bonusGameName(player->miniGameIndex));
    player->miniGameIndex = (player->miniGameIndex + 1) % 3;
    m_isMiniGamePending = false;
}

void CustomSlotsUI::checkForDoubleEraningPopup() {
    DoubleEarningHandler* handler = DoubleEarningHandler::getInstance();
    if (!handler->canShowPopup()) return;
    log("CustomSlotsUI: the double-earnings offer (DoubleEarningUI) would open here");
    handler->updatePopupLastShownTime();
}

// --- prizes ----------------------------------------------------------------------------------

void CustomSlotsUI::giftboxReward(int amount) {
    m_lastWin = amount;
    UserData* player = UserData::getInstance();
    player->updateMyCredit(player->getMyCredit() + amount);
    syncCredits();
    updateLabels();
}

void CustomSlotsUI::giveMatch3Reward(int multiplier) {
    giveReward(multiplier * m_currentBet, false);
}

void CustomSlotsUI::giveRandomBoxReward(int multiplier) {
    giveReward(multiplier * m_currentBet, false);
}

void CustomSlotsUI::giveWheelReward(int amount, std::string type) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    if (type == "freeSpins") {
        rules->addFreeSpins(amount, false);
        if (rules->isFreeSpin()) scheduleOnce(&CustomSlotsUI::processSpin, 1.0f);
    } else if (type == "credit") {
        giveReward(amount * m_currentBet, false);
    }
}

// --- bridge handlers -------------------------------------------------------------------------

void CustomSlotsUI::videoAdsStatusUpdate(Node* /*target*/, const Variant& params) {
    const VariantMap& map = params.asMap();
    AdsManager::sharedManager()->videoAdsAvailable = valueForKey(map, NativeParams::AdsAvailable).asBool();
}

void CustomSlotsUI::setDeviceUDID(Node* /*target*/, const Variant& params) {
    const VariantMap& map = params.asMap();
    UserData::getInstance()->setMyDeviceUDID(valueForKey(map, NativeParams::Udid).asString());
}

void CustomSlotsUI::giveRewardForVideoAds(Node* /*target*/, const Variant& /*params*/) {
    UserData* player = UserData::getInstance();
    player->addDoubleWinTime(600);
    const int remaining = player->getRemainingDoubleWinTime();
    log("CustomSlotsUI: the double-earnings popup (DoubleEarningUI) would show %d seconds here", remaining);
    checkForSpinButton(0);
}

// --- leaderboard -----------------------------------------------------------------------------

void CustomSlotsUI::leaderBoardSelector(Ref* sender) {
    UserData* player = UserData::getInstance();
    if (isBusy() || !player->haveDeviceUDID()) return;
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const double credit = player->getMyCredit();
    rules->postScore(credit);
    m_isLeaderBoardShown = true;
    const std::string address = rules->getLeaderboardUrl(credit);
    GameUtils::animateButton(dynamic_cast<Node*>(sender));

    WebView* view = WebView::create();
    view->setAnchorPoint(Vec2(0.5f, 0.5f));
    view->setPosition(m_winSize.width / 2, m_winSize.height * 0.55f);
    view->setContentSize(Size(m_winSize.width, m_winSize.height * 0.95f));
    view->loadURL(address);
    view->setScalesPageToFit(false);
    view->setScale(0.85f);
    addChild(view);
    m_webView = view;
    AdsManager::sharedManager()->hideAdmobBanner();

    SpriteFrame* closeFrame = SpriteFrameCache::getInstance().getSpriteFrameByName("Popup_close.png");
    MenuItemSprite* close = MenuItemSprite::create(Sprite::createWithSpriteFrame(closeFrame),
                                                   Sprite::createWithSpriteFrame(closeFrame),
                                                   menuCallback(this, &CustomSlotsUI::closeLeaderBoard));
    const Size page = view->getContentSize();
    close->setPosition(page.width + 8, page.height + 10);
    close->setScale(0.6f);
    Menu* menu = Menu::createWithItem(close);
    menu->setPosition(Vec2::ZERO);
    view->addChild(menu, 1000);

    if (m_colorNode) m_colorNode->setVisible(true);
}

void CustomSlotsUI::closeLeaderBoard(Ref* /*sender*/) {
    // The close button and a touch outside the page can both land in one frame.
    if (!m_isLeaderBoardShown) return;
    if (m_webView) m_webView->removeFromParentAndCleanup(true);
    m_webView = nullptr;
    m_isLeaderBoardShown = false;
    AdsManager* ads = AdsManager::sharedManager();
    ads->showAdmobInterstitial();
    ads->showAdmobBanner();
    if (m_colorNode) m_colorNode->setVisible(false);
}
