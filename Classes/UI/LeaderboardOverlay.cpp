/*
 * Opens a web page over a host screen, posts the player's credit and loads the page's address once
 * that post is answered. The page itself carries the state: a named child notice marks waiting or
 * unreachable, and the close button is its child too, so removing the page removes them all. open
 * and close are paired through shown_, which also guards against a second call of either. The
 * answer to the post works on its own reference to the page and never touches the overlay.
 */
#include "UI/LeaderboardOverlay.h"

#include "AdsManager.h"
#include "GameUtils.h"
#include "SlotsDataManager.h"
#include "UI/PopupZOrder.h"
#include "UserData.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace engine;

namespace {

constexpr char kCloseFrame[] = "Popup_close.png";
constexpr int kCloseMenuZOrder = 1000;
// Over the page, under its close button.
constexpr int kNoticeZOrder = 900;
constexpr char kUnreachableName[] = "leaderboardUnreachable";
constexpr char kWaitingName[] = "leaderboardWaiting";
constexpr char kFont[] = "AgencyFB-Bold.ttf";

}  // namespace

void LeaderboardOverlay::open(Ref* sender, Node* dim) {
    UserData* player = UserData::getInstance();
    // shown_ stays set until close or reset, so repeated presses cannot stack pages or post the
    // score again.
    if (shown_ || !player->haveDeviceUDID()) return;
    GameUtils::animateButton(dynamic_cast<Node*>(sender));
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // Read once, so the score posted and the address built below use the same balance.
    const double credit = player->getMyCredit();
    shown_ = true;

    const Size window = Director::getInstance().getWinSize();
    WebView* page = WebView::create();
    page->setAnchorPoint(Vec2(0.5f, 0.5f));
    page->setPosition(window.width / 2, window.height * 0.55f);
    page->setContentSize(Size(window.width, window.height * 0.95f));
    page->setScalesPageToFit(false);
    page->setScale(0.85f);
    host_->addChild(page, kLeaderboardZOrder);
    view_ = page;
    if (hostShowsBanner_) AdsManager::sharedManager()->hideAdmobBanner();

    MenuItemImage* closeButton = MenuItemImage::create();
    SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(kCloseFrame);
    closeButton->setNormalSpriteFrame(frame);
    closeButton->setSelectedSpriteFrame(frame);
    // The callback holds a plain pointer to the overlay, which must therefore outlive the button.
    closeButton->setCallback([this](Ref*) { close(); });
    const Size size = page->getContentSize();
    // Measured in the page's own unscaled space. In a window 480 wide the button sits at x 488,
    // but the page's 0.85 scale about its centre brings that to 240 + 248 * 0.85, about 451 on the
    // screen.
    closeButton->setPosition(size.width + 8, size.height + 10);
    closeButton->setScale(0.6f);
    Menu* menu = Menu::createWithItem(closeButton);
    menu->setPosition(Vec2::ZERO);
    page->addChild(menu, kCloseMenuZOrder);

    dim_ = dim;
    if (dim_) {
        // Under the page, over everything the screen placed (the lobby's level labels included).
        dim_->setLocalZOrder(kLeaderboardZOrder - 1);
        dim_->setVisible(true);
    }

    // A page whose service is not there could only fail to load: it is asked for once the score
    // post is answered. The answer may come after the page was closed or its screen left: only a
    // page still shown is changed.
    showNotice(page, kWaitingName, kWaitingText);
    // This reference keeps the page object alive until the answer comes, even if it was closed
    // meanwhile. A missing parent is then the sign of a closed page.
    RefPtr<WebView> shownPage(page);
    const std::string url = rules->getLeaderboardUrl(credit);
    rules->postScore(credit, [shownPage, url](bool answered) {
        if (shownPage->getParent() == nullptr) return;
        shownPage->removeChildByName(kWaitingName);
        if (answered) {
            shownPage->loadURL(url);
        } else {
            showNotice(shownPage.get(), kUnreachableName, kUnreachableText);
        }
    });
}

void LeaderboardOverlay::showNotice(WebView* page, const char* name, const char* text) {
    // One notice of each name at most, since the name is what the state queries and the removal
    // look for.
    if (page->getChildByName(name) != nullptr) return;
    const Size size = page->getContentSize();
    // Opaque and as large as the page, so nothing of the page shows through while the notice is
    // up.
    LayerColor* notice = LayerColor::create(Color4B(50, 16, 60, 255), size.width, size.height);
    notice->setName(name);
    const float margin = 40.0f;
    if (Label* label =
            Label::createWithTTF(text, kFont, 30.0f, Size(size.width - 2 * margin, size.height - 2 * margin),
                                 TextHAlignment::CENTER, TextVAlignment::CENTER)) {
        label->setTextColor(Color4B(255, 244, 220, 255));
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(margin, margin);
        notice->addChild(label);
    }
    page->addChild(notice, kNoticeZOrder);
}

// No separate flag is kept: the answer is whether the notice is on the page, so it turns false by
// itself once close lets go of the page.
bool LeaderboardOverlay::showsUnreachable() const {
    return view_ && view_->getChildByName(kUnreachableName) != nullptr;
}

bool LeaderboardOverlay::isWaiting() const {
    return view_ && view_->getChildByName(kWaitingName) != nullptr;
}

// The early return keeps a second call from asking for another interstitial or showing the banner
// again.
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

// Unlike close, this just drops the references: it removes no node, leaves the dimming layer's
// visibility alone and calls no ads.
void LeaderboardOverlay::reset() {
    view_ = nullptr;
    dim_ = nullptr;
    shown_ = false;
}
