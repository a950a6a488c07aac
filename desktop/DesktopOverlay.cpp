/*
 * Draws the simulated ads and the toasts and runs their clocks. A part is built when it is first
 * needed and afterwards only hidden and shown again, so its maker returns at once on later calls.
 * The show and start calls set up what is visible, while advance() moves the clocks, hides what
 * has run out and returns what ended. Visibility is the state of the three ads; for toasts it is a
 * non-empty toastText_. The ads are built on TouchShield, which swallows the touches they cover.
 */
#include "DesktopOverlay.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListenerTouchOneByOne.h"

using engine::Color3B;
using engine::Color4B;
using engine::LayerColor;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr Color3B kGold(250, 200, 60);
constexpr Color3B kPale(215, 215, 225);
constexpr float kToastFadeIn = 0.2f;
constexpr float kToastFadeOut = 0.4f;
constexpr float kToastWidest = 400.0f;
constexpr float kToastY = 150.0f;

// Timers sum frame deltas in double precision and end within this of their length, as the
// scheduler's timers do.
constexpr double kEpsilon = 1e-5;

// Rounds up, so a countdown reads 5 from the start and turns to 4 once 4.0 seconds are left.
// Taking off kEpsilon keeps a summing error such as 4.000001 from still reading 5, and negative
// input gives 0.
int wholeSeconds(double seconds) {
    return static_cast<int>(std::ceil(std::max(0.0, seconds) - kEpsilon));
}

std::string secondsText(const char* before, double seconds) {
    return before + std::to_string(wholeSeconds(seconds)) + " s";
}

}  // namespace

// --- TouchShield --------------------------------------------------------------------------------

TouchShield* TouchShield::create(Claims claims, std::function<void()> onTap) {
    return engine::createAutoreleased<TouchShield>(std::move(claims), std::move(onTap));
}

bool TouchShield::init(Claims claims, std::function<void()> onTap) {
    if (!Node::init()) return false;
    claims_ = std::move(claims);
    onTap_ = std::move(onTap);
    return true;
}

void TouchShield::onEnter() {
    Node::onEnter();
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        // Parts are hidden rather than removed, so the listener outlives their showing. A hidden
        // shield, or one under a hidden ancestor, must refuse the touch here or it would go on
        // blocking the game.
        for (const Node* n = this; n; n = n->getParent()) {
            if (!n->isVisible()) return false;
        }
        return claims_ && claims_(touch->getLocation());
    };
    listener->onTouchEnded = [this](engine::Touch*, engine::Event*) {
        // Runs when a claimed touch is released, wherever that happens. A null onTap still leaves
        // the touch swallowed.
        if (onTap_) onTap_();
    };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(listener, this);
}

// --- DesktopOverlay ------------------------------------------------------------------------------

DesktopOverlay* DesktopOverlay::create(const std::string& fontFile) {
    return engine::createAutoreleased<DesktopOverlay>(fontFile);
}

engine::Label* DesktopOverlay::label(const std::string& text, float size, const Color3B& color, Node* parent,
                                     const Vec2& position) {
    engine::Label* made = engine::Label::createWithTTF(text, fontFile_, size);
    // Callers must expect null here and test the result before they use it, since an ad shows even
    // when its texts cannot be made.
    if (!made) return nullptr;
    made->setColor(color);
    made->setPosition(position);
    parent->addChild(made);
    return made;
}

bool DesktopOverlay::init(const std::string& fontFile) {
    if (!Node::init()) return false;
    fontFile_ = fontFile;
    return true;
}

// Each part is made when it first shows: the runner makes the platform, and so this overlay,
// before the game has set the design size and the search paths that lead to the font.

Size DesktopOverlay::screenSize() {
    const Size win = engine::Director::getInstance().getWinSize();
    const Size screen(win.width > 0 ? win.width : 480.0f, win.height > 0 ? win.height : 854.0f);
    // layoutToast() centres on this content size, so it has to be set before a toast is laid out.
    setContentSize(screen);
    return screen;
}

void DesktopOverlay::makeBanner() {
    if (banner_) return;
    const float w = screenSize().width;
    // A strip along the bottom that takes the touches landing on it, as a phone's does.
    banner_ = TouchShield::create([](const Vec2& p) { return p.y >= 0 && p.y <= kBannerHeight; }, nullptr);
    banner_->setContentSize(Size(w, kBannerHeight));
    banner_->addChild(LayerColor::create(Color4B(28, 28, 38, 240), w, kBannerHeight));
    auto* edge = LayerColor::create(Color4B(kGold, 255), w, 2);
    edge->setPosition(0, kBannerHeight - 2);
    banner_->addChild(edge);
    // Room for the unit text: the strip less 12 at each edge and 12 between the two texts. On a
    // 480 wide strip that is 444, and a title 100 wide leaves 344. The title must be measured
    // before layoutBannerUnit() runs.
    bannerRoom_ = w - 36;
    if (engine::Label* title = label("Simulated ad", 22, kGold, banner_, Vec2(12, kBannerHeight / 2))) {
        title->setAnchorPoint(Vec2(0, 0.5f));
        bannerRoom_ -= title->getContentSize().width;
    }
    bannerUnit_ = label("banner", 12, kPale, banner_, Vec2(w - 12, kBannerHeight / 2));
    if (bannerUnit_) bannerUnit_->setAnchorPoint(Vec2(1, 0.5f));
    // Applies a unit name that arrived before the strip existed; setBannerUnit() had only stored
    // it.
    layoutBannerUnit();
    banner_->setVisible(false);
    addChild(banner_, 0);
}

void DesktopOverlay::makeInterstitial() {
    if (interstitial_) return;
    const Size screen = screenSize();
    const float w = screen.width, h = screen.height;
    // Everything is covered and every touch taken; a click closes it.
    interstitial_ =
        TouchShield::create([](const Vec2&) { return true; }, [this]() { interstitialClicked_ = true; });
    interstitial_->setContentSize(screen);
    interstitial_->addChild(LayerColor::create(Color4B(10, 12, 22, 235), w, h));
    auto* panel = LayerColor::create(Color4B(38, 44, 70, 255), 400, 320);
    panel->setPosition((w - 400) / 2, (h - 320) / 2);
    interstitial_->addChild(panel);
    label("Simulated ad", 40, kGold, interstitial_, Vec2(w / 2, h / 2 + 100));
    label("Full-screen interstitial", 24, Color3B::WHITE, interstitial_, Vec2(w / 2, h / 2 + 30));
    label("Click anywhere to close", 20, kPale, interstitial_, Vec2(w / 2, h / 2 - 30));
    interstitialCountdown_ = label(secondsText("Closes by itself in ", kInterstitialSeconds), 16, kPale,
                                   interstitial_, Vec2(w / 2, h / 2 - 100));
    interstitial_->setVisible(false);
    // The Z-orders 0, 10, 20 and 30 stack banner, interstitial, video and toast, so a video
    // started over an interstitial covers it.
    addChild(interstitial_, 10);
}

void DesktopOverlay::makeVideo() {
    if (video_) return;
    const Size screen = screenSize();
    const float w = screen.width, h = screen.height;
    // A countdown that cannot be skipped.
    video_ = TouchShield::create([](const Vec2&) { return true; }, nullptr);
    video_->setContentSize(screen);
    video_->addChild(LayerColor::create(Color4B(4, 6, 12, 245), w, h));
    label("Simulated ad", 40, kGold, video_, Vec2(w / 2, h / 2 + 170));
    label("Rewarded video", 26, Color3B::WHITE, video_, Vec2(w / 2, h / 2 + 110));
    videoNumber_ = label("5", 120, Color3B::WHITE, video_, Vec2(w / 2, h / 2));
    videoCountdown_ =
        label(secondsText("Reward in ", kVideoSeconds), 20, kPale, video_, Vec2(w / 2, h / 2 - 110));
    video_->setVisible(false);
    addChild(video_, 20);
}

void DesktopOverlay::makeToast() {
    if (toast_) return;
    // Called for its side effect: a toast may be the first part made, and the overlay would
    // otherwise have no width to centre it on.
    screenSize();
    // Toasts sit above everything, as the phone's do.
    toast_ = Node::create();
    // The 10 by 10 size is a placeholder; layoutToast() fits the box to each text.
    toastBack_ = LayerColor::create(Color4B(40, 40, 44, 230), 10, 10);
    toast_->addChild(toastBack_);
    toastLabel_ = engine::Label::createWithTTF("", fontFile_, 20);
    if (toastLabel_) {
        toastLabel_->setColor(Color3B::WHITE);
        toastLabel_->setHorizontalAlignment(engine::TextHAlignment::CENTER);
        toast_->addChild(toastLabel_);
    }
    toast_->setVisible(false);
    addChild(toast_, 30);
}

void DesktopOverlay::setBannerShown(bool shown) {
    // Hiding a banner that was never shown builds nothing.
    if (shown) makeBanner();
    if (banner_) banner_->setVisible(shown);
}

void DesktopOverlay::setBannerUnit(const std::string& unit) {
    bannerUnitText_ = unit.empty() ? "banner" : "banner " + unit;
    layoutBannerUnit();
}

void DesktopOverlay::layoutBannerUnit() {
    if (!bannerUnit_) return;
    bannerUnit_->setString(bannerUnitText_);
    // A long unit id shrinks to fit beside the title.
    const float width = bannerUnit_->getContentSize().width;
    // A text 430 wide in a room of 344 gets scale 0.8, and one that fits goes back to 1. The check
    // for a width above 0 keeps an empty text out of the division.
    bannerUnit_->setScale(width > bannerRoom_ && width > 0 ? bannerRoom_ / width : 1.0f);
}

void DesktopOverlay::showInterstitial() {
    makeInterstitial();
    interstitial_->setVisible(true);
    interstitialElapsed_ = 0.0;
    // Drops a close request made while nothing was showing, which would otherwise end this showing
    // at the next advance().
    interstitialClicked_ = false;
    if (interstitialCountdown_)
        interstitialCountdown_->setString(secondsText("Closes by itself in ", kInterstitialSeconds));
}

void DesktopOverlay::closeInterstitial() {
    // Only leaves a request, exactly as the click handler does; advance() does the hiding.
    interstitialClicked_ = true;
}

bool DesktopOverlay::startVideo() {
    // A second start is refused before anything is reset, so the countdown already running is not
    // lengthened.
    if (isVideoPlaying()) return false;
    makeVideo();
    video_->setVisible(true);
    videoElapsed_ = 0.0;
    if (videoNumber_) videoNumber_->setString(std::to_string(wholeSeconds(kVideoSeconds)));
    if (videoCountdown_) videoCountdown_->setString(secondsText("Reward in ", kVideoSeconds));
    return true;
}

void DesktopOverlay::showToast(const std::string& message) {
    // An empty toastText_ means that no toast is showing, so an empty message could not be told
    // from an idle overlay.
    if (message.empty()) return;
    toasts_.push_back(message);
    if (toastText_.empty()) advance(0.0f);
}

void DesktopOverlay::layoutToast() {
    if (!toastLabel_) return;
    // Lifts the wrap width a previous long toast may have left, so the natural width is measured
    // first. Only a text wider than 400 is then wrapped, which makes it taller.
    toastLabel_->setDimensions(0, 0);
    toastLabel_->setString(toastText_);
    if (toastLabel_->getContentSize().width > kToastWidest) toastLabel_->setDimensions(kToastWidest, 0);
    const Size text = toastLabel_->getContentSize();
    // A text of 300 by 24 gives a box of 332 by 44. With the centre at x 240 and y 150, the box's
    // lower left corner lands at 74, 128.
    const Size box(text.width + 32, text.height + 20);
    const float centreX = getContentSize().width / 2;
    toastBack_->setContentSize(box);
    toastBack_->setPosition(centreX - box.width / 2, kToastY - box.height / 2);
    toastLabel_->setPosition(centreX, kToastY);
}

void DesktopOverlay::setToastOpacity(float alpha) {
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    // 230 is the alpha the box was created with, so a full fade-in restores its slight
    // transparency instead of making it opaque.
    toastBack_->setOpacity(static_cast<uint8_t>(std::lround(230 * a)));
    if (toastLabel_) toastLabel_->setOpacity(static_cast<uint8_t>(std::lround(255 * a)));
}

DesktopOverlay::Finished DesktopOverlay::advance(float dt) {
    Finished finished;
    if (isInterstitialShown()) {
        interstitialElapsed_ += dt;
        // A click ends the interstitial whatever time is left.
        if (interstitialClicked_ || interstitialElapsed_ >= kInterstitialSeconds - kEpsilon) {
            interstitial_->setVisible(false);
            interstitialClicked_ = false;
            finished.interstitial = true;
        } else if (interstitialCountdown_) {
            interstitialCountdown_->setString(secondsText("Closes by itself in ", interstitialSecondsLeft()));
        }
    }
    if (isVideoPlaying()) {
        videoElapsed_ += dt;
        if (videoElapsed_ >= kVideoSeconds - kEpsilon) {
            video_->setVisible(false);
            finished.video = true;
        } else {
            if (videoNumber_) videoNumber_->setString(std::to_string(wholeSeconds(videoSecondsLeft())));
            if (videoCountdown_) videoCountdown_->setString(secondsText("Reward in ", videoSecondsLeft()));
        }
    }
    if (!toastText_.empty()) {
        toastElapsed_ += dt;
        // Expiry comes before the queue is looked at, so the next toast can take over in the same
        // call. Time beyond the two seconds is not carried over: a step of 2.5 ends one toast and
        // starts the next at 0.
        if (toastElapsed_ >= kToastSeconds - kEpsilon) {
            toastText_.clear();
            toast_->setVisible(false);
            finished.toast = true;
        }
    }
    if (toastText_.empty() && !toasts_.empty()) {
        toastText_ = toasts_.front();
        toasts_.pop_front();
        toastElapsed_ = 0.0;
        // The toast nodes must exist before layoutToast() and setToastOpacity() touch them, and
        // this is the one place that makes them.
        makeToast();
        layoutToast();
        toast_->setVisible(true);
    }
    if (!toastText_.empty()) {
        const double fadeIn = toastElapsed_ / kToastFadeIn;
        const double fadeOut = (kToastSeconds - toastElapsed_) / kToastFadeOut;
        // The smallest of the three wins. At 0.1 s the fade-in gives 0.5, in the middle the cap of
        // 1 holds, and at 1.8 s the fade-out gives 0.2 / 0.4 = 0.5. A new toast starts at 0, fully
        // transparent.
        setToastOpacity(static_cast<float>(std::min({1.0, fadeIn, fadeOut})));
    }
    return finished;
}
