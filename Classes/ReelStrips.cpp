/*
 * Turns configured symbols into circular strips and answers neighbour lookups on them, which the
 * nudge rule combines with the symbol records to replace blanks. A result travels as text: it is
 * split into three integers, changed reel by reel, then joined again. Nothing is stored here;
 * callers pass in the strips and rules. Blanks are told from symbols by being odd, so configured
 * symbol identifiers must be even.
 */
#include "ReelStrips.h"

#include <algorithm>
#include <charconv>

#include "GameUtils.h"
#include "SlotsDataManager.h"

namespace {

// Treats an absent reel and an empty strip alike, which also keeps the modulo in the neighbour
// lookups from dividing by zero.
const std::vector<int>* stripOf(const ReelStripMap& strips, int reel) {
    auto found = strips.find(reel);
    if (found == strips.end() || found->second.empty()) return nullptr;
    return &found->second;
}

// A symbol may occur several times and only its lowest position counts; blanks built by
// buildReelStrip have distinct numbers, so theirs is exact.
std::size_t firstPositionOf(const std::vector<int>& strip, int identifier) {
    for (std::size_t i = 0; i < strip.size(); ++i) {
        if (strip[i] == identifier) return i;
    }
    return 0;
}

}  // namespace

std::vector<int> ReelStrips::buildReelStrip(const engine::VariantList& symbols) {
    std::vector<int> strip;
    strip.reserve(symbols.size() * 2);
    for (std::size_t j = 0; j < symbols.size(); ++j) {
        // Blanks count 1, 3, 5 with the position, so symbols 2, 4, 6 give the strip 1, 2, 3, 4, 5,
        // 6.
        strip.push_back(static_cast<int>(2 * j + 1));
        strip.push_back(symbols[j].asInt());
    }
    return strip;
}

int ReelStrips::itemInReelAbove(const ReelStripMap& strips, int reel, int identifier) {
    const std::vector<int>* strip = stripOf(strips, reel);
    if (strip == nullptr) return 0;
    std::size_t i = firstPositionOf(*strip, identifier);
    // Index grows upwards and the top wraps to the bottom: on 1, 2, 3, 4, 5, 6, above 6 is 1.
    return (*strip)[(i + 1) % strip->size()];
}

int ReelStrips::itemInReelBelow(const ReelStripMap& strips, int reel, int identifier) {
    const std::vector<int>* strip = stripOf(strips, reel);
    if (strip == nullptr) return 0;
    std::size_t i = firstPositionOf(*strip, identifier);
    // Adding the size first keeps the unsigned index from wrapping below zero: for blank 1 in a
    // strip of six, (0 + 6 - 1) % 6 is 5, the top symbol.
    return (*strip)[(i + strip->size() - 1) % strip->size()];
}

std::string ReelStrips::nudgedResultString(const ReelStripMap& strips, const SlotsDataManager& rules,
                                           const std::string& result) {
    std::array<int, 3> identifiers = splitResult(result);
    for (int reel = 0; reel < 3; ++reel) {
        int shown = identifiers[reel];
        if (shown % 2 == 0) continue;
        int above = itemInReelAbove(strips, reel, shown);
        // The symbol above has priority, and a reel moves at most once. With blank 3 between 2 and
        // 4, a nudge of -1 on 4 shows 4 even if 2 has nudge 1.
        if (rules.slotItemRecord(above).nudge == -1) {
            identifiers[reel] = above;
            continue;
        }
        int below = itemInReelBelow(strips, reel, shown);
        if (rules.slotItemRecord(below).nudge == 1) identifiers[reel] = below;
    }
    return formatResult(identifiers);
}

// Results are split and formatted on every draw, so the common plain-decimal case avoids the C
// library's locale-aware conversions; anything else falls back to them for the same value.
std::array<int, 3> ReelStrips::splitResult(const std::string& result) {
    std::array<int, 3> identifiers{0, 0, 0};
    const char* const end = result.data() + result.size();
    const char* start = result.data();
    for (int piece = 0; piece < 3 && start <= end; ++piece) {
        const char* stop = std::find(start, end, '_');
        int value = 0;
        auto [parsed, error] = std::from_chars(start, stop, value);
        // An empty piece, trailing characters or an out-of-range number takes the fallback; a
        // partial parse is not accepted.
        if (error != std::errc() || parsed != stop || start == stop) {
            value = GameUtils::getIntFromString(std::string(start, stop));
        }
        identifiers[piece] = value;
        // After the last piece this passes the end and stops the loop, so "4_1" gives 4, 1, 0.
        start = stop + 1;
    }
    return identifiers;
}

// Built in place so that a short result (most are) fits the string without an allocation.
std::string ReelStrips::formatResult(int first, int second, int third) {
    char text[36];  // three times "-2147483648" and two separators
    char* end = text;
    for (int identifier : {first, second, third}) {
        if (end != text) *end++ = '_';
        end = std::to_chars(end, text + sizeof text, identifier).ptr;
    }
    return std::string(text, end);
}

std::string ReelStrips::formatResult(const std::array<int, 3>& identifiers) {
    return formatResult(identifiers[0], identifiers[1], identifiers[2]);
}
