#pragma once

/// What the gift box asks of the screen it lies over: refresh the displays and credit the prize.
class GiftBoxDelegate {
public:
    virtual void updateLabels() = 0;
    virtual void syncCredits() = 0;
    virtual void updateSpinButton() = 0;
    /// The player collected a prize of that many credits; false when it could not be credited.
    virtual bool giftboxReward(int amount) = 0;

protected:
    ~GiftBoxDelegate() = default;
};
