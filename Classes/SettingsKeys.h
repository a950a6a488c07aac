#pragma once

#include <cstdint>
#include <string>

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

// Credit meters, moved in the same transaction as the balance (doubles of whole numbers).
inline constexpr char MeterOpening[] = "credit_meter_opening";
inline constexpr char MeterBets[] = "credit_meter_bets";
inline constexpr char MeterPays[] = "credit_meter_pays";
inline constexpr char MeterGiftBox[] = "credit_meter_gift_box";
inline constexpr char MeterBonusPrizes[] = "credit_meter_bonus_prizes";
inline constexpr char MeterLevelCredits[] = "credit_meter_level_credits";
inline constexpr char SpinsStarted[] = "spin_journal_started";
inline constexpr char SpinsSettled[] = "spin_journal_settled";
inline constexpr char LastSpinId[] = "spin_journal_last_id";
// The spin whose bet is taken and whose pay is not yet credited: an XML property list.
inline constexpr char SpinInFlight[] = "spin_journal_in_flight";
// What the spin in flight took from the balance, kept apart so a damaged record's bet can be returned.
inline constexpr char SpinInFlightStake[] = "spin_journal_in_flight_stake";
// Free spins still to play and the machine that awarded them, so a game that ends before they have
// played resumes them on that machine: an XML property list.
inline constexpr char FreeSpinsPending[] = "spin_journal_free_spins";
// The last settled spins, oldest first: an XML property list holding an array. Written by earlier
// versions only; the recall now keeps one record a key (below) and takes these over at the next settle.
inline constexpr char SpinRecall[] = "spin_journal_recall";
// One settled spin of the recall, an XML property list, under the key of its id modulo the recall's
// size, so a settle writes one record instead of all of them.
inline constexpr char SpinRecallSlotPrefix[] = "spin_journal_recall_";
inline constexpr int SpinRecallSlots = 10;
inline std::string spinRecallSlot(int64_t id) {
    const int64_t slot = id % SpinRecallSlots;
    return SpinRecallSlotPrefix + std::to_string(slot < 0 ? slot + SpinRecallSlots : slot);
}
}  // namespace SettingsKeys
