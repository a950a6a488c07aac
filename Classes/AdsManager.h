#pragma once

#include "engine/core/Ref.h"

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

    /// A rewarded video is ready; written by the screens' "videoAdsStatusUpdate" handlers.
    bool videoAdsAvailable = false;

    AdsManager() = default;
    ~AdsManager() override = default;

private:
    static AdsManager* single;
    static bool instanceFlag;
};
