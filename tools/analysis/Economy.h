#pragma once

// What the side features add to the player's credits besides the machine's own return: the bonus
// mini-games every 45 spins, the gift box and the level rewards. Double earnings are off.

#include <optional>
#include <string>
#include <vector>

#include "ExactAnalysis.h"
#include "engine/base/Variant.h"

namespace analysis {

/// Assumptions the side figures rest on; each is also stated in the figures' text.
struct EconomyAssumptions {
    /// Player level for the gift box's size.
    int level = 1;
    /// Paid spins per hour of continuous play (the gift box comes at most every three hours).
    double paidSpinsPerHour = 720;
};

/// Expected credits per paid spin at the analysed bet.
struct EconomyFigures {
    int bet = 0;
    /// Bonus games per paid spin and their mean prize (credits).
    double miniGamesPerPaidSpin = 0;
    double randomBoxMeanPrize = 0;
    double wheelMeanPrize = 0;
    double wheelFreeSpinsMeanPrize = 0;  // part of wheelMeanPrize
    double matchThreeMeanPrize = 0;
    double miniGameCredits = 0;
    /// Gift box mean prize and its credits per paid spin.
    double giftBoxMeanPrize = 0;
    double giftBoxCredits = 0;
    /// Level rewards: spins counted per paid spin (free spins count), credits per paid spin over the
    /// levels file's table, and beyond it.
    double countedSpinsPerPaidSpin = 1;
    bool hasLevels = false;
    int tableLevels = 0;
    double spinsThroughTable = 0;
    double levelCreditsInTable = 0;
    double levelCreditsBeyondTable = 0;
    /// Machine return plus mini-games and gift box, per paid spin (level rewards apart).
    double machineCredits = 0;
    std::vector<std::string> assumptions;
};

/// The side figures for a machine's exact figures; levels is the levels file when present.
EconomyFigures economyOf(const ExactFigures& figures, const std::optional<engine::VariantMap>& levels,
                         const EconomyAssumptions& assumptions);

}  // namespace analysis
