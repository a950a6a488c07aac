#pragma once

// Delegates for the overlays the slot screen lays over itself, recording what they are told so a
// test can play one over a plain screen. Inline: only programs that link the game include this.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GiftBox/GiftBoxDelegate.h"
#include "Match3Game/Match3UIDelegate.h"
#include "RandomBoxGame/RandomBoxUIDelegate.h"
#include "WheelMiniGame/WheelMiniGameUIDelegate.h"
#include "engine/testing/TestDriver.h"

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

/// Records every report of the match-three game and the frame it came in.
class RecordingMatch3Delegate final : public Match3UIDelegate {
public:
    explicit RecordingMatch3Delegate(const engine::testing::TestDriver& driver) : driver_(driver) {}
    void giveMatch3Reward(int multiplier) override {
        multipliers.push_back(multiplier);
        frames.push_back(driver_.framesRun());
    }

    std::vector<int> multipliers;
    std::vector<uint64_t> frames;

private:
    const engine::testing::TestDriver& driver_;
};

/// Records every operation the gift box calls.
class RecordingGiftDelegate final : public GiftBoxDelegate {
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
