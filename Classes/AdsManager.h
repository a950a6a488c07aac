#pragma once

#include <cstdint>

#include "engine/base/Ref.h"

namespace engine {
class Node;
}

/// The one point through which the game asks the platform side for ads; each request is one
/// bridge message. Keeps whether a rewarded video can be shown now.
class AdsManager : public engine::Ref {
public:
    /// The singleton, created (and set up) on the first call; it lives until the process ends.
    static AdsManager* sharedManager();

    virtual bool init();

    void loginAdmob();
    void showAdmobBanner();
    void hideAdmobBanner();
    void loadAdmobInterstitial();
    void showAdmobInterstitial();
    void startAdSDKs();
    void showVideoAds();
    /// The interstitial, then the banner, as a bonus game closes back onto its machine; nothing when
    /// the game goes with a machine being left, as that machine has no return to show them on.
    void showAdsClosingBonusGame(const engine::Node* game);

    /// Whether an interstitial asked for has not yet been reported closed; one never reported
    /// counts as closed after kLongestInterstitialSeconds, so play cannot stop for good.
    bool isInterstitialShown() const;
    /// The platform side reports the interstitial closed.
    void interstitialClosed();
    static constexpr int kLongestInterstitialSeconds = 8;

    /// A rewarded video is ready; written by the screens' "videoAdsStatusUpdate" handlers.
    bool videoAdsAvailable = false;

    AdsManager() = default;
    ~AdsManager() override = default;

private:
    bool interstitialShown_ = false;
    uint64_t interstitialShownAtMs_ = 0;
    static AdsManager* single;
    static bool instanceFlag;
};
