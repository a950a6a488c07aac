/*
 * Answers the game's bridge messages on the desktop and keeps the ad and toast overlay running.
 * onMessageFromGame() turns each known message into an overlay call, a stored flag or a posted
 * answer. update() runs from the scheduler each frame, moves the overlay to the running scene,
 * advances its clocks and posts what ended. The two meet in the overlay's state and in
 * adsStarted_, which gates videos and their announcements.
 */
#include "DesktopPlatform.h"

#include "DeviceId.h"
#include "NativeBridge/NativeMessages.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"

using engine::Variant;
using engine::VariantMap;

namespace {

// The scheduler keys its per-frame updates by an object; the platform itself is not one.
class Ticker : public engine::Ref {};

// Answers reach the game at the next drain of the main-thread queue, never inside its send.
void post(const std::string& method, const Variant& params) {
    engine::NativeBridge::getInstance().deliverFromAnyThread(method, params);
}

std::string stringParam(const Variant& params, const char* key) {
    return engine::valueForKey(params.asMap(), key).asString();
}

}  // namespace

DesktopPlatform::DesktopPlatform(std::string dataDirectory, const std::string& fontFile)
    : dataDirectory_(std::move(dataDirectory)), overlay_(DesktopOverlay::create(fontFile)) {
    auto* ticker = new Ticker();
    ticker_ = ticker;
    // ticker_ now holds its own reference, so the one from new is given up and the ticker dies
    // with the platform.
    ticker->release();
    engine::Director::getInstance().getScheduler().scheduleUpdate(
        ticker_.get(), [this](float dt) { update(dt); }, false);
}

DesktopPlatform::~DesktopPlatform() {
    // The scheduled callback captures this, so it must be gone before the members are destroyed.
    engine::Director::getInstance().getScheduler().unscheduleUpdate(ticker_.get());
    if (overlay_) overlay_->removeFromParentAndCleanup(true);
}

const std::string& DesktopPlatform::deviceId() {
    // The result is cached even when it was only generated for this run, so repeated requests get
    // the same identifier.
    if (deviceId_.empty()) {
        engine::Result<std::string> kept = DeviceId::loadOrCreate(dataDirectory_);
        if (kept) {
            deviceId_ = kept.value();
        } else {
            // The game still gets an identifier; it just will not survive a restart.
            engine::log("Device identifier: %s; using one for this run only", kept.error().c_str());
            deviceId_ = DeviceId::generate();
        }
    }
    return deviceId_;
}

void DesktopPlatform::announceVideoStatus() {
    post(NativeMessages::VideoAdsStatusUpdate, VariantMap{{NativeParams::AdsAvailable, Variant(true)}});
}

void DesktopPlatform::onMessageFromGame(const std::string& method, const Variant& params) {
    namespace M = NativeMessages;
    if (method == M::GetDeviceUDID) {
        post(M::SetDeviceUDID, VariantMap{{NativeParams::Udid, Variant(deviceId())}});
    } else if (method == M::ShowToast) {
        const std::string message = stringParam(params, NativeParams::Message);
        if (message.empty()) {
            engine::log("showToast without a message; nothing shown");
        } else {
            overlay_->showToast(message);
        }
    } else if (method == M::LoadAdMobBanner) {
        bannerUnit_ = stringParam(params, NativeParams::AdUnitId);
        overlay_->setBannerUnit(bannerUnit_);
    } else if (method == M::ShowBannerAd) {
        overlay_->setBannerShown(true);
    } else if (method == M::HideBannerAd) {
        overlay_->setBannerShown(false);
    } else if (method == M::LoadAdMobInterstitial) {
        interstitialLoaded_ = true;
    } else if (method == M::ShowInterstitial) {
        // The simulated network always has one ready; loading again is its own business.
        overlay_->showInterstitial();
    } else if (method == M::StartAdsSdk) {
        adsStarted_ = true;
        announceVideoStatus();
    } else if (method == M::ShowVideoAds) {
        if (!adsStarted_) {
            engine::log("showVideoAds before startAdsSdk: no video to show");
        } else if (!overlay_->startVideo()) {
            // The running video keeps its countdown, and its end posts a single reward.
            engine::log("showVideoAds while a video plays: ignored");
        }
    } else if (unknownMethods_.insert(method).second) {
        // The insertion succeeds only the first time a name is seen, so a message sent every frame
        // is logged once.
        engine::log("Desktop platform: message %s is not handled", method.c_str());
    }
}

void DesktopPlatform::update(float dt) {
    engine::Scene* running = engine::Director::getInstance().getRunningScene();
    // True on the first running scene and after each scene change. overlay_ holds a reference, so
    // the overlay survives between leaving one parent and joining the next.
    if (running && overlay_->getParent() != running) {
        overlay_->removeFromParentAndCleanup(false);
        running->addChild(overlay_.get(), kOverlayZOrder);
        if (adsStarted_) announceVideoStatus();
    }
    // Runs even when no scene is running, so the clocks do not stop between scenes.
    const DesktopOverlay::Finished finished = overlay_->advance(dt);
    // Free spins and bonus games wait for this, so nothing starts under the ad.
    if (finished.interstitial) post(NativeMessages::InterstitialClosed, Variant());
    if (finished.video) {
        post(NativeMessages::GiveRewardForVideoAds, Variant());
        // The reward is posted first, then the news that another video is ready.
        announceVideoStatus();
    }
}
