/*
 * Plays the native side for the browser build: messages from the game become WebPage calls, and
 * answers go back through NativeBridge. Requests arrive in onMessageFromGame, while closed
 * interstitials and finished videos are collected by update, which the Director's scheduler runs
 * each frame. Both share adsStarted_: until StartAdsSdk has arrived, no video is started and a
 * change of scene announces none.
 */
#include "WebPlatform.h"

#include "NativeBridge/NativeMessages.h"
#include "WebPage.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"

using engine::Variant;
using engine::VariantMap;

namespace {

// The scheduler keys its per-frame updates by an object; the platform itself is not one.
class Ticker : public engine::Ref {};

void post(const std::string& method, const Variant& params) {
    engine::NativeBridge::getInstance().deliverFromAnyThread(method, params);
}

std::string stringParam(const Variant& params, const char* key) {
    return engine::valueForKey(params.asMap(), key).asString();
}

}  // namespace

WebPlatform::WebPlatform() {
    auto* ticker = new Ticker();
    ticker_ = ticker;
    // Gives back the reference that came with new, after ticker_ has taken its own; in the reverse
    // order the object would be deleted before it was stored.
    ticker->release();
    engine::Director::getInstance().getScheduler().scheduleUpdate(
        ticker_.get(), [this](float) { update(); }, false);
}

WebPlatform::~WebPlatform() {
    // The scheduled callback captures this, so it has to be removed before the platform is gone.
    engine::Director::getInstance().getScheduler().unscheduleUpdate(ticker_.get());
}

void WebPlatform::announceVideoStatus() {
    post(NativeMessages::VideoAdsStatusUpdate, VariantMap{{NativeParams::AdsAvailable, Variant(true)}});
}

void WebPlatform::onMessageFromGame(const std::string& method, const Variant& params) {
    namespace M = NativeMessages;
    if (method == M::GetDeviceUDID) {
        post(M::SetDeviceUDID, VariantMap{{NativeParams::Udid, Variant(WebPage::deviceId())}});
    } else if (method == M::ShowToast) {
        const std::string message = stringParam(params, NativeParams::Message);
        if (message.empty()) {
            engine::log("showToast without a message; nothing shown");
        } else {
            WebPage::toast(message);
        }
    } else if (method == M::LoadAdMobBanner) {
        WebPage::setBannerUnit(stringParam(params, NativeParams::AdUnitId));
    } else if (method == M::ShowBannerAd) {
        WebPage::setBannerShown(true);
    } else if (method == M::HideBannerAd) {
        WebPage::setBannerShown(false);
    } else if (method == M::LoadAdMobInterstitial) {
        // The simulated network always has one ready.
    } else if (method == M::ShowInterstitial) {
        WebPage::showInterstitial();
    } else if (method == M::StartAdsSdk) {
        adsStarted_ = true;
        announceVideoStatus();
    } else if (method == M::ShowVideoAds) {
        if (!adsStarted_) {
            // Reached only once ads have started, so a request that comes too early never calls
            // startVideo.
            engine::log("showVideoAds before startAdsSdk: no video to show");
        } else if (!WebPage::startVideo()) {
            engine::log("showVideoAds while a video plays: ignored");
        }
    } else if (unknownMethods_.insert(method).second) {
        // The insert succeeds only for a name not seen before, so an unhandled message is logged
        // once however often it is sent.
        engine::log("Web platform: message %s is not handled", method.c_str());
    }
}

void WebPlatform::update() {
    engine::Scene* running = engine::Director::getInstance().getRunningScene();
    // Held until the next one runs, so a new scene is never mistaken for the old one.
    if (running && running != lastScene_.get()) {
        lastScene_ = running;
        // Tells each newly running scene that videos are available, since it may have missed the
        // earlier announcement.
        if (adsStarted_) announceVideoStatus();
    }
    // Free spins and bonus games wait for this, so nothing starts under the ad.
    for (int n = WebPage::takeClosedInterstitials(); n > 0; --n)
        post(NativeMessages::InterstitialClosed, Variant());
    // The count covers videos finished since the last frame, and each one earns its own reward: a
    // count of 2 posts two rewards, each followed by a fresh status.
    for (int n = WebPage::takeFinishedVideos(); n > 0; --n) {
        post(NativeMessages::GiveRewardForVideoAds, Variant());
        announceVideoStatus();
    }
}
