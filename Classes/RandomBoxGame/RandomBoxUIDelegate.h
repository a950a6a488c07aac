#pragma once

/// Told the prize of the random box pick.
class RandomBoxUIDelegate {
public:
    /// The prize as a multiple of the current bet.
    virtual void giveRandomBoxReward(int multiplier) = 0;

protected:
    ~RandomBoxUIDelegate() = default;
};
