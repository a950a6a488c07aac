#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SlotsDataManager;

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

    /// Enumerates every stop combination of the machine's strips and reports, one line each naming
    /// the file and the decision, when the win chance asks for a kind of spin (win or loss) that no
    /// combination can give, also while free spins exclude free-spin symbols.
    static std::vector<std::string> findSelectionFaults(const SlotsDataManager& rules,
                                                        const std::string& fileName);
};
