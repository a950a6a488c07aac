#pragma once

#include <deque>
#include <functional>
#include <string>

#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"

/// A node that claims the touches a predicate accepts and keeps them from everything below it.
/// It registers its listener each time it enters a scene, so it keeps working when moved to another.
class TouchShield : public engine::Node {
public:
    using Claims = std::function<bool(const engine::Vec2& worldPoint)>;
    static TouchShield* create(Claims claims, std::function<void()> onTap);
    using engine::Node::init;
    bool init(Claims claims, std::function<void()> onTap);
    const char* kindName() const override { return "TouchShield"; }
    void onEnter() override;

private:
    Claims claims_;
    std::function<void()> onTap_;
};

/// What the desktop shows instead of the phone's ads and toasts, drawn over the running scene:
/// a banner strip at the bottom, a full-screen interstitial that closes on a click or after five
/// seconds, a rewarded video that counts down five seconds, and toasts shown one after another
/// for two seconds each. Every ad is labelled "Simulated ad". Timing follows advance(), not
/// actions, so moving the overlay to a new scene loses nothing.
class DesktopOverlay : public engine::Node {
public:
    static constexpr float kToastSeconds = 2.0f;
    static constexpr float kInterstitialSeconds = 5.0f;
    static constexpr float kVideoSeconds = 5.0f;
    /// Height of the banner strip in design points; it takes the touches that land on it.
    static constexpr float kBannerHeight = 60.0f;

    /// An overlay whose texts use the font; each part is laid out over the design size and looks the
    /// font up along the search paths when it first shows. Without the font the ads still show,
    /// without their texts.
    static DesktopOverlay* create(const std::string& fontFile);
    using engine::Node::init;
    bool init(const std::string& fontFile);
    const char* kindName() const override { return "DesktopOverlay"; }

    /// What advance() saw end.
    struct Finished {
        bool video = false;
        bool interstitial = false;
        bool toast = false;
    };
    /// Moves the timers on by dt seconds.
    Finished advance(float dt);

    /// Queues a toast; it shows once those before it are done.
    void showToast(const std::string& message);
    /// The toast showing now (empty when none) and how many wait.
    const std::string& currentToast() const { return toastText_; }
    std::size_t queuedToasts() const { return toasts_.size(); }

    void setBannerShown(bool shown);
    bool isBannerShown() const { return banner_ && banner_->isVisible(); }
    /// The ad unit the banner was loaded with, shown on the strip.
    void setBannerUnit(const std::string& unit);

    /// Shows the interstitial (again from five seconds when already shown).
    void showInterstitial();
    bool isInterstitialShown() const { return interstitial_ && interstitial_->isVisible(); }
    /// Closes the interstitial as a click does.
    void closeInterstitial();
    /// Starts the video countdown; false when one already plays.
    bool startVideo();
    bool isVideoPlaying() const { return video_ && video_->isVisible(); }
    /// Seconds left of the video or the interstitial (0 when not shown).
    double videoSecondsLeft() const { return isVideoPlaying() ? kVideoSeconds - videoElapsed_ : 0.0; }
    double interstitialSecondsLeft() const {
        return isInterstitialShown() ? kInterstitialSeconds - interstitialElapsed_ : 0.0;
    }

private:
    engine::Label* label(const std::string& text, float size, const engine::Color3B& color,
                         engine::Node* parent, const engine::Vec2& position);
    /// The design size, which the overlay takes as its own.
    engine::Size screenSize();
    void makeBanner();
    void makeInterstitial();
    void makeVideo();
    void makeToast();
    void layoutBannerUnit();
    void layoutToast();
    void setToastOpacity(float alpha);

    std::string fontFile_;
    bool interstitialClicked_ = false;
    engine::Node* banner_ = nullptr;
    engine::Label* bannerUnit_ = nullptr;
    std::string bannerUnitText_ = "banner";
    float bannerRoom_ = 0.0f;
    engine::Node* interstitial_ = nullptr;
    engine::Label* interstitialCountdown_ = nullptr;
    double interstitialElapsed_ = 0.0;
    engine::Node* video_ = nullptr;
    engine::Label* videoNumber_ = nullptr;
    engine::Label* videoCountdown_ = nullptr;
    double videoElapsed_ = 0.0;
    engine::Node* toast_ = nullptr;
    engine::LayerColor* toastBack_ = nullptr;
    engine::Label* toastLabel_ = nullptr;
    std::deque<std::string> toasts_;
    std::string toastText_;
    double toastElapsed_ = 0.0;
};
