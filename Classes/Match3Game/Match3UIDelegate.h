#pragma once

/// Told the prize of the match-three card flip.
class Match3UIDelegate {
public:
    /// The prize as a multiple of the current bet.
    virtual void giveMatch3Reward(int multiplier) = 0;

protected:
    ~Match3UIDelegate() = default;
};
