#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "SpinJournal.h"
#include "autoplay/AutoplayMachineRules.h"
#include "autoplay/AutoplayMachineTally.h"

struct AutoplayReport;
class CustomSlotsUI;
class SlotsDataManager;

/// A spin the bot saw start on the slot screen.
struct AutoplayStartedSpin {
    /// The bot pressed spin for it; otherwise it started by itself (a free spin).
    bool paid = false;
    /// The bet the bet label showed when the spin started.
    int bet = 0;
    std::string machine;
    uint64_t frame = 0;
};

/// The double-earnings periods as the bot has seen them granted: the store's period at the start of
/// the run, extended or renewed by every watched video the way the player profile does it.
class AutoplayDoubleTime {
public:
    void start(int64_t periodStart, int64_t duration) {
        start_ = periodStart;
        duration_ = duration;
    }
    /// A watched video granted 600 seconds at `now`.
    void granted(int64_t now, int64_t seconds = 600);
    /// Whether pays are doubled at `now`.
    bool doubledAt(int64_t now) const;

private:
    int64_t start_ = 0;
    int64_t duration_ = 0;
};

/// The checks of an autoplay run. After every settled spin: the store's balance equals opening −
/// bets + pays + gift box + bonus prizes + level credits exactly, and the spin agrees with what the
/// bot saw (its bet, free or paid, the line shown, the pay recomputed from the rules of the machine
/// it was played on,
/// doubled while double earnings run, the level credit) and the game's free spins left are what the
/// lines and the prize wheel gave. Whenever the slot screen is idle: every prize credited is one the
/// bot saw and none is missing, no free spin is still to play, the screen's credits and the counted
/// credits label show the balance, and the run's meter deltas equal the bot's tally. The first
/// break is kept with the spin number, what was expected and what was found. Each spin also goes
/// into its machine's figures in the report.
class AutoplayLedger {
public:
    explicit AutoplayLedger(AutoplayReport& report);
    ~AutoplayLedger();
    AutoplayLedger(const AutoplayLedger&) = delete;
    AutoplayLedger& operator=(const AutoplayLedger&) = delete;

    /// Takes the store as it is now as the run's start and listens to the journal.
    void begin();
    /// Stops listening and checks the meters a last time (the prize tallies too unless a prize is
    /// still between the screen and the journal).
    void finish();

    // --- what the bot saw ----------------------------------------------------------------
    void spinStarted(const AutoplayStartedSpin& spin);
    /// A prize the bot read off a bonus screen or the gift box.
    void prizeSeen(PrizeKind kind, int amount);
    /// The level-up popup, with the credits it shows (or a machine unlock).
    void levelPopupSeen(bool credit, int credits);
    /// The confirmation of a watched video appeared.
    void videoRewardSeen(int64_t now);
    /// The prize wheel shows a prize of free spins.
    void wheelFreeSpinsSeen(int count);
    /// A slot screen opened on a machine.
    void machineEntered();
    /// The slot screen is idle and its credits label has stopped counting: check everything.
    void quietPoint(CustomSlotsUI& slots);

    // --- state ---------------------------------------------------------------------------
    bool failed() const { return !failure_.empty(); }
    /// What broke, several lines (empty while nothing did).
    const std::string& failure() const { return failure_; }
    /// Spins settled since the run began.
    int64_t settled() const { return tally_.settled; }
    /// The last settled spins, one line each.
    std::string recentSpins() const;
    /// The meters now (for the summary).
    CreditMeters metersNow() const;
    const AutoplayDoubleTime& doubleTime() const { return doubleTime_; }

private:
    // Tests hand it records the journal itself never would, to see each check break.
    friend class AutoplayLedgerProbe;

    struct Tally {
        int64_t started = 0;
        int64_t settled = 0;
        double bets = 0;
        double pays = 0;
        double giftBox = 0;
        double bonusPrizes = 0;
        double levelCredits = 0;
    };

    void onSettled(const SpinRecord& record);
    void onPrize(const PrizeRecord& prize);
    /// Pairs the prizes credited with those seen, in order.
    void matchPrizes();
    void checkMeters(const CreditMeters& now, bool prizes, const std::string& when);
    void fail(const std::string& what, const std::string& expected, const std::string& actual);
    static int expectedPay(const SlotsDataManager& rules, const std::string& line, int bet, bool doubled);
    void tallySpin(const SlotsDataManager& rules, const SpinRecord& record, const std::string& line, int pay,
                   bool reelsStopped);

    AutoplayReport& report_;
    bool listening_ = false;
    CreditMeters start_;
    Tally tally_;
    AutoplayDoubleTime doubleTime_;
    AutoplayMachineTally machines_;
    AutoplayMachineRules rules_;
    std::deque<AutoplayStartedSpin> started_;
    std::deque<PrizeRecord> credited_;
    std::deque<std::pair<PrizeKind, int>> seen_;
    int lastLevelCredit_ = 0;
    bool levelPopupDue_ = false;
    std::deque<std::string> recent_;
    int64_t lastJournalId_ = 0;
    std::string failure_;
};
