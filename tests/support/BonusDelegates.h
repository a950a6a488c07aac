#pragma once

// Delegates for the overlays the slot screen lays over itself, recording what they are told so a
// test can play one over a plain screen. Inline: only programs that link the game include this.

#include <string>
#include <utility>
#include <vector>

#include "GiftBox/GiftBoxDelegate.h"
#include "RandomBoxGame/RandomBoxUIDelegate.h"
#include "WheelMiniGame/WheelMiniGameUIDelegate.h"

namespace testsupport {

/// Records every prize the wheel gives.
class RecordingWheelDelegate final : public WheelMiniGameUIDelegate {
public:
    void giveWheelReward(int amount, std::string type) override {
        prizes.emplace_back(amount, std::move(type));
    }
    std::vector<std::pair<int, std::string>> prizes;
};

/// Records every total the random box gives.
class RecordingBoxDelegate final : public RandomBoxUIDelegate {
public:
    void giveRandomBoxReward(int multiplier) override { totals.push_back(multiplier); }
    std::vector<int> totals;
};

/// Records every operation the gift box calls.
class RecordingGiftDelegate : public GiftBoxDelegate {
public:
    void updateLabels() override { ++otherCalls; }
    void syncCredits() override { ++otherCalls; }
    void updateSpinButton() override { ++otherCalls; }
    bool giftboxReward(int amount) override {
        rewards.push_back(amount);
        return credits;
    }
    /// What giftboxReward answers: whether the prize was credited.
    bool credits = true;

    std::vector<int> rewards;
    int otherCalls = 0;
};

}  // namespace testsupport
