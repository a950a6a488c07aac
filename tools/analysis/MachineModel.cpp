/*
 * Enumerates the stop combinations of a three-reel machine and turns them into exact outcome
 * probabilities for each kind of spin. The builder first copies the strips and interns reward keys
 * and symbols as small integers and pointers, then evaluates each combination's selection key,
 * pay, nudge and free-spin award. Combinations that lead to the same result share an outcome
 * class. A selection step then weighs the combinations by the win decision and the rewards'
 * chances, and adds the weights up per class. These stages must run in that order, since later
 * ones read the indices and tables filled by earlier ones.
 */
#include "MachineModel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "ReelStrips.h"
#include "SlotsDataManager.h"

namespace analysis {

namespace {

constexpr char kAnyBars[] = "any_bars";
// Far beyond any machine the game can load (26 positions a reel), small enough to enumerate.
constexpr std::size_t kMaxCombinations = 2'000'000;

// Saturates instead of wrapping. Clamping after each multiplication keeps a running product within
// 32 bits, so the next 64-bit multiplication by an int cannot overflow.
int64_t clampTo32(int64_t value) {
    return std::clamp<int64_t>(value, INT_MIN, INT_MAX);
}

// The symbol record fields the rules read, copied once per strip position.
struct Symbol {
    int identifier = 0;
    int type = 0;
    bool wild = false;
    int multiplier = 1;
    int nudge = 0;
    bool freeSpin = false;
    bool specialFreeSpin = false;
    int freeSpinCount = 0;
    // Works as a quick filter: if any of the three symbols lacks it, keyOf skips the hash lookup.
    bool isBar = false;
    /// The identifier appears in some exact key, so a line of it may match one.
    bool inExactKey = false;
};

// Element by element: the library's comparison of small arrays goes through memcmp.
template <typename T, std::size_t N>
bool same(const std::array<T, N>& a, const std::array<T, N>& b) {
    for (std::size_t i = 0; i < N; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A line as the rules read it: the symbol of each reel.
using Line = std::array<const Symbol*, 3>;

std::array<int, 3> identifiersOf(const Line& line) {
    return {line[0]->identifier, line[1]->identifier, line[2]->identifier};
}

struct ArrayHash {
    template <std::size_t N>
    std::size_t operator()(const std::array<int, N>& values) const {
        uint64_t h = 0;
        // The cast to 32 bits keeps a negative value from setting the upper half of h through sign
        // extension.
        for (int v : values) h = (h ^ static_cast<uint32_t>(v)) * 0x9E3779B97F4A7C15ull;
        // The low bits of a product depend only on the low bits of its factors, so the high bits
        // are folded down for hash tables that pick buckets by the low ones.
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

}  // namespace

// Joins both branches of the win decision into one probability per class. With winProbability 0.3,
// a class with 0.5 among wins and 0.1 among losses gets 0.15 + 0.07 = 0.22. classCount must exceed
// every class index used.
std::vector<double> SpinDistribution::mixture(std::size_t classCount) const {
    std::vector<double> p(classCount, 0.0);
    for (const auto& [c, q] : win) p[c] += winProbability * q;
    for (const auto& [c, q] : loss) p[c] += (1.0 - winProbability) * q;
    return p;
}

// The last reel runs fastest, matching the loop order of evaluateCombinations(). With 22 stops on
// each reel, stops 1, 2, 3 give (1 * 22 + 2) * 22 + 3 = 531.
std::size_t MachineModel::combinationIndex(int stop0, int stop1, int stop2) const {
    return (static_cast<std::size_t>(stop0) * strips_[1].size() + static_cast<std::size_t>(stop1)) *
               strips_[2].size() +
           static_cast<std::size_t>(stop2);
}

// held is the middle reel's stop and must lie on its strip for the two special kinds; the other
// kinds ignore it.
const SpinDistribution& MachineModel::distribution(SpinKind kind, int held) const {
    switch (kind) {
        case SpinKind::Open:
            return open_;
        case SpinKind::FreeRestricted:
            return freeRestricted_;
        case SpinKind::SpecialRestricted:
            return specialRestricted_[held];
        case SpinKind::SpecialLast:
            return specialLast_[held];
    }
    return open_;
}

int MachineModel::middleAfter(int held, const OutcomeClass& outcome) const {
    // The second modulo handles steps below zero: with n = 22, held 0 and a move of -1, the result
    // is 21.
    int n = stripLength(1);
    return ((held + outcome.middleMove) % n + n) % n;
}

// Builds a MachineModel: the rules' lookups re-done on identifiers so that every combination costs
// a few table reads (the string operations of the game would take tens of milliseconds).
class ModelBuilder {
public:
    ModelBuilder(const SlotsDataManager& rules, const engine::VariantMap& rewardsTable, MachineModel& model)
        : rules_(rules), rewardsTable_(rewardsTable), m_(model) {}

    engine::Status run();

private:
    const Symbol& symbol(int identifier);
    int internKey(const std::string& key);
    int keyOf(const Line& line);
    int lineMultiplier(const Line& line);
    int64_t payOf(int key, const Line& line);
    int lineOf(const Line& line, int key, int64_t pay);
    int classOf(const OutcomeClass& outcome);
    void evaluateCombinations();
    SpinDistribution select(const std::vector<uint32_t>& allowed, std::size_t drawSpace, bool heldReel);
    void buildDistributions();

    const SlotsDataManager& rules_;
    const engine::VariantMap& rewardsTable_;
    MachineModel& m_;

    // Other members keep pointers to these elements. An unordered_map leaves its elements in place
    // when it grows, so the pointers stay valid while the builder lives.
    std::unordered_map<int, Symbol> symbols_;
    // From key text to its index in the model's keys. Those indices are stored in combinations and
    // lines, so keys are appended and never reordered.
    std::map<std::string, int> keyIndex_;
    std::unordered_map<std::array<int, 3>, int, ArrayHash> exactKeys_;
    std::unordered_map<int, bool> exactIdentifiers_;
    // From a symbol type to the key of three of that type, which saves building the string again
    // for each combination.
    std::unordered_map<int, int> kindKeys_;
    int anyBarsKey_ = -1;
    std::unordered_map<std::array<int, 3>, int, ArrayHash> lineIndex_;
    // Classes by line + 1, then by (award, special, middle move, middle stop): few per line.
    std::vector<std::vector<std::pair<std::array<int, 4>, int>>> classIndex_;
    // Per reel and stop position: the symbol shown, the symbol the nudge rule gives, and the
    // position the animated nudge phase ends on.
    std::array<std::vector<const Symbol*>, 3> shown_;
    std::array<std::vector<const Symbol*>, 3> ruleNudged_;
    std::array<std::vector<int>, 3> nudgePhaseStop_;
};

// Creates one Symbol per identifier on first use, so equal pointers mean equal identifiers.
// exactIdentifiers_ must be complete before the first call, because inExactKey is stored here and
// not updated later.
const Symbol& ModelBuilder::symbol(int identifier) {
    auto found = symbols_.find(identifier);
    if (found != symbols_.end()) return found->second;
    const SlotItemModel& record = rules_.slotItemRecord(identifier);
    Symbol s;
    s.identifier = identifier;
    s.type = record.type;
    s.wild = record.wild;
    s.multiplier = record.multiplier;
    s.nudge = record.nudge;
    s.freeSpin = record.freeSpin;
    s.specialFreeSpin = record.specialFreeSpin;
    s.freeSpinCount = record.freeSpinCount;
    s.isBar = record.isBar;
    s.inExactKey = exactIdentifiers_.count(identifier) != 0;
    return symbols_.emplace(identifier, s).first->second;
}

// Returns the index of a key, adding it on first sight. Keys absent from the rewards table are
// added too, with inTable false and without chance or name.
int ModelBuilder::internKey(const std::string& key) {
    auto found = keyIndex_.find(key);
    if (found != keyIndex_.end()) return found->second;
    RewardKey info;
    info.key = key;
    info.inTable = rules_.hasExactRewardKey(key);
    if (info.inTable) {
        const engine::VariantMap& entry = engine::valueForKey(rewardsTable_, key).asMap();
        info.entryMultiplier = engine::valueForKey(entry, "multiplier").asInt();
        info.chance = engine::valueForKey(entry, "chance").asInt();
        info.name = rules_.getRewardName(key);
        // The test passes unless the chance is below a uniform draw in [0, 100).
        info.acceptance = std::clamp(info.chance, 0, 100) / 100.0;
    }
    // Depends on the bet, which build() therefore sets before the builder runs.
    info.amount = rules_.getRewardAmount(key, m_.bet_);
    int index = static_cast<int>(m_.keys_.size());
    m_.keys_.push_back(std::move(info));
    keyIndex_.emplace(key, index);
    return index;
}

// The matching order of the rules: exact combination, line of one kind (wilds standing in), any bars.
int ModelBuilder::keyOf(const Line& line) {
    if (line[0]->inExactKey && line[1]->inExactKey && line[2]->inExactKey) {
        auto exact = exactKeys_.find(identifiersOf(line));
        if (exact != exactKeys_.end()) return exact->second;
    }
    bool hasNull = line[0]->identifier == 0 || line[1]->identifier == 0 || line[2]->identifier == 0;
    if (!hasNull) {
        const Symbol* current = nullptr;
        bool mixed = false;
        for (const Symbol* s : line) {
            if (current == nullptr) {
                current = s;
            } else if (s->type == current->type || s->wild) {
                continue;
            } else if (current->wild) {
                // A leading wild gives way to the first ordinary symbol. For wild, 12, 12 the
                // reference becomes 12 and the line is of kind 12; for 12, wild, 14 it stays 12
                // and the 14 makes the line mixed.
                current = s;
            } else {
                mixed = true;
                break;
            }
        }
        // Type 0 stands for no kind, so three such symbols do not form a line of one kind.
        if (!mixed && current->type != 0) {
            auto kind = kindKeys_.find(current->type);
            // The key is returned whether or not the table has it. The bars test below is thus
            // left to mixed lines and to those with a null identifier or no kind.
            if (kind != kindKeys_.end()) return kind->second;
            int index = internKey(ReelStrips::formatResult(current->type, current->type, current->type));
            kindKeys_.emplace(current->type, index);
            return index;
        }
    }
    bool barSeen = false;
    for (const Symbol* s : line) {
        if (s->isBar) {
            barSeen = true;
        } else if (!s->wild) {
            return -1;
        }
    }
    // Wilds may complete a line of bars but cannot make one alone.
    if (!barSeen) return -1;
    if (anyBarsKey_ < 0) anyBarsKey_ = internKey(kAnyBars);
    return anyBarsKey_;
}

// Multiplies the symbols' factors, except that a line of wilds alone counts as 1. A wild of factor
// 2 on two reels beside a plain symbol of factor 1 gives 4; the same wild on all three gives 1.
int ModelBuilder::lineMultiplier(const Line& line) {
    bool allWild = true;
    int64_t product = 1;
    for (const Symbol* s : line) {
        allWild = allWild && s->wild;
        product = clampTo32(product * s->multiplier);
    }
    return allWild ? 1 : static_cast<int>(product);
}

// The screen's 32-bit pay of a line with a key.
int64_t ModelBuilder::payOf(int key, const Line& line) {
    return key >= 0 ? clampTo32(m_.keys_[key].amount * lineMultiplier(line)) : 0;
}

// Interns a paying line by its identifiers. key and pay are stored on first sight; later calls
// with the same identifiers would bring the same ones, as both follow from the identifiers.
int ModelBuilder::lineOf(const Line& symbols, int key, int64_t pay) {
    const std::array<int, 3> ids = identifiersOf(symbols);
    auto found = lineIndex_.find(ids);
    if (found != lineIndex_.end()) return found->second;
    PayLine line;
    line.identifiers = ids;
    line.result = ReelStrips::formatResult(ids);
    line.key = key;
    line.lineMultiplier = lineMultiplier(symbols);
    line.pay = pay;
    int index = static_cast<int>(m_.lines_.size());
    m_.lines_.push_back(std::move(line));
    lineIndex_.emplace(ids, index);
    return index;
}

// Finds or adds the class of an outcome. The pay is left out of the comparison because the line
// fixes it.
int ModelBuilder::classOf(const OutcomeClass& outcome) {
    // Adding 1 puts a line of -1 in slot 0.
    const std::size_t slot = static_cast<std::size_t>(outcome.line + 1);
    if (classIndex_.size() <= slot) classIndex_.resize(slot + 1);
    const std::array<int, 4> code{outcome.award, outcome.special ? 1 : 0, outcome.middleMove,
                                  outcome.middleStop};
    for (const auto& [known, index] : classIndex_[slot])
        if (same(known, code)) return index;
    int index = static_cast<int>(m_.classes_.size());
    m_.classes_.push_back(outcome);
    classIndex_[slot].emplace_back(code, index);
    return index;
}

engine::Status ModelBuilder::run() {
    const ReelStripMap& strips = *rules_.getRheelsSetupVector();
    std::size_t combinations = 1;
    for (int reel = 0; reel < 3; ++reel) {
        auto strip = strips.find(reel);
        if (strip == strips.end() || strip->second.empty())
            return engine::Status::failure("reel " + std::to_string(reel) + " has no strip");
        // Bounds the product below at 4096 cubed, or 2^36, before it is compared with the limit,
        // and keeps each stop within the uint16_t it is stored in.
        if (strip->second.size() > 4096)
            return engine::Status::failure("reel " + std::to_string(reel) + " has more than 4096 positions");
        m_.strips_[reel] = strip->second;
        combinations *= strip->second.size();
    }
    // For three equal reels the border lies between 125 stops (1,953,125 combinations) and 126
    // (2,000,376).
    if (combinations > kMaxCombinations)
        return engine::Status::failure("more than " + std::to_string(kMaxCombinations) +
                                       " stop combinations to enumerate");

    // Exact keys are matched on the canonical result string, so only canonical triples can match.
    for (const auto& [key, entry] : rewardsTable_) {
        (void)entry;
        std::array<int, 3> ids = ReelStrips::splitResult(key);
        if (ReelStrips::formatResult(ids) != key) continue;
        exactKeys_.emplace(ids, internKey(key));
        // Has to be done before the reel loop below, which creates the symbols that read these
        // marks.
        for (int id : ids) exactIdentifiers_[id] = true;
    }

    for (int reel = 0; reel < 3; ++reel) {
        const std::vector<int>& strip = m_.strips_[reel];
        const int n = static_cast<int>(strip.size());
        std::unordered_map<int, int> firstPosition;
        // Running backwards lets the lowest position overwrite the higher ones, so each identifier
        // ends up with its first occurrence.
        for (int p = n - 1; p >= 0; --p) firstPosition[strip[p]] = p;
        for (int p = 0; p < n; ++p) {
            const Symbol& s = symbol(strip[p]);
            shown_[reel].push_back(&s);
            m_.hasFreeSpinSymbols_ |= s.freeSpin;
            m_.hasSpecialFreeSpinSymbols_ |= s.freeSpin && s.specialFreeSpin;

            // The rule looks up the first position holding the identifier and keeps even ones.
            int nudged = strip[p];
            if (strip[p] % 2 != 0) {
                // Neighbours are taken around the first occurrence, not around p. On the strip 13,
                // 12, 13, 14 with p = 2, above is 12 and below is 14, although 14 follows position
                // 2. If 12 has nudge -1, the rule gives 12.
                int first = firstPosition[strip[p]];
                int above = strip[(first + 1) % n];
                int below = strip[(first + n - 1) % n];
                if (symbol(above).nudge == -1) {
                    nudged = above;
                } else if (symbol(below).nudge == 1) {
                    nudged = below;
                }
            }
            ruleNudged_[reel].push_back(&symbol(nudged));

            // The animated phase moves the reel itself, for any symbol without a kind.
            int stop = p;
            // Here the neighbours of p itself count. In the same example, with 13 of type 0 and no
            // nudge on 14, position 2 stays where it is, so the two results have to be kept
            // separately.
            if (s.type == 0) {
                if (symbol(strip[(p + 1) % n]).nudge == -1) {
                    stop = (p + 1) % n;
                } else if (symbol(strip[(p + n - 1) % n]).nudge == 1) {
                    stop = (p + n - 1) % n;
                }
            }
            nudgePhaseStop_[reel].push_back(stop);
        }
    }

    const int chance = rules_.getWinChance();
    // A negative chance becomes a very large unsigned number and is therefore capped to 100, a win
    // probability of 1.
    m_.winChanceValue_ = static_cast<uint32_t>(chance);
    m_.winChance_ = std::min<uint32_t>(m_.winChanceValue_, 100u) / 100.0;

    evaluateCombinations();
    // The Monte Carlo packs a line in 16 bits and an outcome class in 15.
    if (m_.lines_.size() > 65534 || m_.classes_.size() > 32767)
        return engine::Status::failure("too many distinct outcomes to sample (" +
                                       std::to_string(m_.lines_.size()) + " paying lines, " +
                                       std::to_string(m_.classes_.size()) + " outcome classes)");
    buildDistributions();
    // The restricted distribution stays empty when no combination is free of free-spin symbols.
    // That matters only for a machine able to award free spins.
    if (m_.hasFreeSpinSymbols_ && m_.freeRestricted_.win.empty() && m_.freeRestricted_.loss.empty())
        return engine::Status::failure("every draw shows a free-spin symbol, so free spins cannot be drawn");
    return engine::Status::success();
}

// Fills one Combination per triple of stops. Two questions are answered separately: which key the
// selection sees, and what the final line pays and awards. They use different nudge results and
// may disagree.
void ModelBuilder::evaluateCombinations() {
    const int n0 = m_.stripLength(0), n1 = m_.stripLength(1), n2 = m_.stripLength(2);
    m_.combinations_.resize(static_cast<std::size_t>(n0) * n1 * n2);
    std::size_t index = 0;
    for (int i0 = 0; i0 < n0; ++i0) {
        for (int i1 = 0; i1 < n1; ++i1) {
            for (int i2 = 0; i2 < n2; ++i2, ++index) {
                Combination& c = m_.combinations_[index];
                const std::array<int, 3> stops{i0, i1, i2};
                const Line drawn{shown_[0][i0], shown_[1][i1], shown_[2][i2]};
                for (int r = 0; r < 3; ++r) {
                    c.stops[r] = static_cast<uint16_t>(stops[r]);
                    // Bit r stands for reel r, taken from the drawn symbols before any nudge.
                    if (drawn[r]->freeSpin) c.drawnFreeSpinReels |= static_cast<uint8_t>(1u << r);
                }

                // The selection: key of the draw, else of its nudged result by the rule.
                const int drawnKey = keyOf(drawn);
                c.selectionKey = drawnKey;
                if (drawnKey < 0) {
                    const Line nudged{ruleNudged_[0][i0], ruleNudged_[1][i1], ruleNudged_[2][i2]};
                    // Comparing pointers is enough here, and an unchanged line is skipped because
                    // it would again give no key.
                    if (!same(nudged, drawn)) c.selectionKey = keyOf(nudged);
                }

                // The pay as the screen pays it: the stopped line, else the line after the nudge phase
                // (which a negative pay skips).
                int64_t pay = payOf(drawnKey, drawn);
                Line final = drawn;
                int finalKey = drawnKey;
                // A zero pay can also come from a line that has a key, so this is not the same
                // condition as the missing drawn key above.
                if (pay == 0) {
                    const std::array<int, 3> moved{nudgePhaseStop_[0][i0], nudgePhaseStop_[1][i1],
                                                   nudgePhaseStop_[2][i2]};
                    const int move = moved[1] - i1;
                    // Turns a wrap around the strip into a single step. With 22 stops, going from
                    // 21 to 0 is a difference of -21 and becomes 1; going from 0 to 21 becomes -1.
                    c.middleMove = move > 1 ? -1 : (move < -1 ? 1 : move);
                    if (!same(moved, stops)) {
                        // The moved line stays final even if it pays nothing, so the free-spin
                        // award below is read from where the reels come to rest.
                        for (int r = 0; r < 3; ++r) final[r] = shown_[r][moved[r]];
                        finalKey = keyOf(final);
                        pay = payOf(finalKey, final);
                        c.nudgedWin = pay > 0;
                    }
                }
                if (pay > 0) c.line = lineOf(final, finalKey, pay);

                // Free spins come from the final line: the leftmost free-spin symbol's count; special
                // when any free-spin symbol on it is special.
                for (const Symbol* s : final) {
                    // The search ends at the first free-spin symbol even if its count is 0; a
                    // larger count further right is not considered.
                    if (s->freeSpin) {
                        c.award = std::max(s->freeSpinCount, 0);
                        break;
                    }
                }
                if (c.award > 0) {
                    for (const Symbol* s : final) c.awardSpecial |= s->freeSpin && s->specialFreeSpin;
                }

                OutcomeClass open;
                open.line = c.line;
                open.pay = pay > 0 ? pay : 0;
                open.award = c.award;
                open.special = c.award > 0 && c.awardSpecial;
                if (open.special) {
                    // The middle stop after the nudge is part of the class only for special
                    // awards, because those spins hold the middle reel there. Other outcomes leave
                    // it unset and so share classes across stops.
                    open.middleStop = ((i1 + c.middleMove) % n1 + n1) % n1;
                }
                c.openClass = classOf(open);
                // The same combination as seen by a spin with the middle reel held. The award is
                // left out, while the middle move is kept, since middleAfter() needs it to find
                // the next held stop.
                OutcomeClass held;
                held.line = c.line;
                held.pay = open.pay;
                held.middleMove = c.middleMove;
                c.heldClass = classOf(held);
            }
        }
    }
}

namespace {

// How a kind of spin's selection ends over its equally likely drawable combinations: a win decision,
// then redraws until a draw agrees. Among winning draws each is kept in proportion to its key's
// chance; among losing draws uniformly.
struct Selection {
    // Two winning draws with chances 100 and 50 and three losing ones give winWeight 1.5 and
    // lossWeight 3. At a win probability of 0.3, the wins get 0.3 * 1 / 1.5 = 0.2 and 0.3 * 0.5 /
    // 1.5 = 0.1, and each loss gets 0.7 / 3. All five add up to 1.
    double winProbability = 0;
    double winWeight = 0;
    double lossWeight = 0;
    double count = 0;
    bool winDrawnAsLoss = false;
    bool lossDrawnAsWin = false;
    bool unsettled = false;

    double givenWin(const Combination& c, const std::vector<RewardKey>& keys) const {
        // With no acceptable winning draw, the probability is spread evenly over all drawable
        // combinations, which keeps the total at 1 and avoids a division by zero. The losing side
        // does the same.
        if (winWeight == 0) return 1.0 / count;
        return c.selectionKey >= 0 ? keys[c.selectionKey].acceptance / winWeight : 0.0;
    }
    double givenLoss(const Combination& c) const {
        if (lossWeight == 0) return 1.0 / count;
        return c.selectionKey < 0 ? 1.0 / lossWeight : 0.0;
    }
    double probability(const Combination& c, const std::vector<RewardKey>& keys) const {
        double p = 0;
        if (winProbability > 0) p += winProbability * givenWin(c, keys);
        if (winProbability < 1) p += (1 - winProbability) * givenLoss(c);
        return p;
    }
};

Selection selectionOver(const MachineModel& model, const std::vector<uint32_t>& allowed, bool heldReel) {
    Selection s;
    s.count = static_cast<double>(allowed.size());
    for (uint32_t index : allowed) {
        const Combination& c = model.combinations()[index];
        if (c.selectionKey < 0) {
            s.lossWeight += 1.0;
        } else {
            s.winWeight += model.keys()[c.selectionKey].acceptance;
        }
    }
    s.winProbability = model.winChance();
    // With the middle reel held, one side may have no draw at all. The decision then turns to the
    // side that has some, and a flag records whether that changed anything.
    if (heldReel) {
        if (s.winWeight == 0 && s.lossWeight == 0) {
            // No losing draw exists and no winning one can be accepted, so neither decision can be
            // met.
            s.unsettled = true;
        } else if (s.winWeight == 0) {
            s.winDrawnAsLoss = s.winProbability > 0;
            s.winProbability = 0;
        } else if (s.lossWeight == 0) {
            s.lossDrawnAsWin = s.winProbability < 1;
            s.winProbability = 1;
        }
    } else {
        // Without a held reel the decision stands, so each outcome with a positive probability
        // needs at least one draw that can satisfy it.
        s.unsettled =
            (s.winProbability > 0 && s.winWeight == 0) || (s.winProbability < 1 && s.lossWeight == 0);
    }
    return s;
}

}  // namespace

// Adds up the combinations' probabilities per class, separately for wins and losses. drawSpace
// counts the draws before any restriction, since refused ones also cost a draw. Classes must all
// exist by now, because the tables are sized by their number.
SpinDistribution ModelBuilder::select(const std::vector<uint32_t>& allowed, std::size_t drawSpace,
                                      bool heldReel) {
    const Selection s = selectionOver(m_, allowed, heldReel);
    SpinDistribution d;
    d.winProbability = s.winProbability;
    d.winDrawnAsLoss = s.winDrawnAsLoss;
    d.lossDrawnAsWin = s.lossDrawnAsWin;
    d.unsettled = s.unsettled;
    std::vector<double> win(m_.classes_.size(), 0.0), loss(m_.classes_.size(), 0.0);
    for (uint32_t index : allowed) {
        const Combination& c = m_.combinations_[index];
        const int cls = heldReel ? c.heldClass : c.openClass;
        if (s.winProbability > 0) win[cls] += s.givenWin(c, m_.keys_);
        if (s.winProbability < 1) loss[cls] += s.givenLoss(c);
        if (c.nudgedWin) d.nudgedWinProbability += s.probability(c, m_.keys_);
    }
    // Classes without weight are dropped, which leaves short lists in ascending class order.
    for (std::size_t cls = 0; cls < win.size(); ++cls) {
        if (win[cls] > 0) d.win.emplace_back(static_cast<int>(cls), win[cls]);
        if (loss[cls] > 0) d.loss.emplace_back(static_cast<int>(cls), loss[cls]);
    }
    const double space = static_cast<double>(drawSpace);
    if (s.unsettled) {
        d.gameDrawsPerSpin = std::numeric_limits<double>::infinity();
    } else {
        // The expected number of tries is one over the chance that a draw is accepted. With 1000
        // draws, winWeight 50, lossWeight 800 and a win probability of 0.3, this gives 0.3 * 20 +
        // 0.7 * 1.25 = 6.875. Neither divisor is 0 here, as that case is settled or marked
        // unsettled before.
        if (s.winProbability > 0) d.gameDrawsPerSpin += s.winProbability * space / s.winWeight;
        if (s.winProbability < 1) d.gameDrawsPerSpin += (1 - s.winProbability) * space / s.lossWeight;
    }
    return d;
}

void ModelBuilder::buildDistributions() {
    const std::size_t all = m_.combinations_.size();
    m_.open_ = select(m_.drawableCombinations(SpinKind::Open, 0), all, false);
    std::vector<uint32_t> restricted = m_.drawableCombinations(SpinKind::FreeRestricted, 0);
    // Left empty when nothing can be drawn; run() checks for that afterwards.
    if (!restricted.empty()) m_.freeRestricted_ = select(restricted, all, false);

    const int n1 = m_.stripLength(1);
    // The middle reel does not move in these spins, so only the two outer reels are drawn.
    const std::size_t heldSpace = static_cast<std::size_t>(m_.stripLength(0)) * m_.stripLength(2);
    m_.specialRestricted_.resize(n1);
    m_.specialLast_.resize(n1);
    // One distribution per middle stop, since the held symbol changes what the outer reels can
    // complete. A stop without drawable combinations keeps an empty distribution.
    for (int h = 0; h < n1; ++h) {
        std::vector<uint32_t> held = m_.drawableCombinations(SpinKind::SpecialRestricted, h);
        if (!held.empty()) m_.specialRestricted_[h] = select(held, heldSpace, true);
        held = m_.drawableCombinations(SpinKind::SpecialLast, h);
        if (!held.empty()) m_.specialLast_[h] = select(held, heldSpace, true);
    }
}

std::vector<uint32_t> MachineModel::drawableCombinations(SpinKind kind, int held) const {
    std::vector<uint32_t> out;
    if (kind == SpinKind::Open || kind == SpinKind::FreeRestricted) {
        for (uint32_t i = 0; i < combinations_.size(); ++i)
            if (kind == SpinKind::Open || combinations_[i].drawnFreeSpinReels == 0) out.push_back(i);
        return out;
    }
    // The last special spin is limited only if restrictsLastSpecialSpin says so; the ones before
    // it always are.
    const bool restricted = kind == SpinKind::SpecialRestricted || restrictsLastSpecialSpin;
    for (int i0 = 0; i0 < stripLength(0); ++i0) {
        for (int i2 = 0; i2 < stripLength(2); ++i2) {
            const uint32_t index = static_cast<uint32_t>(combinationIndex(i0, held, i2));
            // The mask looks at reels 0 and 2. A free-spin symbol on the held middle reel (0b010)
            // does not exclude the combination.
            if (!restricted || (combinations_[index].drawnFreeSpinReels & 0b101) == 0) out.push_back(index);
        }
    }
    return out;
}

// Entry i belongs to entry i of drawableCombinations() for the same arguments. It uses the same
// selection as the class distributions, so the two agree.
std::vector<double> MachineModel::drawProbabilities(SpinKind kind, int held) const {
    const std::vector<uint32_t> allowed = drawableCombinations(kind, held);
    const bool heldReel = kind == SpinKind::SpecialRestricted || kind == SpinKind::SpecialLast;
    const Selection s = selectionOver(*this, allowed, heldReel);
    std::vector<double> p;
    p.reserve(allowed.size());
    for (uint32_t index : allowed) p.push_back(s.probability(combinations_[index], keys_));
    return p;
}

engine::Result<MachineModel> MachineModel::build(const SlotsDataManager& rules,
                                                 const engine::VariantMap& rewardsTable, int bet,
                                                 const std::string& name) {
    if (bet < 1) return engine::Result<MachineModel>::failure("the bet must be at least 1");
    MachineModel model;
    model.name_ = name;
    model.bet_ = bet;
    // The builder fills the model through a reference, so the model is moved out only after run()
    // has finished.
    ModelBuilder builder(rules, rewardsTable, model);
    engine::Status built = builder.run();
    // Puts the machine's name in front of the reason, so a message stays clear when several
    // machines are loaded.
    if (!built.ok()) return engine::Result<MachineModel>::failure(name + ": " + built.error());
    return engine::Result<MachineModel>::success(std::move(model));
}

}  // namespace analysis
