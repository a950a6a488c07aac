// The nudge phase of a spin that paid nothing: which reel moves which way, at what pace, with which
// sound, and the second evaluation of the pay line as it then stands.

#include "SlotsDataManager.h"
#include "SlotsFixture.h"
#include "UserData.h"

using namespace engine;
using slotstest::SlotScreenTest;

namespace {

// Reels 0 and 2: 2, 4, 6 ... 20 (strip 1, 2, 3, 4 ...); reel 1 starts 4, 2, so its blank 3 lies under
// the 2. Symbol 2 drops onto the pay line (nudge -1) and 2_2_2 pays 8 a unit of bet.
testsupport::MachineBuilder dropMachine() {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.reel(1, {4, 2, 6, 8, 10, 12, 14, 16, 18, 20});
    machine.symbol(2, {{"type", 2}, {"nudge", -1}});
    machine.reward("2_2_2", 8);
    return machine;
}

std::vector<std::string> nudgeSounds(const std::vector<std::string>& files) {
    std::vector<std::string> nudges;
    for (const std::string& file : files) {
        if (file.rfind("Sounds/nudge", 0) == 0) nudges.push_back(file);
    }
    return nudges;
}

}  // namespace

TEST_F(SlotScreenTest, ABlankUnderADroppingSymbolIsNudgedOntoTheLineAndPaid) {
    CustomSlotsUI* screen = openFixture(dropMachine());
    ASSERT_NE(screen, nullptr);
    setCredits(1000);
    screen->syncCredits();
    scriptSpin(true, {2, 3, 2});
    screen->spinSelector(nullptr);
    ASSERT_EQ(screen->getResult(), "2_3_2");
    EXPECT_EQ(screen->getRewardKeyOfSpin(), "2_2_2");

    // Reel 2 stops after 2 x its moves; the spin pays nothing and the phase begins.
    int frames = 0;
    while (screen->isSpinRunning() && frames < 400) {
        driver_.step();
        ++frames;
    }
    EXPECT_TRUE(screen->isNudging());
    EXPECT_TRUE(screen->isBusy());
    EXPECT_EQ(screen->getLastWin(), 0);
    EXPECT_FALSE(driver_.findMember<MenuItemImage>("m_spinButton")->isEnabled());
    EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), 0) << "counted only after the nudges";
    driver_.audio().clear();

    // Reel 0 shows a 2 (a kind): passed over. Reel 1: one move down at 1.2 points a frame.
    int soundFrame = -1;
    int stopFrame = -1;
    for (int frame = 1; frame <= 200 && screen->isNudging(); ++frame) {
        driver_.step();
        if (soundFrame < 0 && !nudgeSounds(effects()).empty()) soundFrame = frame;
        if (soundFrame > 0 && stopFrame < 0 && screen->getStepsToGo(1) == 0) stopFrame = frame;
        if (soundFrame > 0 && stopFrame < 0) {
            EXPECT_EQ(screen->getStepsToGo(1), 1);
        }
    }
    EXPECT_EQ(stopFrame - soundFrame, 46);
    EXPECT_EQ(nudgeSounds(effects()), std::vector<std::string>{"Sounds/nudge1.mp3"});
    EXPECT_FALSE(screen->isNudging());
    EXPECT_EQ(screen->getCurrentResultString(), "2_2_2");
    EXPECT_EQ(screen->getResult(), "2_2_2");
    EXPECT_EQ(screen->getLastWin(), 80);
    EXPECT_EQ(label("m_winnerPaid")->getString(), "80");
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 1000 - 10 + 80);
    EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), 1);
    EXPECT_TRUE(driver_.findMember<MenuItemImage>("m_spinButton")->isEnabled());
    // No stop sound and no bounce during the phase.
    for (const std::string& file : effects()) EXPECT_NE(file, "Sounds/reelStop.mp3");
    EXPECT_EQ(screen->getReelItem(1, screen->getCentreIndex(1))->getPositionY(), 382.0f);
}

TEST_F(SlotScreenTest, NudgesOfOneSpinSoundInTurnAndEachTakes46Frames) {
    CustomSlotsUI* screen = openFixture(dropMachine());
    ASSERT_NE(screen, nullptr);
    // Blank 1 lies under the 2 on reels 0 and 2, blank 3 under it on reel 1: three nudges.
    scriptSpin(true, {1, 3, 1});
    screen->spinSelector(nullptr);
    while (screen->isSpinRunning()) driver_.step();
    std::vector<int> moveFrames;
    int moving = 0;
    int frame = 0;
    while (screen->isNudging() && frame < 600) {
        driver_.step();
        ++frame;
        const bool anyMoving =
            screen->getStepsToGo(0) != 0 || screen->getStepsToGo(1) != 0 || screen->getStepsToGo(2) != 0;
        if (anyMoving) ++moving;
        if (!anyMoving && moving > 0) {
            moveFrames.push_back(moving);
            moving = 0;
        }
    }
    // 45 frames of 1.2 points and a landing frame of 1.0 each.
    EXPECT_EQ(moveFrames, (std::vector<int>{46, 46, 46}));
    EXPECT_EQ(nudgeSounds(effects()),
              (std::vector<std::string>{"Sounds/nudge1.mp3", "Sounds/nudge2.mp3", "Sounds/nudge1.mp3"}));
    EXPECT_EQ(screen->getCurrentResultString(), "2_2_2");
    EXPECT_EQ(screen->getLastWin(), 80);
}

TEST_F(SlotScreenTest, WhichWayABlankIsNudged) {
    struct Case {
        const char* name;
        int dropper;  // symbol with nudge -1, or 0
        int lifter;   // symbol with nudge 1, or 0
        int shown;    // on reel 0's pay line
        int steps;    // the move made
        int after;    // reel 0's pay line after the phase
    };
    // Strip of reel 0: ... 3:4, 4:blank 5, 5:6 ...
    const Case cases[] = {
        {"a dropping symbol above", 6, 0, 5, 1, 6},
        {"a lifting symbol below", 0, 4, 5, -1, 4},
        {"both: the one above wins", 6, 4, 5, 1, 6},
        {"a symbol of a kind is never moved", 6, 4, 8, 0, 8},
        {"neighbours that nudge the other way", 4, 6, 5, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
        if (c.dropper) machine.symbol(c.dropper, {{"type", c.dropper}, {"nudge", -1}});
        if (c.lifter) machine.symbol(c.lifter, {{"type", c.lifter}, {"nudge", 1}});
        CustomSlotsUI* screen = openFixture(machine);
        ASSERT_NE(screen, nullptr);
        scriptSpin(false, {c.shown, 13, 13});
        screen->spinSelector(nullptr);
        while (screen->isSpinRunning()) driver_.step();
        int seen = 0;
        for (int frame = 0; frame < 200 && screen->isNudging(); ++frame) {
            driver_.step();
            if (screen->getStepsToGo(0) != 0) seen = screen->getStepsToGo(0);
        }
        EXPECT_FALSE(screen->isNudging());
        EXPECT_EQ(seen, c.steps);
        EXPECT_EQ(screen->getReelItem(0, screen->getCentreIndex(0))->getItemID(), c.after);
        EXPECT_EQ(screen->getReelItem(0, screen->getCentreIndex(0))->getPositionY(), 382.0f);
        EXPECT_EQ(nudgeSounds(effects()).size(), c.steps != 0 ? 1u : 0u);
        // What the animated phase did is what the rule predicts.
        EXPECT_EQ(screen->getNudgedResultString(std::to_string(c.shown) + "_13_13"),
                  std::to_string(c.after) + "_13_13");
    }
}

TEST_F(SlotScreenTest, ALosingSpinWithoutNudgesStillWaitsItsFourSteps) {
    CustomSlotsUI* screen = openFixture(dropMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {4, 6, 8});
    screen->spinSelector(nullptr);
    while (screen->isSpinRunning()) driver_.step();
    ASSERT_TRUE(screen->isNudging());
    // Four steps 0.1 s apart, each scheduled in the frame after the one before.
    int frames = 0;
    while (screen->isNudging() && frames < 100) {
        driver_.step();
        ++frames;
    }
    EXPECT_EQ(frames, 27);
    EXPECT_TRUE(nudgeSounds(effects()).empty());
    EXPECT_EQ(screen->getCurrentResultString(), "4_6_8");
    EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), 1);
    EXPECT_FALSE(screen->isBusy());
}

TEST_F(SlotScreenTest, AWinningSpinNeverNudges) {
    testsupport::MachineBuilder machine = dropMachine();
    machine.reward("4_4_4", 3);
    CustomSlotsUI* screen = openFixture(machine);
    ASSERT_NE(screen, nullptr);
    scriptSpin(true, {4, 4, 4});
    screen->spinSelector(nullptr);
    while (screen->isSpinRunning()) driver_.step();
    EXPECT_FALSE(screen->isNudging());
    EXPECT_EQ(screen->getLastWin(), 30);
    EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), 1);
}
