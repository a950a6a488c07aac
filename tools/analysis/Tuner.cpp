#include "Tuner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace analysis {

namespace {

// The three figures the targets name, from one evaluation.
struct Measure {
    bool ok = false;
    double rtp = 0;
    double hitFrequency = 0;
    double volatilityIndex = 0;
};

// The smallest and largest return and volatility index of the machines measured (with a hit-frequency
// target, of those that meet it): what the knobs can reach.
// A range of values seen.
struct Span {
    bool any = false;
    double low = 0, high = 0;

    void add(double value) {
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
    }
};

// The return and volatility index of the machines measured (with a hit-frequency target, of those
// that meet it), and the volatility of those that also pay the target return: what the knobs reach.
struct Reach {
    Span rtp, volatility, volatilityAtReturn;
};

// Evaluates knob settings: a fresh distribution on the model when only the win decision and chance
// tests change, else the whole model again from the changed content.
class Evaluator {
public:
    Evaluator(const TuneRequest& request, const std::vector<Knob>& knobs, const MachineModel& model,
              CandidateRules& rules)
        : request_(request), knobs_(knobs), model_(model), rules_(rules), fast_(onlySelectionKnobs(knobs)) {
        for (const RewardKey& key : model_.keys()) chances_.push_back(key.chance);
        for (const Knob& knob : knobs_) {
            int index = -1;
            for (std::size_t k = 0; k < model_.keys().size(); ++k)
                if (knob.kind == KnobKind::RewardChance && model_.keys()[k].key == knob.target)
                    index = static_cast<int>(k);
            keyIndex_.push_back(index);
        }
    }

    uint64_t evaluations() const { return evaluations_; }
    const Reach& reach() const { return reach_; }

    Measure measure(const std::vector<int>& values) {
        auto cached = cache_.find(values);
        if (cached != cache_.end()) return cached->second;
        ++evaluations_;
        Measure m;
        engine::Result<ExactFigures> figures = exact(values);
        if (figures.ok()) {
            m.ok = true;
            m.rtp = figures.value().rtp;
            m.hitFrequency = figures.value().hitFrequency;
            m.volatilityIndex = figures.value().volatilityIndex;
        }
        const std::optional<double>& hit = request_.targets.hitFrequency;
        if (m.ok && (!hit || std::abs(m.hitFrequency - *hit) <= kHitFrequencyTolerance)) {
            reach_.rtp.add(m.rtp);
            reach_.volatility.add(m.volatilityIndex);
            if (std::abs(m.rtp - request_.targets.rtp) <= kReturnTolerance)
                reach_.volatilityAtReturn.add(m.volatilityIndex);
        }
        cache_.emplace(values, m);
        return m;
    }

    engine::Result<ExactFigures> exact(const std::vector<int>& values) {
        if (fast_) {
            uint32_t winChance = model_.winChanceValue();
            std::vector<int> chances = chances_;
            for (std::size_t i = 0; i < knobs_.size(); ++i) {
                if (knobs_[i].kind == KnobKind::WinChance) winChance = static_cast<uint32_t>(values[i]);
                if (keyIndex_[i] >= 0) chances[static_cast<std::size_t>(keyIndex_[i])] = values[i];
            }
            model_.reselect(winChance, chances);
            return analyseExactly(model_);
        }
        const engine::VariantMap machine = machineWith(values);
        rules_.hold(machine, request_.prefix);
        engine::Result<MachineModel> model = rules_.model(machine, request_.bet, request_.prefix);
        if (!model.ok()) return engine::Result<ExactFigures>::failure(model.error());
        return analyseExactly(model.value());
    }

    engine::VariantMap machineWith(const std::vector<int>& values) const {
        engine::VariantMap machine = request_.machine;
        for (std::size_t i = 0; i < knobs_.size(); ++i)
            if (values[i] != knobs_[i].inFile) setKnob(machine, knobs_[i], values[i]);
        return machine;
    }

    /// The loader's refusals of the settings.
    std::vector<std::string> refusals(const std::vector<int>& values) {
        return rules_.check(machineWith(values), request_.fileName, request_.prefix);
    }

private:
    const TuneRequest& request_;
    const std::vector<Knob>& knobs_;
    MachineModel model_;
    CandidateRules& rules_;
    bool fast_;
    std::vector<int> chances_;
    std::vector<int> keyIndex_;
    std::map<std::vector<int>, Measure> cache_;
    uint64_t evaluations_ = 0;
    Reach reach_;
};

// Each miss in units of its tolerance; 0 for a target met.
double missOf(double value, double target, double tolerance) {
    const double units = std::abs(value - target) / tolerance;
    return units <= 1 ? 0 : units - 1;
}

class Search {
public:
    Search(const TuneRequest& request, const std::vector<Knob>& knobs, Evaluator& evaluator)
        : request_(request), knobs_(knobs), evaluator_(evaluator) {
        for (const Knob& knob : knobs_) original_.push_back(knob.original);
        closest_ = original_;
        limit_ = request.maxEvaluations > 0   ? request.maxEvaluations
                 : onlySelectionKnobs(knobs_) ? kMaxEvaluations
                                              : kMaxRebuildEvaluations;
    }

    std::optional<std::vector<int>> run() {
        if (consider(original_)) return original_;
        findHitValues();
        const int n = static_cast<int>(knobs_.size());
        for (int k = 1; k <= std::min(kMaxChangedKnobs, n) && !exhausted(); ++k) {
            std::vector<int> subset(static_cast<std::size_t>(k));
            for (int i = 0; i < k; ++i) subset[static_cast<std::size_t>(i)] = i;
            while (!settled()) {
                solve(subset);
                // Next subset in lexicographic order: the earlier knobs of the order first.
                int i = k - 1;
                while (i >= 0 && subset[static_cast<std::size_t>(i)] == n - k + i) --i;
                if (i < 0) break;
                ++subset[static_cast<std::size_t>(i)];
                for (int j = i + 1; j < k; ++j)
                    subset[static_cast<std::size_t>(j)] = subset[static_cast<std::size_t>(j - 1)] + 1;
            }
            if (best_) return best_;
        }
        return std::nullopt;
    }

    const std::vector<int>& closest() const { return closest_; }
    bool exhausted() const { return evaluator_.evaluations() >= limit_; }

private:
    // Once a machine meets the targets, a less changed one is looked for a little longer only: the
    // remaining sets of that many knobs can take far more evaluations than finding the first did.
    bool settled() const { return exhausted() || (best_ && evaluator_.evaluations() >= settleAt_); }

    double distance(const Measure& m) const {
        if (!m.ok) return HUGE_VAL;
        const TuneTargets& t = request_.targets;
        double d = std::pow(missOf(m.rtp, t.rtp, kReturnTolerance), 2);
        if (t.volatilityIndex)
            d += std::pow(
                missOf(m.volatilityIndex, *t.volatilityIndex, kVolatilityTolerance * *t.volatilityIndex), 2);
        if (t.hitFrequency) d += std::pow(missOf(m.hitFrequency, *t.hitFrequency, kHitFrequencyTolerance), 2);
        return d;
    }

    // Every setting measured may be the closest machine, the ones the bisections pass through too.
    Measure measure(const std::vector<int>& values) {
        const Measure m = evaluator_.measure(values);
        const double d = distance(m);
        if (d > 0 && d < closestDistance_) {
            closestDistance_ = d;
            closest_ = values;
        }
        return m;
    }

    // Measures the settings and says whether they meet the targets and load.
    bool consider(const std::vector<int>& values) {
        if (distance(measure(values)) > 0) return false;
        if (!evaluator_.refusals(values).empty()) return false;
        closest_ = values;
        closestDistance_ = 0;
        return true;
    }

    // How far a knob moved, relative to its value: the least changed machine is the one kept.
    double costOf(std::size_t knob, int value) const {
        return std::abs(value - knobs_[knob].original) /
               static_cast<double>(std::max(knobs_[knob].original, 1));
    }

    // Values of a knob other than its own, nearest first (upward first on a tie).
    std::vector<int> outward(const Knob& knob) const {
        std::vector<int> values;
        for (int d = 1; knob.original + d <= knob.maximum || knob.original - d >= knob.minimum; ++d) {
            if (knob.original + d <= knob.maximum) values.push_back(knob.original + d);
            if (knob.original - d >= knob.minimum) values.push_back(knob.original - d);
        }
        return values;
    }

    // The values a knob may take in a tried set, least changed first.
    std::vector<int> valuesOf(std::size_t knob) const {
        std::vector<int> values =
            knob == winChanceKnob_ && hitAllowed_ ? *hitAllowed_ : outward(knobs_[knob]);
        values.erase(std::remove(values.begin(), values.end(), knobs_[knob].original), values.end());
        std::stable_sort(values.begin(), values.end(),
                         [&](int x, int y) { return costOf(knob, x) < costOf(knob, y); });
        return values;
    }

    // With a hit-frequency target, the WinChance values that give it (the chance tests hardly move
    // it); a set without WinChance is then tried only when the original value gives it.
    void findHitValues() {
        if (!request_.targets.hitFrequency) return;
        for (std::size_t i = 0; i < knobs_.size(); ++i)
            if (knobs_[i].kind == KnobKind::WinChance) winChanceKnob_ = i;
        if (winChanceKnob_ == kNone) return;
        std::vector<int> allowed;
        std::vector<int> values = original_;
        for (int v : outward(knobs_[winChanceKnob_])) {
            values[winChanceKnob_] = v;
            const Measure m = measure(values);
            if (m.ok &&
                std::abs(m.hitFrequency - *request_.targets.hitFrequency) <= 2 * kHitFrequencyTolerance)
                allowed.push_back(v);
        }
        const Measure m = evaluator_.measure(original_);
        originalHitMet_ =
            m.ok && std::abs(m.hitFrequency - *request_.targets.hitFrequency) <= kHitFrequencyTolerance;
        hitAllowed_ = allowed;
    }

    void solve(const std::vector<int>& subset) {
        if (hitAllowed_ && !originalHitMet_ &&
            std::find(subset.begin(), subset.end(), static_cast<int>(winChanceKnob_)) == subset.end())
            return;
        const std::size_t k = subset.size();
        const std::size_t closing = static_cast<std::size_t>(subset[k - 1]);
        std::vector<int> values = original_;
        if (k == 1) {
            closeAndConsider(values, closing, 0);
            return;
        }
        const std::size_t mid = static_cast<std::size_t>(subset[k - 2]);
        std::vector<int> outerValues{original_[0]};
        std::size_t outer = kNone;
        if (k == 3) {
            outer = static_cast<std::size_t>(subset[0]);
            outerValues = valuesOf(outer);
        }
        for (int o : outerValues) {
            const double outerCost = outer == kNone ? 0 : costOf(outer, o);
            if (settled() || outerCost >= bestCost_) return;
            if (outer != kNone) values[outer] = o;
            for (int m : midValues(values, mid, closing)) {
                const double cost = outerCost + costOf(mid, m);
                if (settled() || cost >= bestCost_) break;
                values[mid] = m;
                closeAndConsider(values, closing, cost);
            }
        }
    }

    // Closes the return with the closing knob and keeps the setting when it meets every target and
    // changes less than the best so far.
    void closeAndConsider(std::vector<int> values, std::size_t closing, double cost) {
        for (int v : close(values, closing)) {
            values[closing] = v;
            const double total = cost + costOf(closing, v);
            if (total < bestCost_ && consider(values)) {
                if (!best_) settleAt_ = evaluator_.evaluations() + limit_ / kRefineShare;
                bestCost_ = total;
                best_ = values;
            }
        }
    }

    // The volatility index with the return closed by the closing knob (the candidate nearest the
    // target return), minus the target; nothing when the line cannot be evaluated.
    std::optional<double> volatilityGap(std::vector<int> values, std::size_t closing) {
        std::optional<double> gap;
        double nearest = HUGE_VAL;
        for (int v : close(values, closing)) {
            values[closing] = v;
            const Measure m = measure(values);
            if (!m.ok || std::abs(m.rtp - request_.targets.rtp) >= nearest) continue;
            nearest = std::abs(m.rtp - request_.targets.rtp);
            gap = m.volatilityIndex - *request_.targets.volatilityIndex;
        }
        return gap;
    }

    // Values of the middle knob worth closing. With a volatility target, the volatility along the
    // closed return moves one way with the knob on each side of its value: bisection finds where it
    // meets the target, and the values around that point within the tolerance are the candidates.
    std::vector<int> midValues(std::vector<int> values, std::size_t mid, std::size_t closing) {
        if (!request_.targets.volatilityIndex || (mid == winChanceKnob_ && hitAllowed_)) return valuesOf(mid);
        const Knob& knob = knobs_[mid];
        const double tolerance = kVolatilityTolerance * *request_.targets.volatilityIndex;
        auto gapAt = [&](int v) {
            values[mid] = v;
            return volatilityGap(values, closing);
        };
        std::vector<int> found;
        auto collectAround = [&](int crossing, int near, int far) {
            const int step = far >= near ? 1 : -1;
            for (int direction : {step, -step}) {
                for (int v = direction == step ? crossing : crossing - step;
                     (v - near) * step >= 0 && (far - v) * step >= 0; v += direction) {
                    std::optional<double> gap = gapAt(v);
                    if (!gap || std::abs(*gap) > tolerance) break;
                    found.push_back(v);
                }
            }
        };
        const std::pair<int, int> sides[] = {{knob.original + 1, knob.maximum},
                                             {knob.original - 1, knob.minimum}};
        for (auto [near, far] : sides) {
            if ((far - near) * (near - knob.original) < 0) continue;  // the side is empty
            // Samples across the side, so a volatility that turns back is not missed; each crossing
            // between two samples is then bisected.
            const int length = std::abs(far - near);
            const int stride = std::max(1, length / kVolatilitySamples) * (far >= near ? 1 : -1);
            std::vector<std::pair<int, double>> samples;
            for (int v = near;; v += stride) {
                if ((far - v) * (far >= near ? 1 : -1) < 0) v = far;
                if (std::optional<double> gap = gapAt(v)) samples.emplace_back(v, *gap);
                if (v == far) break;
            }
            for (std::size_t i = 0; i < samples.size(); ++i) {
                if (std::abs(samples[i].second) <= tolerance) collectAround(samples[i].first, near, far);
                if (i + 1 == samples.size() || (samples[i].second > 0) == (samples[i + 1].second > 0))
                    continue;
                int a = samples[i].first, b = samples[i + 1].first;
                const bool aAbove = samples[i].second > 0;
                while (std::abs(b - a) > 1) {
                    const int m = a + (b - a) / 2;
                    std::optional<double> gap = gapAt(m);
                    if (!gap) break;
                    ((*gap > 0) == aAbove ? a : b) = m;
                }
                collectAround(a, near, far);
                collectAround(b, near, far);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        std::stable_sort(found.begin(), found.end(),
                         [&](int x, int y) { return costOf(mid, x) < costOf(mid, y); });
        return found;
    }

    // Bisects the closing knob for the return; the whole values around the target (or the range's end
    // nearest it) are the candidates.
    std::vector<int> close(std::vector<int> values, std::size_t closing) {
        const Knob& knob = knobs_[closing];
        const double target = request_.targets.rtp;
        auto at = [&](int v) {
            values[closing] = v;
            return measure(values);
        };
        int lo = knob.minimum, hi = knob.maximum;
        const Measure low = at(lo), high = at(hi);
        if (!low.ok || !high.ok) return {};
        // Out of reach on this line: the ends may still lie within the tolerance, or be the closest.
        if ((target - low.rtp) * (target - high.rtp) > 0) return {lo, hi};
        const bool rising = high.rtp >= low.rtp;
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            const Measure m = at(mid);
            if (!m.ok) return {};
            if ((m.rtp < target) == rising) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        return {lo, hi};
    }

    const TuneRequest& request_;
    const std::vector<Knob>& knobs_;
    Evaluator& evaluator_;
    std::vector<int> original_;
    std::vector<int> closest_;
    double closestDistance_ = HUGE_VAL;
    std::optional<std::vector<int>> best_;
    double bestCost_ = HUGE_VAL;
    uint64_t limit_ = 0;
    uint64_t settleAt_ = 0;
    // The share of the evaluation limit spent looking for a less changed machine.
    static constexpr uint64_t kRefineShare = 50;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr int kVolatilitySamples = 8;
    std::size_t winChanceKnob_ = kNone;
    std::optional<std::vector<int>> hitAllowed_;
    bool originalHitMet_ = false;
};

std::string percent(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f %%", value * 100);
    return text;
}

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Which targets the closest machine misses, and the knobs it left at the end of their range.
std::string whyMissed(const ExactFigures& f, const TuneTargets& t, const std::vector<Knob>& knobs,
                      const std::vector<int>& values, const Reach& reach, bool exhausted) {
    std::vector<std::string> misses;
    if (missOf(f.rtp, t.rtp, kReturnTolerance) > 0)
        misses.push_back("return " + percent(f.rtp) + " against " + percent(t.rtp));
    if (t.volatilityIndex &&
        missOf(f.volatilityIndex, *t.volatilityIndex, kVolatilityTolerance * *t.volatilityIndex) > 0)
        misses.push_back("volatility index " + number(f.volatilityIndex) + " against " +
                         number(*t.volatilityIndex));
    if (t.hitFrequency && missOf(f.hitFrequency, *t.hitFrequency, kHitFrequencyTolerance) > 0)
        misses.push_back("hit frequency " + percent(f.hitFrequency) + " against " + percent(*t.hitFrequency));
    std::string why;
    for (const std::string& miss : misses) why += (why.empty() ? "" : ", ") + miss;
    std::string limits;
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        if (values[i] == knobs[i].inFile) continue;
        if (values[i] == knobs[i].maximum || values[i] == knobs[i].minimum)
            limits += std::string(limits.empty() ? "" : ", ") + knobs[i].name() + " at its " +
                      (values[i] == knobs[i].maximum ? "largest" : "smallest") + " value " +
                      std::to_string(values[i]);
    }
    if (!limits.empty()) why += "; held back by " + limits;
    const std::string among = t.hitFrequency ? " with the target hit frequency" : "";
    if (!reach.rtp.any) {
        if (t.hitFrequency) why += "; no machine measured has the target hit frequency";
    } else {
        why += "; the machines measured" + among + " return " + percent(reach.rtp.low) + " to " +
               percent(reach.rtp.high);
        if (t.volatilityIndex && reach.volatilityAtReturn.any)
            why += ", and those that return " + percent(t.rtp) + " have a volatility index of " +
                   number(reach.volatilityAtReturn.low) + " to " + number(reach.volatilityAtReturn.high);
        else if (t.volatilityIndex)
            why += " with a volatility index of " + number(reach.volatility.low) + " to " +
                   number(reach.volatility.high);
    }
    const std::size_t tried = std::min<std::size_t>(kMaxChangedKnobs, knobs.size());
    const std::string searched = knobs.size() == 1 ? "the one knob searched"
                                                   : "up to " + std::to_string(tried) + " of the " +
                                                         std::to_string(knobs.size()) + " knobs searched";
    why += exhausted ? "; the search stopped at its evaluation limit"
                     : "; no setting of " + searched + " meets every target within its tolerance";
    return why;
}

}  // namespace

bool meetsTargets(const ExactFigures& f, const TuneTargets& t) {
    if (missOf(f.rtp, t.rtp, kReturnTolerance) > 0) return false;
    if (t.volatilityIndex &&
        missOf(f.volatilityIndex, *t.volatilityIndex, kVolatilityTolerance * *t.volatilityIndex) > 0)
        return false;
    return !(t.hitFrequency && missOf(f.hitFrequency, *t.hitFrequency, kHitFrequencyTolerance) > 0);
}

engine::Result<TuneResult> tuneMachine(const TuneRequest& request, CandidateRules& rules) {
    using Failure = engine::Result<TuneResult>;
    const auto started = std::chrono::steady_clock::now();
    const TuneTargets& t = request.targets;
    if (!(t.rtp > 0) || !std::isfinite(t.rtp)) return Failure::failure("the target return must be above 0");
    if (t.hitFrequency && !(*t.hitFrequency > 0 && *t.hitFrequency < 1))
        return Failure::failure("the target hit frequency must lie between 0 and 100 %");
    if (t.volatilityIndex && !(*t.volatilityIndex > 0 && std::isfinite(*t.volatilityIndex)))
        return Failure::failure("the target volatility index must be above 0");

    std::vector<std::string> refusals = rules.check(request.machine, request.fileName, request.prefix);
    if (!refusals.empty()) {
        std::string text;
        for (const std::string& line : refusals) text += (text.empty() ? "" : "; ") + line;
        return Failure::failure("the game refuses the machine: " + text);
    }
    engine::Result<MachineModel> model = rules.model(request.machine, request.bet, request.prefix);
    if (!model.ok()) return Failure::failure(model.error());
    engine::Result<ExactFigures> before = analyseExactly(model.value());
    if (!before.ok()) return Failure::failure(before.error());

    std::vector<double> shares(model.value().keys().size(), 0.0);
    for (const KeyFigure& key : before.value().keys)
        if (key.key >= 0) shares[static_cast<std::size_t>(key.key)] = key.share;
    engine::Result<std::vector<Knob>> knobs =
        knobsOf(request.machine, model.value(), shares, request.knobList);
    if (!knobs.ok()) return Failure::failure(knobs.error());

    TuneResult result;
    result.knobs = knobs.value();
    result.before = before.value();
    Evaluator evaluator(request, result.knobs, model.value(), rules);
    Search search(request, result.knobs, evaluator);
    std::optional<std::vector<int>> found = search.run();
    const std::vector<int> values = found ? *found : search.closest();

    result.machine = evaluator.machineWith(values);
    for (std::size_t i = 0; i < result.knobs.size(); ++i)
        if (values[i] != result.knobs[i].inFile) result.changes.push_back({result.knobs[i], values[i]});
    // The figures reported come from the machine as the game holds it, not from the search's model.
    rules.hold(result.machine, request.prefix);
    engine::Result<MachineModel> afterModel = rules.model(result.machine, request.bet, request.prefix);
    if (!afterModel.ok()) return Failure::failure(afterModel.error());
    engine::Result<ExactFigures> after = analyseExactly(afterModel.value());
    if (!after.ok()) return Failure::failure(after.error());
    result.after = after.value();
    result.met = found.has_value() && meetsTargets(result.after, t);
    if (!result.met)
        result.why = whyMissed(result.after, t, result.knobs, values, evaluator.reach(), search.exhausted());
    result.evaluations = evaluator.evaluations();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return Failure::success(std::move(result));
}

}  // namespace analysis
