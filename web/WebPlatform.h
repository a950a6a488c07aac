#pragma once

#include <set>
#include <string>

#include "engine/base/NativeBridge.h"
#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

/// The browser's side of the native bridge, standing in for the phone's: "getDeviceUDID" is
/// answered with an identifier kept in the browser's local storage, "showToast" shows a toast on
/// the page, and the ad network is simulated on the page (banner, interstitial, rewarded video),
/// every ad labelled "Simulated ad". Answers are posted to the main-thread queue, never delivered
/// inside the game's send.
///
/// Create it once the director is set up: it follows the director's frames to hear of videos
/// played out, and announces the video status again on each new running scene after "startAdsSdk".
class WebPlatform : public engine::NativePlatform {
public:
    WebPlatform();
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    void onMessageFromGame(const std::string& method, const engine::Variant& params) override;

private:
    void update();
    void announceVideoStatus();

    engine::RefPtr<engine::Ref> ticker_;
    engine::RefPtr<engine::Scene> lastScene_;
    bool adsStarted_ = false;
    std::set<std::string> unknownMethods_;
};
