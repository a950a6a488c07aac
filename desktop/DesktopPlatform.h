#pragma once

#include <memory>
#include <set>
#include <string>

#include "DesktopOverlay.h"
#include "engine/base/NativeBridge.h"
#include "engine/base/Ref.h"

/// The desktop's side of the native bridge, standing in for the phone's: it answers "getDeviceUDID"
/// with an identifier kept in the data folder, shows "showToast" messages as toasts, and simulates
/// the ad network (banner, interstitial, rewarded video) with overlay nodes over the running scene.
/// Answers are posted to the main-thread queue, never delivered inside the game's send.
///
/// Create it once the director is set up: it follows the director's frames to time the overlays
/// and to move them onto each new running scene. Whenever a new scene starts running after
/// "startAdsSdk", the video status is announced again, as an ad network does when a video is ready,
/// so a screen that registers its handlers after the first announcement still hears it.
class DesktopPlatform : public engine::NativePlatform {
public:
    /// Z-order of the overlay in the running scene: above the game's popups at 100000.
    static constexpr int kOverlayZOrder = 1'000'000;

    /// A platform keeping its device identifier in the folder; texts in the font (search paths).
    explicit DesktopPlatform(std::string dataDirectory, const std::string& fontFile = "AgencyFB-Bold.ttf");
    ~DesktopPlatform() override;
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    void onMessageFromGame(const std::string& method, const engine::Variant& params) override;

    /// The device identifier (read or made on first use).
    const std::string& deviceId();
    /// The overlay node with the simulated ads and the toasts.
    DesktopOverlay& overlay() { return *overlay_; }
    /// The ad unit "loadAdMobBanner" named (empty before).
    const std::string& bannerUnit() const { return bannerUnit_; }
    /// Whether "loadAdMobInterstitial" has been received.
    bool isInterstitialLoaded() const { return interstitialLoaded_; }
    /// Whether "startAdsSdk" has been received.
    bool areAdsStarted() const { return adsStarted_; }

private:
    void update(float dt);
    void announceVideoStatus();

    std::string dataDirectory_;
    std::string deviceId_;
    engine::RefPtr<DesktopOverlay> overlay_;
    engine::RefPtr<engine::Ref> ticker_;
    std::string bannerUnit_;
    bool interstitialLoaded_ = false;
    bool adsStarted_ = false;
    std::set<std::string> unknownMethods_;
};
