#pragma once

#include <string>

/// Told the prize of the prize wheel.
class WheelMiniGameUIDelegate {
public:
    /// type "freeSpins": amount free spins; type "credit": amount times the current bet.
    virtual void giveWheelReward(int amount, std::string type) = 0;

protected:
    ~WheelMiniGameUIDelegate() = default;
};
