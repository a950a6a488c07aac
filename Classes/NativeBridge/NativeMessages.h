#pragma once

// The names carried over the native bridge. The platform side matches them character for
// character, so they live in one place.

/// Messages the game sends to the platform side.
namespace NativeMessages {
inline constexpr char LoadAdMobBanner[] = "loadAdMobBanner";
inline constexpr char ShowBannerAd[] = "showBannerAd";
inline constexpr char HideBannerAd[] = "hideBannerAd";
inline constexpr char LoadAdMobInterstitial[] = "loadAdMobInterstitial";
inline constexpr char ShowInterstitial[] = "showIntertitial";
inline constexpr char StartAdsSdk[] = "startAdsSdk";
inline constexpr char ShowVideoAds[] = "showVideoAds";
inline constexpr char ShowToast[] = "showToast";
inline constexpr char GetDeviceUDID[] = "getDeviceUDID";

// Messages the platform side sends to the game.
inline constexpr char VideoAdsStatusUpdate[] = "videoAdsStatusUpdate";
inline constexpr char GiveRewardForVideoAds[] = "giveRewardForVideoAds";
inline constexpr char SetDeviceUDID[] = "setDeviceUDID";
inline constexpr char InterstitialClosed[] = "interstitialClosed";
}  // namespace NativeMessages

/// Parameter keys of those messages.
namespace NativeParams {
inline constexpr char AdUnitId[] = "adUnitID";
inline constexpr char Message[] = "message";
inline constexpr char AdsAvailable[] = "ads_availables";
inline constexpr char Udid[] = "udid";
}  // namespace NativeParams

/// Handler groups of the screens that listen to the platform side.
namespace NativeGroups {
inline constexpr char MainLobby[] = "MainLobbyUI";
inline constexpr char CustomSlots[] = "CustomSlotsUI";
}  // namespace NativeGroups
