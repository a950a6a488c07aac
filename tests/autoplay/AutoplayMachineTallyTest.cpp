// The per-machine tally of an autoplay run: free spins traced to the paid spin or the prize-wheel
// prize they came from (retriggers on the last free spin included), triggers whose free spins were
// cut short by leaving or by the end of the run, the sums the return's standard error is taken from,
// and the faults of a game whose free-spin counter is not what the lines and the wheel gave.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SlotsDataManager.h"
#include "autoplay/AutoplayMachineTally.h"
#include "autoplay/AutoplayReport.h"

namespace {

// One scripted event for the tally. The kind decides which field play() reads: Spin takes the
// whole spin record, Wheel takes only the count in wheel, and Enter, Idle and Finish read neither.
// A default Step is a Spin, which is why paid() never sets kind.
struct Step {
    enum Kind { Spin, Wheel, Enter, Idle, Finish } kind = Spin;
    AutoplayTalliedSpin spin;
    int wheel = 0;
};

// A paid spin at bet 10 whose line pays `pay` and carries `freeSpins`; the counter the game shows
// when it is paid is 0.
Step paid(int pay, int freeSpins = 0, bool special = false, bool stopped = true) {
    // pay and payBeforeDoubling start out equal, and doubled() later raises only pay. The machine
    // name and the bet are fixed here for the whole suite: the tests look their figures up under
    // "M" and work out the expected bets from 10 a spin.
    Step step;
    step.spin.machine = "M";
    step.spin.paid = true;
    step.spin.bet = 10;
    step.spin.pay = pay;
    step.spin.payBeforeDoubling = pay;
    step.spin.lineFreeSpins = freeSpins;
    step.spin.lineSpecial = special;
    step.spin.reelsStopped = stopped;
    return step;
}

// A free spin; `left` is the counter the game shows when it is paid (one used already).
Step freeSpin(int pay, int left, int freeSpins = 0, bool special = false, bool specialSeen = false) {
    // Building on paid() keeps the machine name, the bet of 10 and the stopped reels. left leaves
    // out what this spin's own line wins: after a trigger of two, the second free spin is written
    // freeSpin(0, 0, 1) although its line adds one, and the spin that follows shows 0 again.
    Step step = paid(pay, freeSpins, special);
    step.spin.paid = false;
    step.spin.counterSeen = left;
    step.spin.specialSeen = specialSeen;
    return step;
}

Step doubled(Step step) {
    // payBeforeDoubling stays as it was, so the gap between the two is what doubling added:
    // doubled(paid(50)) pays 100, of which 50 must land in doublingExtra and 50 in
    // paysBeforeDoubling.
    step.spin.pay = step.spin.payBeforeDoubling * 2;
    return step;
}

Step leftMidSpin(Step step) {
    // Wraps a paid or a free spin. The pay and the line's free spins stay in the record, so the
    // tests can require that the spin still counts while the free spins it won are lost.
    step.spin.reelsStopped = false;
    step.spin.counterSeen = -1;  // not looked at: the screen is going
    return step;
}

Step wheel(int count) {
    Step step;
    step.kind = Step::Wheel;
    step.wheel = count;
    return step;
}

Step other(Step::Kind kind) {
    Step step;
    step.kind = kind;
    return step;
}

// The tables fill this by position, so a new field must go last with a default, as wheelPays does,
// or the rows shift. hits counts paid spins that paid, not free ones. A result is a paid spin's
// pay plus the pays of the free spins traced to it, before doubling: 40 and then 20 give 60, so
// resultSquares is 3600 and resultBetProducts 600. runSquares adds the squared number of free
// spins of a trigger played to its end, 9 for a run of three, and nothing for a lost one.
struct Expected {
    int64_t paidSpins, hits, freeSpins, triggers, retriggers, lost, wheelFreeSpins;
    double pays, freePays, doublingExtra, runSquares, resultSquares, resultBetProducts;
    double wheelPays = 0;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    Expected expected;
};

// Plays the steps; returns the first fault's description (empty when none).
std::string play(const std::vector<Step>& steps, std::map<std::string, AutoplayMachineFigures>& figures) {
    // The tally writes into the caller's map, so the figures can still be read after it is gone.
    // Nothing is closed here at the end: a run's end is tallied only when the script holds a
    // Finish step.
    AutoplayMachineTally tally(figures);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Made anew for each step because Enter and Finish report nothing, so they leave it empty.
        AutoplayTallyFault fault;
        switch (steps[i].kind) {
            case Step::Spin:
                fault = tally.settled(steps[i].spin);
                break;
            case Step::Wheel:
                fault = tally.wheelFreeSpins(steps[i].wheel);
                break;
            case Step::Enter:
                tally.machineEntered();
                break;
            case Step::Idle:
                fault = tally.idle();
                break;
            case Step::Finish:
                tally.finish();
                break;
        }
        // Stops at the first fault, and later steps are not played. Steps count from 0, so "step
        // 1" is the second one in the script.
        if (fault) return "step " + std::to_string(i) + ": " + fault.what;
    }
    return {};
}

TEST(AutoplayMachineTally, TracesEveryFreeSpinToWhereItCameFrom) {
    const Case cases[] = {
        {"paid spins alone, one doubled",
         {paid(0), doubled(paid(50)), other(Step::Idle), other(Step::Finish)},
         {2, 1, 0, 0, 0, 0, 0, 50, 0, 50, 0, 2500, 500}},
        {"a trigger of two, the last free spin retriggering one more",
         {paid(0, 2), freeSpin(20, 1), freeSpin(0, 0, 1), freeSpin(30, 0), other(Step::Idle)},
         {1, 0, 3, 1, 1, 0, 0, 0, 50, 0, 9, 2500, 500}},
        {"a trigger that also pays, doubled, and its free spins doubled",
         {doubled(paid(40, 1)), doubled(freeSpin(20, 0)), paid(0)},
         {2, 1, 1, 1, 0, 0, 0, 40, 20, 60, 1, 3600, 600}},
        {"special free spins award nothing, though their line shows the symbol",
         {paid(0, 1, true), freeSpin(10, 0, 1, true, true), paid(0), other(Step::Idle)},
         {2, 0, 1, 1, 0, 0, 0, 0, 10, 0, 1, 100, 100}},
        {"a trigger paid as the player left: counted, and lost",
         {leftMidSpin(paid(0, 3)), other(Step::Enter), paid(5), other(Step::Idle)},
         {2, 1, 0, 1, 0, 1, 0, 5, 0, 0, 0, 25, 50}},
        {"left between free spins: the rest are dropped with the machine",
         {paid(0, 3), freeSpin(10, 2), other(Step::Enter), paid(0), other(Step::Idle)},
         {2, 0, 1, 1, 0, 1, 0, 0, 10, 0, 0, 100, 100}},
        {"left in the last free spin, whose line would retrigger",
         {paid(0, 1), leftMidSpin(freeSpin(10, 0, 2)), other(Step::Enter), paid(0)},
         {2, 0, 1, 1, 1, 1, 0, 0, 10, 0, 0, 100, 100}},
        {"the run ends in the middle of free spins",
         {paid(0, 2), freeSpin(10, 1), other(Step::Finish)},
         {1, 0, 1, 1, 0, 1, 0, 0, 10, 0, 0, 100, 100}},
        {"the wheel's free spins and the ones their last line wins are the wheel's",
         {paid(0), wheel(2), freeSpin(5, 1), freeSpin(0, 0, 3), freeSpin(0, 2), freeSpin(0, 1),
          freeSpin(7, 0), other(Step::Idle), paid(0)},
         {2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 12}},
    };
    // Some scripts end on paid(0) with no Idle or Finish. That last spin has a result of 0 and
    // wins no free spins, so it cannot alter the sums whether or not it has been closed.
    for (const Case& c : cases) {
        std::map<std::string, AutoplayMachineFigures> figures;
        EXPECT_EQ(play(c.steps, figures), "") << c.name;
        const AutoplayMachineFigures& f = figures["M"];
        const Expected& e = c.expected;
        EXPECT_EQ(f.paidSpins, e.paidSpins) << c.name;
        // Only paid spins stake anything, so free spins must leave bets and betSquares alone.
        // Exact comparison of doubles works here because the sums are small whole numbers.
        EXPECT_EQ(f.bets, 10.0 * static_cast<double>(e.paidSpins)) << c.name;
        EXPECT_EQ(f.hits, e.hits) << c.name;
        EXPECT_EQ(f.freeSpins, e.freeSpins) << c.name;
        EXPECT_EQ(f.freeSpinTriggers, e.triggers) << c.name;
        EXPECT_EQ(f.freeSpinRetriggers, e.retriggers) << c.name;
        EXPECT_EQ(f.freeSpinTriggersLost, e.lost) << c.name;
        EXPECT_EQ(f.wheelFreeSpins, e.wheelFreeSpins) << c.name;
        EXPECT_EQ(f.wheelFreeSpinPaysBeforeDoubling, e.wheelPays) << c.name;
        EXPECT_EQ(f.paysBeforeDoubling, e.pays) << c.name;
        EXPECT_EQ(f.freeSpinPaysBeforeDoubling, e.freePays) << c.name;
        EXPECT_EQ(f.doublingExtra, e.doublingExtra) << c.name;
        EXPECT_EQ(f.freeSpinRunSquares, e.runSquares) << c.name;
        EXPECT_EQ(f.resultSquares, e.resultSquares) << c.name;
        EXPECT_EQ(f.resultBetProducts, e.resultBetProducts) << c.name;
        EXPECT_EQ(f.betSquares, 100.0 * static_cast<double>(e.paidSpins)) << c.name;
    }
}

TEST(AutoplayMachineTally, FreeSpinsTheGameResumesFromAnEarlierGameAreOwedAndKeptApart) {
    // The machine opens with two free spins an earlier, killed game left; the second of them wins one more.
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // addFreeSpins changes the counter by a difference, so this brings it to 2 whatever it held:
    // from 0 it adds 2, from 3 it takes 1 away. It has to come before the Enter step, which
    // carries no count of its own.
    rules->addFreeSpins(2 - rules->getFreeSpinCount(), false);
    std::map<std::string, AutoplayMachineFigures> figures;
    const std::string fault = play(
        {other(Step::Enter), freeSpin(10, 1), freeSpin(0, 0, 1), freeSpin(4, 0), other(Step::Idle), paid(0)},
        figures);
    // The manager is shared by the whole process, so the counter goes back to 0 before anything is
    // checked. Other tests have Enter steps too and expect no free spins to be owed there.
    rules->addFreeSpins(-rules->getFreeSpinCount(), false);
    EXPECT_EQ(fault, "");
    const AutoplayMachineFigures& f = figures["M"];
    // Two left over plus the one won on the second. That extra spin belongs with the resumed ones,
    // so it is no retrigger of the machine, and its pay of 4 joins the 10 to make 14.
    EXPECT_EQ(f.resumedFreeSpins, 3);
    EXPECT_EQ(f.resumedFreeSpinPaysBeforeDoubling, 14);
    EXPECT_EQ(f.freeSpins, 0) << "not the machine's own, as no paid spin of the run won them";
    EXPECT_EQ(f.freeSpinRetriggers, 0);
    EXPECT_EQ(f.paidSpins, 1);
}

TEST(AutoplayMachineTally, AFreeSpinCounterThatIsNotWhatTheLinesGaveIsAFault) {
    // In each script the faulty step is the last one, so the step number also shows that the steps
    // before it were accepted. In the case of the missing retrigger, the free spin itself passes,
    // as a counter of 0 is right before its line's two are added; only Idle, with two still owed,
    // can tell that they never came.
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* fault;
    } cases[] = {
        {"a free spin nothing gave",
         {paid(0), freeSpin(0, 0)},
         "step 1: a free spin was played that no line"},
        {"the game gave fewer than the line carries",
         {paid(0, 3), freeSpin(0, 1)},
         "step 1: the game's free spins left are not"},
        {"the last free spin's retrigger never given: the screen waits for a press",
         {paid(0, 1), freeSpin(0, 0, 2), other(Step::Idle)},
         "step 2: the slot screen waits for a press while free spins are still to play"},
        {"the special flag left set",
         {paid(0, 1, true), freeSpin(0, 0, 0, false, false)},
         "step 1: the game's"},
        {"a paid spin while free spins are owed",
         {paid(0, 2), paid(0)},
         "step 1: the game's free spins left"},
        {"the wheel while free spins are owed",
         {paid(0, 2), wheel(3)},
         "step 1: the prize wheel gave free spins while others"},
    };
    for (const auto& c : cases) {
        std::map<std::string, AutoplayMachineFigures> figures;
        const std::string fault = play(c.steps, figures);
        // rfind from position 0 can match only at the start, so the table gives just the opening
        // words of a fault. A script that raises no fault returns empty text and fails here.
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << c.name << ": " << fault;
    }
}

}  // namespace
