// The outcome selection on a compiled table: every draw and every test in the order the string
// form makes them, so a seed gives the same spins either way.

#include <array>
#include <vector>

#include "OutcomeSelection.h"
#include "SlotsDataManager.h"
#include "SpinTable.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"

namespace {

// The draw's remainder decides: with a chance of 30, remainders 0 to 29 win and 30 to 99 lose. The
// cast makes a negative chance a huge number, so it wins on every draw, as any chance of 100 or
// more does.
bool decidesWin(uint32_t draw, int winChance) {
    return draw % 100u < static_cast<uint32_t>(winChance);
}

// A negative key means the line earns nothing. The chance test takes the random source and runs
// only when a win is wanted and a key was found; testing it in other cases could shift the random
// sequence and change later spins of the same seed.
bool agrees(const SpinTable& table, bool win, int key, engine::RandomSource& random) {
    return win ? key >= 0 && table.passesChance(key, random) : key < 0;
}

void logUnsettled(SlotsDataManager& rules, const SpinDraw& draw) {
    engine::log(
        "Outcome selection for machine \"%s\" stopped after %lld draws: no draw met the decision \"%s\"",
        rules.getSpinPrefix().c_str(), static_cast<long long>(draw.draws), draw.win ? "win" : "loss");
}

}  // namespace

// The decision is drawn first and stays fixed; only the reels are redrawn until they agree with
// it. Both branches run the same loop, one on a single line index and the other on three separate
// stops.
SpinDraw OutcomeSelection::drawOutcome(SlotsDataManager& rules, const SpinTable& table) {
    // The source cannot change during a spin; looked up once, not at every draw.
    engine::RandomSource& random = engine::randomSource();
    SpinDraw draw;
    draw.win = decidesWin(random.arc4random(), rules.getWinChance());
    if (table.hasLineTable()) {
        uint32_t index = 0;
        while (draw.draws < kMaxOutcomeDraws) {
            index = table.drawLineIndex(rules, random);
            ++draw.draws;
            if (agrees(table, draw.win, table.selectionKeyOfIndex(index), random)) {
                draw.settled = true;
                break;
            }
        }
        // The index outlives the loop, so a selection that hits the bound still reports its last
        // draw, with settled left false.
        draw.line = table.lineOfIndex(index);
        draw.figures = table.figuresOfIndex(index);
    } else {
        std::array<int, 3> stops{0, 0, 0};
        while (draw.draws < kMaxOutcomeDraws) {
            stops = table.drawStops(rules, random);
            ++draw.draws;
            if (agrees(table, draw.win, table.figuresAt(stops).selectionKey(), random)) {
                draw.settled = true;
                break;
            }
        }
        draw.line = table.lineAt(stops);
        draw.figures = table.figuresAt(stops);
    }
    if (!draw.settled) logUnsettled(rules, draw);
    return draw;
}

SpinDraw OutcomeSelection::drawOutcomeHoldingReel(SlotsDataManager& rules, const SpinTable& table,
                                                  int heldReel, int heldIdentifier) {
    // A reel outside 0 to 2 becomes an open spin before any random number is taken.
    if (heldReel < 0 || heldReel > 2) return drawOutcome(rules, table);
    engine::RandomSource& random = engine::randomSource();
    SpinDraw draw;
    draw.win = decidesWin(random.arc4random(), rules.getWinChance());

    // The identifiers each drawn reel may stop on: every one without a free-spin symbol.
    std::array<std::vector<int>, 3> allowed;
    // Repeated identifiers stay in the lists. A reel with an empty strip offers 0, while one
    // holding nothing but free-spin symbols ends with an empty list.
    for (int reel = 0; reel < 3; ++reel) {
        if (reel == heldReel) continue;
        if (table.strip(reel).empty()) allowed[reel] = {0};
        for (int identifier : table.strip(reel)) {
            if (!table.isFreeSpinSymbol(identifier)) allowed[reel].push_back(identifier);
        }
    }
    // The two drawn reels in ascending order: holding 0 leaves 1 and 2, holding 1 leaves 0 and 2,
    // holding 2 leaves 0 and 1.
    const int firstFree = heldReel == 0 ? 1 : 0;
    const int secondFree = heldReel == 2 ? 1 : 2;
    auto lineOf = [&](int first, int second) {
        std::array<int, 3> line{0, 0, 0};
        line[heldReel] = heldIdentifier;
        line[firstFree] = first;
        line[secondFree] = second;
        return line;
    };

    // Tries every allowed pair beside the held symbol, without taking random numbers, to learn
    // which decisions can be met. A key counts towards a win only when its canGive flag is set.
    bool canWin = false;
    bool canLose = false;
    for (int first : allowed[firstFree]) {
        for (int second : allowed[secondFree]) {
            const int key = table.figuresOf(lineOf(first, second)).selectionKey();
            canWin = canWin || (key >= 0 && table.keys()[static_cast<std::size_t>(key)].canGive);
            canLose = canLose || key < 0;
        }
    }
    // This return must precede the draw loop, which does not count rejected pairs and would spin
    // forever if no pair were allowed. The outcome has zero draws and is not settled.
    if (!canWin && !canLose) {
        engine::log(
            "Outcome selection for machine \"%s\": no stop of the drawn reels avoids a free-spin symbol",
            rules.getSpinPrefix().c_str());
        draw.line = lineOf(allowed[firstFree].empty() ? 0 : allowed[firstFree].front(),
                           allowed[secondFree].empty() ? 0 : allowed[secondFree].front());
        draw.figures = table.figuresOf(draw.line);
        return draw;
    }
    // At least one flag is true here, so the two lines cannot undo each other: a win turned into a
    // loss means canLose holds.
    if (draw.win && !canWin) draw.win = false;
    if (!draw.win && !canLose) draw.win = true;

    // One reel's draw: the identifier and whether it may stand.
    auto drawReel = [&](int reel, int& identifier) {
        const std::vector<int>& strip = table.strip(reel);
        if (strip.empty()) {
            identifier = 0;
            return true;
        }
        // Picks a stop, not a distinct identifier, so a symbol on 3 of 20 stops is three times as
        // likely as one on a single stop.
        identifier = strip[random.arc4random() % strip.size()];
        return !table.isFreeSpinSymbol(identifier);
    };
    while (draw.draws < kMaxOutcomeDraws) {
        int first = 0;
        int second = 0;
        // Both reels are drawn before either is judged, so a rejected pair uses up the numbers of
        // both.
        const bool firstAllowed = drawReel(firstFree, first);
        const bool secondAllowed = drawReel(secondFree, second);
        if (!firstAllowed || !secondAllowed) continue;
        draw.line = lineOf(first, second);
        ++draw.draws;
        draw.figures = table.figuresOf(draw.line);
        if (agrees(table, draw.win, draw.figures.selectionKey(), random)) {
            draw.settled = true;
            return draw;
        }
    }
    logUnsettled(rules, draw);
    return draw;
}

// The win flag is the decision, after any turn made for a held reel; it matches the reward key
// only when settled is true.
SpinOutcome OutcomeSelection::outcomeOf(const SpinTable& table, const SpinDraw& draw) {
    SpinOutcome outcome;
    outcome.result = table.resultText(draw);
    outcome.rewardKey = table.keyText(draw.figures.selectionKey());
    outcome.win = draw.win;
    outcome.settled = draw.settled;
    outcome.draws = draw.draws;
    return outcome;
}
