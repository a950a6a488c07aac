#pragma once

#include <memory>
#include <string>

#include "LevelsTable.h"
#include "engine/base/Ref.h"
#include "engine/base/Variant.h"

/// The player's record: balance, device identifier, spin count (points, level, progress) and the
/// gift-box and double-earnings timers in the settings store; slot prefix, levels table and
/// mini-game rotation in memory.
class UserData : public engine::Ref {
public:
    /// The shared instance, created (and init run) on the first call; it lives until the program ends.
    static UserData* getInstance();
    /// A separate auto-released instance (reads the levels file anew); the game uses getInstance.
    static UserData* create();

    UserData() = default;
    ~UserData() override = default;
    /// Reads the levels file; a missing or broken one is logged and leaves the table empty.
    virtual bool init();

    double getMyCredit();
    void updateMyCredit(double credit);
    void setMyDeviceUDID(std::string udid);
    std::string getMyDeviceUDID();
    bool haveDeviceUDID();

    double getTotalSpinsCount();
    void incrementTotlalSpinsCount();
    int getCurrentPoints();
    int getCurrentLevel();
    /// Whether counting one more spin takes the player to a new level.
    bool nextSpinReachesLevel();
    float getCurrentProgressPercent();
    /// The level and the progress towards the next one, in percent, from one reading of the spins.
    struct LevelProgress {
        int level = 0;
        float percent = 0.0f;
    };
    LevelProgress getLevelProgress();

    bool canShowGiftBox();
    /// Records now as the gift-box time when the gift box may be offered, the check and the record
    /// in one store transaction, so another game on the same store cannot offer it too. False when
    /// it may not be offered or the store refused the record.
    bool claimGiftBox();
    void updateGiftBoxLastShownTime();
    double getGiftBoxLastShownTime();

    void addDoubleWinTime(int seconds);
    int getRemainingDoubleWinTime();

    std::string getSlotPrefix();
    void setSlotPrefix(std::string prefix);

    /// The levels file as read at creation (empty when it could not be used).
    const engine::VariantMap& getLevels() const { return levels_->document(); }

    /// Which bonus game the slot screen offers next (0 random box, 1 wheel, else match-three).
    int miniGameIndex = 0;

private:
    std::string slotPrefix = "Delux";
    std::shared_ptr<const LevelsTable> levels_ = LevelsTable::empty();
};
