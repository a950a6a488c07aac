#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

/// One machine's spins as the ledger checked them, kept apart so that the screens' return can be held
/// against the machine's exact figures. Pays are in credits before the double-earnings doubling; a
/// paid spin's result is its own line's pay plus the pays of the free spins it brought.
struct AutoplayMachineFigures {
    int64_t paidSpins = 0;
    double bets = 0;
    /// Paid spins whose own line pays (their free spins aside).
    int64_t hits = 0;
    double paysBeforeDoubling = 0;
    /// What doubling added, on every spin of the machine.
    double doublingExtra = 0;
    /// Free spins a paid spin's line won, with those their own lines won in turn.
    int64_t freeSpins = 0;
    double freeSpinPaysBeforeDoubling = 0;
    /// Paid spins whose line won free spins.
    int64_t freeSpinTriggers = 0;
    /// Free spins (of a paid spin's run) whose line won more.
    int64_t freeSpinRetriggers = 0;
    /// Triggers whose free spins were not all played: the machine was left, or the run ended, first.
    int64_t freeSpinTriggersLost = 0;
    /// Sum over the triggers played out of the square of their free spins.
    double freeSpinRunSquares = 0;
    /// Free spins the prize wheel gave, with those their lines won in turn: not the machine's own.
    int64_t wheelFreeSpins = 0;
    double wheelFreeSpinPaysBeforeDoubling = 0;
    /// Free spins an earlier game left on the machine and the game resumed, with those their lines
    /// won in turn: not part of this run's paid spins.
    int64_t resumedFreeSpins = 0;
    double resumedFreeSpinPaysBeforeDoubling = 0;
    /// Sums over paid spins of result², result × bet and bet², for the return's standard error.
    double resultSquares = 0;
    double resultBetProducts = 0;
    double betSquares = 0;
};

/// What an autoplay run did, counted as it happens, and its summary: one "key: value" line each,
/// easy to read back from a shell script.
struct AutoplayReport {
    // Spins, as the credit meters moved during the run.
    int64_t spins = 0;
    int64_t paidSpins = 0;
    int64_t freeSpins = 0;
    double bets = 0;
    double pays = 0;
    int64_t winningSpins = 0;
    int64_t spinsDoubled = 0;
    int64_t spinsSettledOnLeaving = 0;
    int64_t spinsSettledAtStart = 0;

    // Side features, as the bot met them on the screens.
    std::map<std::string, int64_t> bonusGames;  ///< "random_box", "wheel", "match3"
    double bonusPrizes = 0;
    int64_t wheelFreeSpins = 0;
    int64_t giftBoxes = 0;
    double giftBoxCredits = 0;
    int64_t giftBoxWaits = 0;
    /// Levels reached, their credits and unlocks, as the spins recorded them in the store.
    int64_t levelUps = 0;
    double levelCredits = 0;
    int64_t machineUnlocks = 0;
    /// Level-up popups the bot saw (none at a level reached in free spins or on leaving).
    int64_t levelPopups = 0;
    int64_t offersShown = 0;
    int64_t offersDeclined = 0;
    int64_t videosWatched = 0;
    int64_t interstitials = 0;
    int64_t optionsOpened = 0;
    int64_t optionsToLobby = 0;
    int64_t levelPopupToLobby = 0;
    int64_t soundToggles = 0;
    int64_t lockedMachineTaps = 0;
    int64_t betChanges = 0;
    int64_t touches = 0;
    int64_t keys = 0;

    // Machines.
    std::map<std::string, int64_t> machineVisits;                  ///< machine prefix → times opened
    std::map<std::string, AutoplayMachineFigures> machineFigures;  ///< machine prefix → its spins
    int64_t machineLeaves = 0;
    int64_t midSpinLeaves = 0;

    // The run itself.
    uint64_t seed = 0;
    double openingBalance = 0;
    double finalBalance = 0;
    uint64_t frames = 0;
    double gameSeconds = 0;
    double clockSkippedSeconds = 0;
    double wallSeconds = 0;
    int64_t ledgerChecks = 0;
    int64_t logLines = 0;
    std::string result = "ok";

    /// Pays over bets in percent (0 when nothing was bet).
    double returnPercent() const { return bets > 0 ? pays * 100.0 / bets : 0.0; }
    int64_t bonusGameCount() const;
    /// Writes the summary.
    void print(std::FILE* out) const;
};
