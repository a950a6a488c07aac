#include "UI/LeaderboardOverlay.h"

#include "AdsManager.h"
#include "GameUtils.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/scene/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace engine;

namespace {

constexpr char kCloseFrame[] = "Popup_close.png";
constexpr int kCloseMenuZOrder = 1000;

}  // namespace

void LeaderboardOverlay::open(Ref* sender, Node* dim) {
    UserData* player = UserData::getInstance();
    if (shown_ || !player->haveDeviceUDID()) return;
    GameUtils::animateButton(dynamic_cast<Node*>(sender));
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const double credit = player->getMyCredit();
    rules->postScore(credit);
    shown_ = true;

    const Size window = Director::getInstance().getWinSize();
    WebView* page = WebView::create();
    page->setAnchorPoint(Vec2(0.5f, 0.5f));
    page->setPosition(window.width / 2, window.height * 0.55f);
    page->setContentSize(Size(window.width, window.height * 0.95f));
    page->loadURL(rules->getLeaderboardUrl(credit));
    page->setScalesPageToFit(false);
    page->setScale(0.85f);
    host_->addChild(page);
    view_ = page;
    if (hostShowsBanner_) AdsManager::sharedManager()->hideAdmobBanner();

    MenuItemImage* closeButton = MenuItemImage::create();
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(kCloseFrame);
    closeButton->setNormalSpriteFrame(frame);
    closeButton->setSelectedSpriteFrame(frame);
    closeButton->setCallback([this](Ref*) { close(); });
    const Size size = page->getContentSize();
    closeButton->setPosition(size.width + 8, size.height + 10);
    closeButton->setScale(0.6f);
    Menu* menu = Menu::createWithItem(closeButton);
    menu->setPosition(Vec2::ZERO);
    page->addChild(menu, kCloseMenuZOrder);

    dim_ = dim;
    if (dim_) dim_->setVisible(true);
}

void LeaderboardOverlay::close() {
    if (!shown_) return;
    if (view_) view_->removeFromParentAndCleanup(true);
    view_ = nullptr;
    shown_ = false;
    AdsManager* ads = AdsManager::sharedManager();
    ads->showAdmobInterstitial();
    if (hostShowsBanner_) ads->showAdmobBanner();
    if (dim_) dim_->setVisible(false);
    dim_ = nullptr;
}

void LeaderboardOverlay::closeIfOutside(const Touch* touch) {
    // The page is a child of the screen: its box is in the screen's space.
    if (shown_ && view_ &&
        !view_->getBoundingBox().containsPoint(host_->convertToNodeSpace(touch->getLocation())))
        close();
}

void LeaderboardOverlay::reset() {
    view_ = nullptr;
    dim_ = nullptr;
    shown_ = false;
}
