/*
 * Turns the game's ad requests into messages sent over the native bridge. Nothing is read back
 * from a send, so the state of an interstitial is tracked here: it starts with the request and
 * ends with interstitialClosed() or a time limit, and isInterstitialShown() combines the two.
 */
#include "AdsManager.h"

#include "BuildSettings.h"
#include "GameUtils.h"
#include "NativeBridge/NativeMessages.h"
#include "engine/base/NativeBridge.h"

AdsManager* AdsManager::single = nullptr;
bool AdsManager::instanceFlag = false;

AdsManager* AdsManager::sharedManager() {
    if (!instanceFlag) {
        single = new AdsManager();
        single->init();
        instanceFlag = true;
    }
    return single;
}

bool AdsManager::init() {
    videoAdsAvailable = false;
    return true;
}

void AdsManager::loginAdmob() {
    // The one request here that carries data: the banner's ad unit, read from BuildSettings at
    // each call.
    engine::VariantMap params;
    params[NativeParams::AdUnitId] = BuildSettings::bannerAdUnitId();
    engine::NativeBridge::getInstance().send(NativeMessages::LoadAdMobBanner,
                                             engine::Variant(std::move(params)));
}

void AdsManager::showAdmobBanner() {
    engine::NativeBridge::getInstance().send(NativeMessages::ShowBannerAd);
}

void AdsManager::hideAdmobBanner() {
    engine::NativeBridge::getInstance().send(NativeMessages::HideBannerAd);
}

void AdsManager::loadAdmobInterstitial() {
    engine::NativeBridge::getInstance().send(NativeMessages::LoadAdMobInterstitial);
}

void AdsManager::showAdmobInterstitial() {
    // Marked and timed before the message goes out, so a close reported during the send is not
    // overwritten.
    interstitialShown_ = true;
    interstitialShownAtMs_ = GameUtils::getCurrentTimeIn();
    engine::NativeBridge::getInstance().send(NativeMessages::ShowInterstitial);
}

bool AdsManager::isInterstitialShown() const {
    if (!interstitialShown_) return false;
    // Asked for at 10000 ms, it counts as shown up to 17999 and as closed from 18000. The flag
    // stays set after that; only the time check gives false.
    const uint64_t now = GameUtils::getCurrentTimeIn();
    // A clock set back (a new session's) cannot keep it up either.
    return now >= interstitialShownAtMs_ &&
           now < interstitialShownAtMs_ + kLongestInterstitialSeconds * 1000ull;
}

void AdsManager::interstitialClosed() {
    interstitialShown_ = false;
}

void AdsManager::showAdsClosingBonusGame(const engine::Node* game) {
    // A null game does not count as leaving, so both requests still go out.
    if (GameUtils::isLeavingWithScene(game)) return;
    showAdmobInterstitial();
    showAdmobBanner();
}

void AdsManager::startAdSDKs() {
    engine::NativeBridge::getInstance().send(NativeMessages::StartAdsSdk);
}

void AdsManager::showVideoAds() {
    engine::NativeBridge::getInstance().send(NativeMessages::ShowVideoAds);
}
