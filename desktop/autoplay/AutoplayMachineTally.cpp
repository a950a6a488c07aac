/*
 * Follows each settled spin from where it came from to its machine's figures, and compares a count
 * of free spins owed with the game's own counter. A paid spin opens a result, free spins traced to
 * it add their pays, and the result is booked once, when none are left or the run is cut short.
 * Wheel prizes and resumed free spins use the same count but are booked apart from paid results.
 * Spins must arrive in the order they were paid, since each check rests on the count the previous
 * one left.
 */
#include "autoplay/AutoplayMachineTally.h"

#include "ReelStrips.h"
#include "SlotsDataManager.h"
#include "autoplay/AutoplayReport.h"

namespace {

std::string describeOwed(int64_t owed, bool special) {
    return std::to_string(owed) + " free spins left" + (special ? " (special)" : "");
}

}  // namespace

AutoplayLineFreeSpins AutoplayMachineTally::freeSpinsOnLine(const SlotsDataManager& rules,
                                                            const std::string& line) {
    // Written out from the symbol records: the leftmost free-spin symbol gives the count; any
    // special one makes them special.
    AutoplayLineFreeSpins found;
    // Separate from the count, so a leftmost free-spin symbol carrying 0 still decides and a later
    // one cannot replace it.
    bool counted = false;
    for (int identifier : ReelStrips::splitResult(line)) {
        const SlotItemModel& record = rules.slotItemRecord(identifier);
        if (!record.freeSpin) continue;
        if (!counted) found.count = record.freeSpinCount;
        counted = true;
        found.special |= record.specialFreeSpin;
    }
    return found;
}

AutoplayTallyFault AutoplayMachineTally::settled(const AutoplayTalliedSpin& spin) {
    AutoplayTallyFault fault;
    AutoplayMachineFigures& figures = figures_[spin.machine];
    figures.doublingExtra += spin.pay - spin.payBeforeDoubling;

    if (!spin.paid) {
        if (owed_ == 0) {
            fault = {"a free spin was played that no line and no prize wheel gave", "no free spin left",
                     "a free spin"};
        } else {
            // Taken before the comparison below: with 5 owed, the first free spin expects the
            // game's counter to show 4.
            --owed_;
        }
    }
    // The game pays a spin before it adds what the line won.
    if (!fault && spin.reelsStopped && (spin.counterSeen != owed_ || spin.specialSeen != special_)) {
        fault = {"the game's free spins left are not what the lines and the prize wheel gave",
                 describeOwed(owed_, special_), describeOwed(spin.counterSeen, spin.specialSeen)};
    }

    if (spin.paid) {
        // Must come before open(), which overwrites the machine, bet and result that the
        // unfinished run still has to book.
        if (owed_ > 0) cut();
        ++figures.paidSpins;
        figures.bets += spin.bet;
        if (spin.payBeforeDoubling > 0) ++figures.hits;
        figures.paysBeforeDoubling += spin.payBeforeDoubling;
        open(spin);
    } else if (origin_ == Origin::Wheel) {
        ++figures.wheelFreeSpins;
        figures.wheelFreeSpinPaysBeforeDoubling += spin.payBeforeDoubling;
    } else if (origin_ == Origin::Resumed) {
        ++figures.resumedFreeSpins;
        figures.resumedFreeSpinPaysBeforeDoubling += spin.payBeforeDoubling;
    } else {
        ++figures.freeSpins;
        figures.freeSpinPaysBeforeDoubling += spin.payBeforeDoubling;
        result_ += spin.payBeforeDoubling;
        ++runSpins_;
    }

    // Counted by the line whether or not the reels stopped on it, as the machine's figures count
    // them; only a line the reels stopped on is given its free spins.
    const bool wins = !special_ && spin.lineFreeSpins > 0;
    if (wins && spin.paid) {
        ++figures.freeSpinTriggers;
        triggered_ = true;
    }
    if (wins && !spin.paid && origin_ == Origin::PaidSpin) ++figures.freeSpinRetriggers;
    if (!spin.reelsStopped) {
        // The screen is gone, and the free spins with it; the special flag stays as the game leaves it.
        if (wins || owed_ > 0) {
            // A paid spin whose winning line never stopped counts as a trigger above and as a lost
            // one here.
            cut();
        } else {
            close();
        }
        return fault;
    }
    if (wins) {
        owed_ += spin.lineFreeSpins;
        special_ = spin.lineSpecial;
    }
    // A paid spin that won no free spins ends here at once; otherwise its result stays open until
    // the last one.
    if (owed_ == 0) {
        special_ = false;
        close();
    }
    return fault;
}

AutoplayTallyFault AutoplayMachineTally::wheelFreeSpins(int count) {
    AutoplayTallyFault fault;
    if (owed_ > 0) {
        fault = {"the prize wheel gave free spins while others were still to play", "no free spin left",
                 describeOwed(owed_, special_)};
        // Booked while the origin is still the old one; close() would drop a paid result once it
        // said Wheel.
        cut();
    }
    special_ = false;
    if (count <= 0) return fault;
    owed_ = count;
    origin_ = Origin::Wheel;
    return fault;
}

void AutoplayMachineTally::machineEntered() {
    if (owed_ > 0) cut();
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    if (rules->getFreeSpinCount() > 0) {
        owed_ = rules->getFreeSpinCount();
        special_ = rules->isSpecialFreeSpin();
        origin_ = Origin::Resumed;
    }
}

AutoplayTallyFault AutoplayMachineTally::idle() const {
    if (owed_ == 0) return {};
    return {"the slot screen waits for a press while free spins are still to play", "no free spin left",
            describeOwed(owed_, special_)};
}

void AutoplayMachineTally::finish() {
    if (owed_ > 0) cut();
}

void AutoplayMachineTally::open(const AutoplayTalliedSpin& paid) {
    origin_ = Origin::PaidSpin;
    machine_ = paid.machine;
    bet_ = paid.bet;
    result_ = paid.payBeforeDoubling;
    triggered_ = cut_ = false;
    runSpins_ = 0;
}

void AutoplayMachineTally::cut() {
    cut_ = true;
    owed_ = 0;
    close();
}

void AutoplayMachineTally::close() {
    if (origin_ == Origin::PaidSpin) {
        AutoplayMachineFigures& figures = figures_[machine_];
        // For a paid spin of bet 10 that pays 20 and wins 5 free spins paying 40 together, the
        // result is 60: these sums grow by 3600, 600 and 100, and the run squares below by 25.
        figures.resultSquares += result_ * result_;
        figures.resultBetProducts += result_ * bet_;
        figures.betSquares += bet_ * bet_;
        // A cut run keeps its partial result in the sums above, but its length stays out of the
        // run squares.
        if (triggered_ && cut_) {
            ++figures.freeSpinTriggersLost;
        } else if (triggered_) {
            figures.freeSpinRunSquares += static_cast<double>(runSpins_) * static_cast<double>(runSpins_);
        }
    }
    origin_ = Origin::None;
    triggered_ = cut_ = false;
    result_ = bet_ = 0;
    runSpins_ = 0;
}
