#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Result.h"

/// How a spin's pay reached the player.
enum class SettleReason {
    SpinEnd,     ///< the reels stopped and the screen paid the line it showed
    LeftScreen,  ///< the player left the slot screen while the spin was in flight
    NextStart,   ///< the program ended with the spin in flight; the next start paid it
    Void,        ///< the record in flight was damaged: nothing paid, nothing counted, the bet returned
};

/// One spin as the journal keeps it: written when the bet is taken, completed when it is settled.
struct SpinRecord {
    int64_t id = 0;
    /// Wall-clock seconds when the bet was taken.
    double time = 0;
    /// Machine prefix ("Delux", "SuperSpin", ...).
    std::string machine;
    /// The bet set on the screen; a free spin takes nothing from the balance.
    int bet = 0;
    bool freeSpin = false;
    /// The line the outcome selection drew.
    std::string drawnResult;
    /// The line the screen shows when the spin ends (after its nudges).
    std::string shownResult;
    /// Pay of the shown line (recorded at the bet; the settled pay once settled).
    int pay = 0;
    /// Balance before the bet was taken.
    double balanceBefore = 0;
    /// Balance after the pay and any level credit (settled spins only).
    double balanceAfter = 0;
    /// Credits of a level reached by this spin's count (settled spins only).
    int levelCredit = 0;
    /// Player level before and after this spin was counted (settled spins only).
    int levelBefore = 0;
    int levelAfter = 0;
    SettleReason reason = SettleReason::SpinEnd;
};

/// Free spins still to play on a machine.
struct PendingFreeSpins {
    std::string machine;
    int count = 0;
    bool special = false;
    bool operator==(const PendingFreeSpins&) const = default;
};

/// Credits that reach the player outside a spin.
enum class PrizeKind { GiftBox, RandomBox, MatchThree, WheelCredit };

/// One credited prize, as handed to the prize observer.
struct PrizeRecord {
    PrizeKind kind = PrizeKind::GiftBox;
    int amount = 0;
    double time = 0;
    double balanceBefore = 0;
    double balanceAfter = 0;
};

/// The credit meters, read in one go from the store.
struct CreditMeters {
    double balance = 0;
    double opening = 0;
    double bets = 0;
    double pays = 0;
    double giftBox = 0;
    double bonusPrizes = 0;
    double levelCredits = 0;
    int64_t spinsStarted = 0;
    int64_t spinsSettled = 0;
    int64_t lastSpinId = 0;

    /// What the balance must be: opening − bets + pays + gift box + bonus prizes + level credits.
    double expectedBalance() const { return opening - bets + pays + giftBox + bonusPrizes + levelCredits; }
    /// Whether the balance is exactly what the meters say.
    bool balances() const { return balance == expectedBalance(); }
};

enum class SettleStatus {
    Settled,      ///< paid now
    NotInFlight,  ///< the id is not the spin in flight (already settled, or never begun): nothing changed
    StoreFailed,  ///< the store refused the write: nothing changed, the spin stays in flight
};

/// What a settle did.
struct SettleResult {
    SettleStatus status = SettleStatus::NotInFlight;
    /// The settled spin (status Settled only).
    SpinRecord record;
    bool settled() const { return status == SettleStatus::Settled; }
};

/// The one place that moves credits on the slot screen. Every movement is one store transaction
/// that changes the balance and its meter together, so the meters balance after any crash. A spin
/// is recorded durably when its bet is taken and paid exactly once: when it ends, when the player
/// leaves the screen first, or at the next start.
class SpinJournal {
public:
    /// Spins kept for recall.
    static constexpr int kRecallSize = 10;

    /// The shared journal over the shared settings store.
    static SpinJournal* getInstance();

    /// Takes the bet (nothing for a free spin) and records the spin in flight, in one transaction.
    /// Fails, changing nothing, for a bet below 1, a paid bet above the balance, or a store fault.
    /// A spin still in flight is settled first with its recorded pay.
    /// `freeSpinsAfter`, when given, is what free spins remain once this spin has ended (its award
    /// included); it is recorded in the same transaction.
    engine::Result<SpinRecord> beginSpin(const std::string& machine, int bet, bool freeSpin,
                                         const std::string& drawnResult, const std::string& shownResult,
                                         int pay, const std::optional<PendingFreeSpins>& freeSpinsAfter = {});
    /// Pays the spin in flight with `id`, counts it (points, levels, a level's credit reward), clears
    /// it and adds it to the recall, in one transaction. Any other id does nothing.
    SettleResult settleSpin(int64_t id, int pay, SettleReason reason = SettleReason::SpinEnd);
    /// Settles the spin in flight, if any, with its recorded pay; the screen calls it when it is left.
    SettleResult settleInFlight(SettleReason reason);
    /// Settles a spin an earlier run left in flight, once, with its recorded pay; logs one line. A
    /// record that cannot be read is settled as void: its bet returned, listed in the recall.
    SettleResult settlePending();
    /// Records the free spins still to play (none clears the record).
    engine::Status recordFreeSpins(const PendingFreeSpins& pending);
    /// The free spins an earlier run left to play, if any and readable.
    std::optional<PendingFreeSpins> pendingFreeSpins();
    /// Credits a prize and its meter in one transaction.
    engine::Status creditPrize(PrizeKind kind, int amount);

    /// The spin in flight, if any.
    std::optional<SpinRecord> spinInFlight();
    /// The last settled spins, oldest first, at most kRecallSize.
    std::vector<SpinRecord> recall();
    /// The balance and every meter (created at the current balance when missing).
    CreditMeters meters();
    /// Whether the balance is what the meters say.
    bool metersBalance();
    /// A readable table of the recall, the meters, whether they balance and the spin in flight.
    std::string formatRecall();

    /// Called after each committed settle.
    void setSettleObserver(std::function<void(const SpinRecord&)> observer);
    /// Called after each committed prize.
    void setPrizeObserver(std::function<void(const PrizeRecord&)> observer);

    static const char* reasonName(SettleReason reason);
    static const char* prizeName(PrizeKind kind);

private:
    SpinJournal() = default;
    /// Creates the meters at the current balance when the store has none.
    engine::Status ensureMeters();
    /// Settles the damaged record in flight as void.
    SettleResult settleVoid();
    /// What writeSpin checks before it writes, and what it found.
    enum class SpinCheck {
        None,      ///< nothing: the caller has made the meters and settled any earlier spin
        Wanted,    ///< that the meters exist and no spin is in flight; stays so when the store fails first
        Ready,     ///< both held, and the spin was written (or refused) in the same transaction
        NotReady,  ///< one did not, and nothing was written
    };
    /// Takes the bet and records the spin in one transaction, checking first as asked.
    engine::Result<SpinRecord> writeSpin(const std::string& machine, int bet, bool freeSpin,
                                         const std::string& drawnResult, const std::string& shownResult,
                                         int pay, const std::optional<PendingFreeSpins>& freeSpinsAfter,
                                         SpinCheck& check);

    // The last spin this process began and its recorded pay.
    int64_t begunId_ = 0;
    int begunPay_ = 0;
    // The record last put in flight and its text: while the store holds that very text, the settle
    // reads it back without parsing it again.
    std::string inFlightText_;
    SpinRecord inFlightRecord_;
    std::function<void(const SpinRecord&)> settleObserver_;
    std::function<void(const PrizeRecord&)> prizeObserver_;
};
