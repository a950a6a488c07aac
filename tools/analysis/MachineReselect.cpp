// MachineModel::reselect: the spin distributions for other win and chance values. A distribution
// weighs each drawable combination by its selection key's acceptance only, so the combinations of a
// kind of spin can be counted once per outcome class and key; every later call sums those counts.

#include <algorithm>
#include <limits>
#include <map>

#include "MachineModel.h"

namespace analysis {

namespace {

// Combinations of one class with one selection key (-1: a draw that earns none).
struct Group {
    int outcomeClass = 0;
    int key = -1;
    double count = 0;
    double nudged = 0;
};

// count covers the combinations the kind may draw, while drawSpace also covers the draws it
// rejects, so the expected number of redraws is taken from drawSpace.
struct KindGroups {
    SpinKind kind = SpinKind::Open;
    int held = 0;
    bool heldReel = false;
    double count = 0;
    double drawSpace = 0;
    std::vector<Group> groups;
};

}  // namespace

struct SelectionGroups {
    std::vector<KindGroups> kinds;
};

namespace {

// Walks the kind's drawable combinations once and merges those with the same class and key. index
// maps that pair to a position in out.groups, not to a pointer, because push_back may move the
// elements. The key is stored without its acceptance, so the groups stay valid when chances
// change.
KindGroups groupKind(const MachineModel& model, SpinKind kind, int held, std::size_t drawSpace) {
    KindGroups out;
    out.kind = kind;
    out.held = held;
    out.heldReel = kind == SpinKind::SpecialRestricted || kind == SpinKind::SpecialLast;
    out.drawSpace = static_cast<double>(drawSpace);
    std::map<std::pair<int, int>, std::size_t> index;
    for (uint32_t i : model.drawableCombinations(kind, held)) {
        const Combination& c = model.combinations()[i];
        // Special free spins award no further free spins, so the same stops can fall into another
        // class when the middle reel is held.
        const int cls = out.heldReel ? c.heldClass : c.openClass;
        const int key = c.selectionKey < 0 ? -1 : c.selectionKey;
        auto found = index.find({cls, key});
        if (found == index.end()) {
            found = index.emplace(std::make_pair(cls, key), out.groups.size()).first;
            out.groups.push_back({cls, key, 0, 0});
        }
        Group& group = out.groups[found->second];
        group.count += 1;
        if (c.nudgedWin) group.nudged += 1;
        out.count += 1;
    }
    return out;
}

// The distribution the builder's selection gives over the same combinations.
SpinDistribution distributionOf(const KindGroups& g, const std::vector<RewardKey>& keys, double winChance,
                                std::size_t classCount) {
    // Weights are combination counts scaled by acceptance. With 4 combinations on a key accepted
    // at 0.5 and 2 on a key accepted at 1.0, winWeight is 4: each of the first has probability
    // 0.125 given a win, each of the second 0.25, so both groups end at 0.5.
    double winWeight = 0, lossWeight = 0;
    for (const Group& group : g.groups) {
        if (group.key < 0) {
            lossWeight += group.count;
        } else {
            winWeight += keys[static_cast<std::size_t>(group.key)].acceptance * group.count;
        }
    }
    SpinDistribution d;
    double wp = winChance;
    if (g.heldReel) {
        if (winWeight == 0 && lossWeight == 0) {
            d.unsettled = true;
        } else if (winWeight == 0) {
            // Flagged only if a win can be decided at all. With wp set to 0 the win list stays
            // empty and the loss draws carry the whole probability.
            d.winDrawnAsLoss = wp > 0;
            wp = 0;
        } else if (lossWeight == 0) {
            d.lossDrawnAsWin = wp < 1;
            wp = 1;
        }
    } else {
        // Without a held reel the decision is not turned round: wp stays, and a side with zero
        // weight falls back to 1 / count per combination below.
        d.unsettled = (wp > 0 && winWeight == 0) || (wp < 1 && lossWeight == 0);
    }
    d.winProbability = wp;
    auto givenWin = [&](const Group& group) {
        if (winWeight == 0) return 1.0 / g.count;
        return group.key >= 0 ? keys[static_cast<std::size_t>(group.key)].acceptance / winWeight : 0.0;
    };
    auto givenLoss = [&](const Group& group) {
        if (lossWeight == 0) return 1.0 / g.count;
        return group.key < 0 ? 1.0 / lossWeight : 0.0;
    };
    std::vector<double> win(classCount, 0.0), loss(classCount, 0.0);
    for (const Group& group : g.groups) {
        const std::size_t cls = static_cast<std::size_t>(group.outcomeClass);
        const double w = wp > 0 ? givenWin(group) : 0.0;
        const double l = wp < 1 ? givenLoss(group) : 0.0;
        win[cls] += group.count * w;
        loss[cls] += group.count * l;
        if (group.nudged > 0) d.nudgedWinProbability += group.nudged * (wp * w + (1 - wp) * l);
    }
    for (std::size_t cls = 0; cls < classCount; ++cls) {
        if (win[cls] > 0) d.win.emplace_back(static_cast<int>(cls), win[cls]);
        if (loss[cls] > 0) d.loss.emplace_back(static_cast<int>(cls), loss[cls]);
    }
    if (d.unsettled) {
        d.gameDrawsPerSpin = std::numeric_limits<double>::infinity();
    } else {
        // A draw meets a win decision with probability winWeight / drawSpace, so the mean number
        // of draws is the inverse: weight 50 in 1000 stops gives 20. The unsettled branch has
        // already taken the cases where a weight used here is zero.
        if (wp > 0) d.gameDrawsPerSpin += wp * g.drawSpace / winWeight;
        if (wp < 1) d.gameDrawsPerSpin += (1 - wp) * g.drawSpace / lossWeight;
    }
    return d;
}

}  // namespace

void MachineModel::reselect(uint32_t winChanceValue, const std::vector<int>& chances) {
    winChanceValue_ = winChanceValue;
    // Values above 100 count as certain: 250 gives 1.0, while winChanceValue_ keeps the 250.
    winChance_ = std::min<uint32_t>(winChanceValue_, 100u) / 100.0;
    for (std::size_t k = 0; k < keys_.size() && k < chances.size(); ++k) {
        if (!keys_[k].inTable) continue;
        keys_[k].chance = chances[k];
        keys_[k].acceptance = std::clamp(chances[k], 0, 100) / 100.0;
    }
    // The groups depend on the combinations and strips alone, which this method never changes, so
    // they are built once and reused for every later set of chances.
    if (!selectionGroups_) {
        auto groups = std::make_shared<SelectionGroups>();
        const std::size_t all = combinations_.size();
        // Only reels 0 and 2 are drawn while the middle one is held: strips of 20 stops give 400
        // draws, not 8000.
        const std::size_t heldSpace = static_cast<std::size_t>(stripLength(0)) * stripLength(2);
        groups->kinds.push_back(groupKind(*this, SpinKind::Open, 0, all));
        groups->kinds.push_back(groupKind(*this, SpinKind::FreeRestricted, 0, all));
        for (int h = 0; h < stripLength(1); ++h) {
            groups->kinds.push_back(groupKind(*this, SpinKind::SpecialRestricted, h, heldSpace));
            groups->kinds.push_back(groupKind(*this, SpinKind::SpecialLast, h, heldSpace));
        }
        selectionGroups_ = std::move(groups);
    }
    // A kind with nothing to draw keeps the distribution the build left it, as the build does.
    for (const KindGroups& g : selectionGroups_->kinds) {
        if (g.groups.empty()) continue;
        SpinDistribution d = distributionOf(g, keys_, winChance_, classes_.size());
        switch (g.kind) {
            case SpinKind::Open:
                open_ = std::move(d);
                break;
            case SpinKind::FreeRestricted:
                freeRestricted_ = std::move(d);
                break;
            case SpinKind::SpecialRestricted:
                specialRestricted_[static_cast<std::size_t>(g.held)] = std::move(d);
                break;
            case SpinKind::SpecialLast:
                specialLast_[static_cast<std::size_t>(g.held)] = std::move(d);
                break;
        }
    }
}

}  // namespace analysis
