#include "ReelStrips.h"

#include <cstdio>

#include "GameUtils.h"
#include "SlotsDataManager.h"

namespace {

const std::vector<int>* stripOf(const ReelStripMap& strips, int reel) {
    auto found = strips.find(reel);
    if (found == strips.end() || found->second.empty()) return nullptr;
    return &found->second;
}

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
        strip.push_back(static_cast<int>(2 * j + 1));
        strip.push_back(symbols[j].asInt());
    }
    return strip;
}

int ReelStrips::itemInReelAbove(const ReelStripMap& strips, int reel, int identifier) {
    const std::vector<int>* strip = stripOf(strips, reel);
    if (strip == nullptr) return 0;
    std::size_t i = firstPositionOf(*strip, identifier);
    return (*strip)[(i + 1) % strip->size()];
}

int ReelStrips::itemInReelBelow(const ReelStripMap& strips, int reel, int identifier) {
    const std::vector<int>* strip = stripOf(strips, reel);
    if (strip == nullptr) return 0;
    std::size_t i = firstPositionOf(*strip, identifier);
    return (*strip)[(i + strip->size() - 1) % strip->size()];
}

std::string ReelStrips::nudgedResultString(const ReelStripMap& strips, const SlotsDataManager& rules,
                                           const std::string& result) {
    std::array<int, 3> identifiers = splitResult(result);
    for (int reel = 0; reel < 3; ++reel) {
        int shown = identifiers[reel];
        if (shown % 2 == 0) continue;
        int above = itemInReelAbove(strips, reel, shown);
        if (rules.slotItemRecord(above).nudge == -1) {
            identifiers[reel] = above;
            continue;
        }
        int below = itemInReelBelow(strips, reel, shown);
        if (rules.slotItemRecord(below).nudge == 1) identifiers[reel] = below;
    }
    return formatResult(identifiers);
}

std::array<int, 3> ReelStrips::splitResult(const std::string& result) {
    std::array<int, 3> identifiers{0, 0, 0};
    std::size_t start = 0;
    for (int piece = 0; piece < 3 && start <= result.size(); ++piece) {
        std::size_t end = result.find('_', start);
        if (end == std::string::npos) end = result.size();
        identifiers[piece] = GameUtils::getIntFromString(result.substr(start, end - start));
        start = end + 1;
    }
    return identifiers;
}

std::string ReelStrips::formatResult(int first, int second, int third) {
    char text[40];
    std::snprintf(text, sizeof text, "%d_%d_%d", first, second, third);
    return text;
}

std::string ReelStrips::formatResult(const std::array<int, 3>& identifiers) {
    return formatResult(identifiers[0], identifiers[1], identifiers[2]);
}
