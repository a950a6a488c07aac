#pragma once

#include <cstdint>
#include <map>
#include <string>

class SlotsDataManager;
struct AutoplayMachineFigures;

/// A settled spin as the ledger checked it, with the free spins its line carries.
struct AutoplayTalliedSpin {
    std::string machine;
    bool paid = false;
    int bet = 0;
    /// As paid, and as it would have been without double earnings.
    int pay = 0;
    int payBeforeDoubling = 0;
    /// The count of the line's leftmost free-spin symbol (0 without one), and whether the line holds
    /// a special one.
    int lineFreeSpins = 0;
    bool lineSpecial = false;
    /// The reels stopped on the line; a spin paid as the player left the machine awards nothing.
    bool reelsStopped = true;
    /// The game's free-spin counter and special flag when the spin was paid (reels stopped only).
    int64_t counterSeen = 0;
    bool specialSeen = false;
};

/// Free spins of a line as the machine's symbols carry them.
struct AutoplayLineFreeSpins {
    int count = 0;
    bool special = false;
};

/// What the free-spin tally found wrong (empty `what` when nothing).
struct AutoplayTallyFault {
    std::string what;
    std::string expected;
    std::string actual;
    explicit operator bool() const { return !what.empty(); }
};

/// The per-machine figures of a run, and the free spins the player is owed, followed afresh: one
/// used by each free spin, a line that stopped on the reels adds what it carries (nothing while
/// special free spins run), the prize wheel adds its prize, opening a machine drops them. So every
/// free spin is traced to the paid spin or the wheel prize it came from, and checked against the
/// game's own counter.
class AutoplayMachineTally {
public:
    explicit AutoplayMachineTally(std::map<std::string, AutoplayMachineFigures>& figures)
        : figures_(figures) {}

    /// The free spins the line carries on the machine of those rules.
    static AutoplayLineFreeSpins freeSpinsOnLine(const SlotsDataManager& rules, const std::string& line);

    /// Counts a settled spin.
    AutoplayTallyFault settled(const AutoplayTalliedSpin& spin);
    /// The prize wheel showed a prize of free spins.
    AutoplayTallyFault wheelFreeSpins(int count);
    /// A slot screen opened: loading its machine drops the free spins owed; those the game resumed
    /// from an earlier game (its counter as the screen opened) are owed from then on.
    void machineEntered();
    /// The slot screen waits for a press: no free spin may be owed.
    AutoplayTallyFault idle() const;
    /// The run is over: free spins still owed are cut short.
    void finish();

    int64_t owed() const { return owed_; }

private:
    enum class Origin { None, PaidSpin, Wheel, Resumed };

    void open(const AutoplayTalliedSpin& paid);
    /// Ends the run of free spins under way, short of its end.
    void cut();
    /// Adds the paid spin's result to its machine's figures.
    void close();

    std::map<std::string, AutoplayMachineFigures>& figures_;
    int64_t owed_ = 0;
    bool special_ = false;
    Origin origin_ = Origin::None;
    // The paid spin whose result is still open while its free spins play.
    std::string machine_;
    double bet_ = 0;
    double result_ = 0;
    bool triggered_ = false;
    bool cut_ = false;
    int64_t runSpins_ = 0;
};
