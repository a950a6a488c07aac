#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SlotsDataManager;
class SpinTable;
struct SpinDraw;

/// What a drawn result becomes after the nudges, computed on the caller's own strip copy.
using NudgeRule = std::function<std::string(const std::string& result)>;

/// The outcome of one spin's selection.
struct SpinOutcome {
    /// The last drawn result, before any nudge: where the reels stop.
    std::string result;
    /// Reward key of the last draw (of its nudged result when the draw itself earns none).
    std::string rewardKey;
    /// The win decision.
    bool win = false;
    /// False when the bound on draws was reached before a draw met the decision.
    bool settled = false;
    /// Number of reel draws made.
    int64_t draws = 0;
};

/// The kinds of spin whose selections draw differently.
enum class SelectionKind {
    /// A paid spin, and the last of normal free spins: every reel drawn openly.
    Paid,
    /// A normal free spin with more to come: draws showing a free-spin symbol are redrawn.
    FreeSpin,
    /// A special free spin: the middle reel held, free-spin symbols kept off reels 0 and 2.
    SpecialFreeSpin,
};

/// Expected draws of one decision's selection.
struct DecisionDraws {
    /// The kind of spin draws this decision at all.
    bool drawn = false;
    /// Draws that reach the key test: 1 / probability that one of them meets the decision; infinite
    /// when none can.
    double outcomeDraws = 0;
    /// Reel draws, the ones redrawn for showing a free-spin symbol included.
    double reelDraws = 0;
};

/// Expected draws of the selection of one kind of spin, decision by decision.
struct SelectionDraws {
    SelectionKind kind = SelectionKind::Paid;
    /// Special free spins: the identifiers of the middle reel that play alike when held; findings
    /// name the first.
    std::vector<int> heldIdentifiers;
    /// Probability that a spin is drawn as a win, after a held reel has turned a decision that cannot
    /// be met into the other one.
    double winProbability = 0;
    DecisionDraws win;
    DecisionDraws loss;
    /// Held reel: no allowed draw meets either decision, so the selection gives up at once.
    bool unsettled = false;

    /// Expected reel draws of one spin, both decisions weighted by their probability.
    double reelDrawsPerSpin() const;
};

/// The win decision and the redraws that make the reels agree with it, shared by the slot screen
/// and the simulator, and the check that a machine lets it succeed.
class OutcomeSelection {
public:
    OutcomeSelection() = delete;

    /// Redraws allowed per spin; reaching it is logged and ends the selection with the last draw.
    static constexpr int64_t kMaxOutcomeDraws = 1'000'000;

    /// Draws the win decision from the machine's win chance, then redraws the reels until the reward
    /// key of the draw (or of its nudged result when the draw has none) agrees with it; a winning key
    /// must also pass its chance test.
    static SpinOutcome selectOutcome(SlotsDataManager& rules, const NudgeRule& nudge);

    /// The selection of a spin during which one reel stands still: that reel keeps the identifier it
    /// shows and only the other two are drawn, free-spin symbols kept off them, so the result, the
    /// pay line as shown and the pay agree. A decision that no draw can meet with the held symbol
    /// is turned into the other one (a win that cannot be made is drawn as a loss).
    static SpinOutcome selectOutcomeHoldingReel(SlotsDataManager& rules, const NudgeRule& nudge, int heldReel,
                                                int heldIdentifier);

    /// selectOutcome on the compiled table: the same draws and the same outcome, without strings.
    /// The table must be current for the rules (SpinTable::isCurrentFor).
    static SpinDraw drawOutcome(SlotsDataManager& rules, const SpinTable& table);
    /// selectOutcomeHoldingReel on the compiled table, likewise.
    static SpinDraw drawOutcomeHoldingReel(SlotsDataManager& rules, const SpinTable& table, int heldReel,
                                           int heldIdentifier);
    /// The string form of a drawn outcome.
    static SpinOutcome outcomeOf(const SpinTable& table, const SpinDraw& draw);

    /// Enumerates every stop combination of the machine's strips and reports, one line each naming
    /// the file and the decision, when the win chance asks for a kind of spin (win or loss) that no
    /// combination can give, also while free spins exclude free-spin symbols.
    static std::vector<std::string> findSelectionFaults(const SlotsDataManager& rules,
                                                        const std::string& fileName);

    /// Expected draws a machine may need for one decision of one kind of spin. At this figure a spin
    /// reaches kMaxOutcomeDraws with probability (1 - 1 / 25,000)^1,000,000, about 4e-18.
    static constexpr double kMaxExpectedDraws = 25'000;

    /// The expected draws of every kind of spin the machine plays, computed exactly from the stop
    /// probabilities: paid spins, normal free spins when free-spin symbols exist, and special free
    /// spins at each identifier the middle reel can hold when special ones exist.
    static std::vector<SelectionDraws> expectedDraws(const SlotsDataManager& rules);

    /// One line each, naming the file, the kind of spin and the decision, for a selection whose
    /// expected draws exceed kMaxExpectedDraws or that can never end.
    static std::vector<std::string> findDrawFaults(const SlotsDataManager& rules,
                                                   const std::string& fileName);
};
