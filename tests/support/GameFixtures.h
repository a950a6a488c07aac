#pragma once

// Fixture pieces that need the game library, kept inline so that programs built without it (they
// link every source of this folder) do not need it: the build's resources, the first machine under
// its slot screen, a plain machine whose spins a test scripts, overlays laid over a screen, and
// small helpers over the player's progress and the platform messages.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "GameApplication.h"
#include "NativeBridge/NativeMessages.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UI/PopupZOrder.h"
#include "UserData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/HttpClient.h"
#include "engine/base/SettingsStore.h"
#include "engine/testing/TestDriver.h"
#include "support/ScriptedRandom.h"
#include "support/TestSupport.h"

namespace testsupport {

/// Sets the build's resource folder and the medium bucket's search paths; puts the old ones back.
class ResourcesGuard {
public:
    ResourcesGuard()
        : previousRoot_(engine::FileUtils::getInstance().getResourceRoot()),
          previousPaths_(engine::FileUtils::getInstance().getSearchPaths()) {
        engine::FileUtils::getInstance().setResourceRoot(VANTORELLE_RESOURCES_DIR);
        engine::FileUtils::getInstance().setSearchPaths(GameApplication::searchPathsFor(mediumResource));
    }
    ~ResourcesGuard() {
        engine::FileUtils::getInstance().setResourceRoot(previousRoot_);
        engine::FileUtils::getInstance().setSearchPaths(previousPaths_);
    }
    ResourcesGuard(const ResourcesGuard&) = delete;
    ResourcesGuard& operator=(const ResourcesGuard&) = delete;

private:
    std::string previousRoot_;
    std::vector<std::string> previousPaths_;
};

/// Loads the first machine's rules and shows its slot screen from now on; puts the player's slot
/// prefix back. The rules singleton outlives each test, so every test starts over on it.
class FirstMachineGuard {
public:
    FirstMachineGuard() {
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rules->setSpinPrefix("Delux");
        EXPECT_TRUE(rules->loadSlots("Delux").ok());
        previousSlotPrefix_ = UserData::getInstance()->getSlotPrefix();
        UserData::getInstance()->setSlotPrefix("DeluxSlots");
    }
    ~FirstMachineGuard() { UserData::getInstance()->setSlotPrefix(previousSlotPrefix_); }
    FirstMachineGuard(const FirstMachineGuard&) = delete;
    FirstMachineGuard& operator=(const FirstMachineGuard&) = delete;

private:
    std::string previousSlotPrefix_;
};

/// The first machine with no free spins, the first bonus game and the gift box far off; clears
/// the free spins again when destroyed.
class QuietMachineGuard : public FirstMachineGuard {
public:
    QuietMachineGuard() {
        SlotsDataManager::sharedManager()->endSpecialFreeSpins();
        UserData* player = UserData::getInstance();
        player->miniGameIndex = 0;
        player->updateGiftBoxLastShownTime();
    }
    ~QuietMachineGuard() {
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rules->addFreeSpins(-rules->getFreeSpinCount(), false);
        rules->endSpecialFreeSpins();
    }
};

/// The quiet first machine's pictures over a plain machine: ten plain symbols a reel (20 positions
/// with the blanks), one paying line 4_4_4, bets of 25 and 50. Puts the first bonus game back.
class PlainMachineGuard : public QuietMachineGuard {
public:
    static constexpr int kBet = 25;

    PlainMachineGuard() {
        MachineBuilder machine;
        machine.winChance(50);
        const std::vector<int> symbols{2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
        for (int reel = 0; reel < 3; ++reel) machine.reel(reel, symbols);
        for (int identifier : symbols) machine.plainSymbol(identifier);
        machine.reward("4_4_4", 5);
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rules->applyMachineTables("Delux", machine.build(), false);
        *rules->getBetsArray() = engine::VariantList{engine::Variant(kBet), engine::Variant(50)};
        rules->addFreeSpins(-rules->getFreeSpinCount(), false);
        rules->endSpecialFreeSpins();
    }
    ~PlainMachineGuard() { UserData::getInstance()->miniGameIndex = 0; }
};

/// Scripts the plain machine's next spin as a loss on the blanks at the bottom of every strip.
inline void scriptLoss(ScriptedRandom& random) {
    // The win decision is "number modulo 100 below the win chance"; then one stop a reel.
    random.queueArc4random(99);
    for (int reel = 0; reel < 3; ++reel) random.queueArc4random(0);
}

/// Runs frames until the test holds (checked before each frame); false after `limit` frames.
inline bool runUntil(engine::testing::TestDriver& driver, const std::function<bool()>& test,
                     int limit = 3000) {
    for (int frame = 0; frame < limit; ++frame) {
        if (test()) return true;
        driver.step();
    }
    return test();
}

/// Taps the slot screen's spin button and runs frames until the spin has been counted; false if it
/// never is.
inline bool playSpin(engine::testing::TestDriver& driver, CustomSlotsUI* screen, int limit = 3000) {
    UserData* player = UserData::getInstance();
    const double before = player->getTotalSpinsCount();
    if (!driver.tapNode(driver.findByMember("m_spinButton", screen))) return false;
    return runUntil(
        driver, [&] { return player->getTotalSpinsCount() > before; }, limit);
}

/// Lays an overlay (popup or bonus game) over a screen as the screens do, and runs one frame.
inline void layOver(engine::testing::TestDriver& driver, engine::Node* screen, engine::Node* overlay) {
    screen->addChild(overlay, kPopupZOrder);
    driver.step();
}

/// The first machine for a slot screen opened at one bet, with the gift box far off; puts the
/// bets back.
class SlotScreenAtBet : public FirstMachineGuard {
public:
    SlotScreenAtBet() : previousBets_(*SlotsDataManager::sharedManager()->getBetsArray()) {
        UserData::getInstance()->updateGiftBoxLastShownTime();
    }
    ~SlotScreenAtBet() { *SlotsDataManager::sharedManager()->getBetsArray() = previousBets_; }

    /// Runs the slot screen with the bet as its only step; two frames run.
    CustomSlotsUI* open(engine::testing::TestDriver& driver, int bet) {
        *SlotsDataManager::sharedManager()->getBetsArray() = engine::VariantList{engine::Variant(bet)};
        auto* slots = dynamic_cast<CustomSlotsUI*>(CustomSlotsUI::createSlotsUI());
        EXPECT_NE(slots, nullptr);
        if (!slots) return nullptr;
        driver.runNode(slots);
        driver.step(2);
        EXPECT_TRUE(slots->isRunning());
        return slots;
    }

private:
    engine::VariantList previousBets_;
};

/// Holds a fixture machine under the first machine's prefix (its pictures), unchecked, with the bets.
inline void holdFixtureMachine(const MachineBuilder& machine, const std::vector<int>& bets) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->applyMachineTables("Delux", machine.build(), false);
    engine::VariantList steps;
    for (int bet : bets) steps.emplace_back(bet);
    *rules->getBetsArray() = steps;
}

/// Builds the slot screen of the player's slot prefix from its layout and runs it in a new scene;
/// the recorded sounds and bridge messages start empty.
inline CustomSlotsUI* runSlotScreen(engine::testing::TestDriver& driver) {
    auto* screen = dynamic_cast<CustomSlotsUI*>(CustomSlotsUI::createSlotsUI());
    EXPECT_NE(screen, nullptr) << "layout " << UserData::getInstance()->getSlotPrefix() << "UI";
    if (!screen) return nullptr;
    driver.runNode(screen);
    // A later scene replaces the running one in the next frame.
    if (!screen->isRunning()) driver.step();
    EXPECT_TRUE(screen->isRunning());
    driver.audio().clear();
    driver.platform().clear();
    return screen;
}

/// Spins counted so far (100 points each), which set the player's level.
inline void setTotalSpins(double spins) {
    engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, spins);
}

/// The texts of the "showToast" messages sent so far.
inline std::vector<std::string> toasts(engine::testing::TestDriver& driver) {
    std::vector<std::string> texts;
    for (const auto& message : driver.platform().messages()) {
        if (message.method == NativeMessages::ShowToast)
            texts.push_back(engine::valueForKey(message.params.asMap(), NativeParams::Message).asString());
    }
    return texts;
}

/// A player of the first machine with a device id and 1,000 credits, scores posted to
/// `scoreServer` (none when empty) and the board at https://board.example; waits for the last
/// transfer and forgets both addresses when destroyed.
class LeaderboardPlayerGuard {
public:
    explicit LeaderboardPlayerGuard(const std::string& scoreServer = {}) {
        if (!scoreServer.empty()) ::setenv("VANTORELLE_SCORE_SERVER", scoreServer.c_str(), 1);
        ::setenv("VANTORELLE_LEADERBOARD_HOST", "https://board.example", 1);
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rules->setSpinPrefix("Delux");
        EXPECT_TRUE(rules->loadSlots("Delux").ok());
        UserData::getInstance()->setMyDeviceUDID(kDeviceId);
        UserData::getInstance()->updateMyCredit(1000);
    }
    ~LeaderboardPlayerGuard() {
        EXPECT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        ::unsetenv("VANTORELLE_SCORE_SERVER");
        ::unsetenv("VANTORELLE_LEADERBOARD_HOST");
    }
    LeaderboardPlayerGuard(const LeaderboardPlayerGuard&) = delete;
    LeaderboardPlayerGuard& operator=(const LeaderboardPlayerGuard&) = delete;

    static constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef";
};

}  // namespace testsupport
