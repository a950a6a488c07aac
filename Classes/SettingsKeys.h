#pragma once

// Every key the game keeps in the settings store. Players' stores already hold these names,
// so they never change.
namespace SettingsKeys {
inline constexpr char CreditString[] = "my_credit_current_str";
inline constexpr char CreditOld[] = "my_credit_current";
inline constexpr char DeviceUdid[] = "device_udid";
inline constexpr char TotalSpins[] = "total_spins";
inline constexpr char GiftBoxLastShownTime[] = "GiftBoxLastShownTime";
inline constexpr char DoubleWinStartTime[] = "doubleWinStartTime";
inline constexpr char DoubleWinTime[] = "doubleWinTime";
inline constexpr char DoublePopupLastShownTime[] = "DoublePopupLastShownTime";
inline constexpr char Sounds[] = "sounds_key";
}  // namespace SettingsKeys
