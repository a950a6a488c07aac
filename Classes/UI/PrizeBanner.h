#pragma once

#include <string>

namespace engine {
class Node;
class Label;
}  // namespace engine

/// The short banner a bonus game shows with its prize before it closes.
class PrizeBanner {
public:
    PrizeBanner() = delete;
    /// The node's name, for finding the banner.
    static constexpr const char* kName = "prizeBanner";

    /// Lays the banner over the game (replacing one already shown) and returns its label.
    static engine::Label* show(engine::Node* game, const std::string& text);
    /// The banner's label on the game, else null.
    static engine::Label* find(const engine::Node* game);
    /// "YOU WIN 250" at a known bet, else "YOU WIN 10 x BET".
    static std::string creditsText(int multiplier, int bet);
    /// "6 FREE SPINS" (one: "1 FREE SPIN").
    static std::string freeSpinsText(int count);
};
