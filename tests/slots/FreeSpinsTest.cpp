// Free spins that play themselves, special free spins that hold the middle reel and pay the line
// as shown, and level-ups announced by the level-unlock popup.

#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "SlotsDataManager.h"
#include "SlotsFixture.h"
#include "UserData.h"

using namespace engine;
using slotstest::SlotScreenTest;

namespace {

// 14 on the line awards three free spins, 16 two special ones; 4_4_4 pays 5 a unit of bet.
testsupport::MachineBuilder freeSpinMachine() {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.symbol(14, {{"freeSpin", true}, {"freeSpinCount", 3}});
    machine.symbol(16, {{"freeSpin", true}, {"specialFreeSpin", true}, {"freeSpinCount", 2}});
    machine.reward("4_4_4", 5);
    return machine;
}

LevelUnlockPopupUI* popupOf(CustomSlotsUI* screen) {
    for (const auto& child : screen->getChildren()) {
        if (auto* popup = dynamic_cast<LevelUnlockPopupUI*>(child.get())) {
            EXPECT_EQ(popup->getLocalZOrder(), kPopupZOrder);
            return popup;
        }
    }
    return nullptr;
}

// Frames until the spin under way has ended: reels stopped, nudged or its win presented.
int finishSpin(engine::testing::TestDriver& driver, CustomSlotsUI* screen) {
    int frames = 0;
    while (screen->isBusy() && frames < 2000) {
        driver.step();
        ++frames;
    }
    return frames;
}

// Frames until the next spin starts by itself.
int waitForSpin(engine::testing::TestDriver& driver, CustomSlotsUI* screen) {
    int frames = 0;
    while (!screen->isSpinRunning() && frames < 1000) {
        driver.step();
        ++frames;
    }
    return frames;
}

}  // namespace

TEST_F(SlotScreenTest, FreeSpinsAreAwardedAndPlayThemselvesTwoSecondsApart) {
    setCredits(1000);
    CustomSlotsUI* screen = openFixture(freeSpinMachine());
    ASSERT_NE(screen, nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    scriptSpin(false, {14, 13, 13});
    screen->spinSelector(nullptr);
    finishSpin(driver_, screen);
    EXPECT_EQ(rules->getFreeSpinCount(), 3);
    EXPECT_FALSE(rules->isSpecialFreeSpin());
    EXPECT_EQ(label("m_message")->getString(), "Free Spins Remaining: 3");
    // The free-spin symbol on the line is lit.
    EXPECT_EQ(screen->getReelItem(0, screen->getCentreIndex(0))->getNumberOfRunningActions(), 1u);
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 990);

    // The buttons are refused while free spins run.
    screen->spinSelector(nullptr);
    screen->changeBetSelector(nullptr);
    EXPECT_FALSE(screen->isSpinRunning());
    EXPECT_EQ(screen->getCurrentBet(), 10);

    // Each gap runs from the frame a spin ends (its button enabled again) to the next start.
    MenuItemImage* button = driver_.findMember<MenuItemImage>("m_spinButton");
    std::vector<int> gaps;
    std::vector<std::string> messages;
    for (int spin = 0; spin < 3; ++spin) {
        int gap = 0;
        if (spin > 0) {
            // A win presentation draws its sound in the frame after the end; script the next spin after it.
            driver_.step();
            gap = 1;
        }
        scriptSpin(spin == 1, spin == 1 ? std::vector<int>{4, 4, 4} : std::vector<int>{13, 5, 13});
        gaps.push_back(gap + waitForSpin(driver_, screen));
        messages.push_back(label("m_message")->getString());
        while (!button->isEnabled()) driver_.step();
    }
    EXPECT_EQ(gaps, (std::vector<int>{120, 120, 120}));
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Free Spins Remaining: 2", "Free Spins Remaining: 1", "Good Luck!"}));
    EXPECT_EQ(rules->getFreeSpinCount(), 0);
    EXPECT_EQ(label("m_message")->getString(), "Good Luck!");
    // Free spins cost nothing; the win of the second is paid.
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 990 + 50);
    EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), 4);
    // No spin starts by itself afterwards.
    EXPECT_EQ(waitForSpin(driver_, screen), 1000);
}

TEST_F(SlotScreenTest, FreeSpinsShowNoFreeSpinSymbolWhileMoreRemain) {
    CustomSlotsUI* screen = openFixture(freeSpinMachine());
    ASSERT_NE(screen, nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->addFreeSpins(30, false);
    screen->processSpin(0);
    int restricted = 0;
    for (int spin = 0; spin < 30 && screen->isSpinRunning(); ++spin) {
        // The spin under way has already used its free spin.
        const int remaining = rules->getFreeSpinCount();
        finishSpin(driver_, screen);
        const std::string line = screen->getCurrentResultString();
        if (remaining > 0) {
            ++restricted;
            EXPECT_EQ(line.find("14"), std::string::npos) << line;
            EXPECT_EQ(line.find("16"), std::string::npos) << line;
        }
        waitForSpin(driver_, screen);
    }
    EXPECT_GE(restricted, 29);
}

TEST_F(SlotScreenTest, TheLastFreeSpinDrawsOpenlyAndCanWinMoreFreeSpins) {
    setCredits(1000);
    CustomSlotsUI* screen = openFixture(freeSpinMachine());
    ASSERT_NE(screen, nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->addFreeSpins(2, false);

    // With one more to come, a drawn free-spin symbol is redrawn: the scripted 14 never lands.
    scriptSpin(false, {14, 13, 13});
    const int redrawn[] = {13, 5, 13};
    for (int reel = 0; reel < 3; ++reel)
        random_->queueArc4random(static_cast<uint32_t>(positionOf(reel, redrawn[reel])));
    screen->processSpin(0);
    EXPECT_EQ(rules->getFreeSpinCount(), 1);
    EXPECT_EQ(screen->getResult(), "13_5_13");
    finishSpin(driver_, screen);
    EXPECT_EQ(rules->getFreeSpinCount(), 1);

    // The last one is drawn with none left, so its 14 stays and awards three more.
    scriptSpin(false, {14, 13, 13});
    waitForSpin(driver_, screen);
    EXPECT_EQ(rules->getFreeSpinCount(), 0);
    EXPECT_EQ(screen->getResult(), "14_13_13");
    finishSpin(driver_, screen);
    EXPECT_EQ(screen->getCurrentResultString(), "14_13_13");
    EXPECT_EQ(rules->getFreeSpinCount(), 3);
    EXPECT_EQ(label("m_message")->getString(), "Free Spins Remaining: 3");
    // They play themselves, and none of them is paid for.
    EXPECT_LT(waitForSpin(driver_, screen), 1000);
    EXPECT_EQ(rules->getFreeSpinCount(), 2);
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 1000);
}

TEST_F(SlotScreenTest, SpecialFreeSpinsLeftBehindDoNotFollowThePlayerToTheNextMachine) {
    setCredits(1000);
    CustomSlotsUI* screen = openFixture(freeSpinMachine());
    ASSERT_NE(screen, nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    scriptSpin(false, {16, 4, 13});
    screen->spinSelector(nullptr);
    finishSpin(driver_, screen);
    ASSERT_TRUE(rules->isSpecialFreeSpin());
    ASSERT_EQ(rules->getFreeSpinCount(), 2);

    // The player leaves for another machine before the special free spins have played.
    screen = openShipped("SuperSpin", "SuperSpin");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(rules->isFreeSpin());
    EXPECT_FALSE(rules->isSpecialFreeSpin());
    // Its first paid spin turns every reel and its free-spin symbol (36, reel 2) awards free spins.
    scriptSpin(false, {26, 34, 36});
    screen->spinSelector(nullptr);
    ASSERT_TRUE(screen->isSpinRunning());
    EXPECT_NE(screen->getStepsToGo(1), 0);
    finishSpin(driver_, screen);
    EXPECT_EQ(screen->getCurrentResultString(), "26_34_36");
    EXPECT_EQ(rules->getFreeSpinCount(), 5);
    EXPECT_FALSE(rules->isSpecialFreeSpin());
}

TEST_F(SlotScreenTest, SpecialFreeSpinsHoldTheMiddleReelAndPayTheLineAsShown) {
    setCredits(1000);
    CustomSlotsUI* screen = openFixture(freeSpinMachine());
    ASSERT_NE(screen, nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // The awarding spin leaves a 4 on the middle reel.
    scriptSpin(false, {16, 4, 13});
    screen->spinSelector(nullptr);
    finishSpin(driver_, screen);
    ASSERT_EQ(screen->getCurrentResultString(), "16_4_13");
    EXPECT_EQ(rules->getFreeSpinCount(), 2);
    EXPECT_TRUE(rules->isSpecialFreeSpin());

    // First special spin: a win, drawn on reels 0 and 2 only, around the 4 that stays.
    SlotItem* middle = screen->getReelItem(1, screen->getCentreIndex(1));
    const float middleY = middle->getPositionY();
    scriptSpin(true, {4, 4, 4}, {0, 2});
    waitForSpin(driver_, screen);
    EXPECT_EQ(screen->getResult(), "4_4_4");
    EXPECT_EQ(screen->getStepsToGo(1), 0);
    EXPECT_NE(screen->getStepsToGo(0), 0);
    EXPECT_NE(screen->getStepsToGo(2), 0);
    for (int frame = 0; frame < 40; ++frame) {
        driver_.step();
        EXPECT_EQ(screen->getReelItem(1, screen->getCentreIndex(1)), middle);
        EXPECT_EQ(middle->getPositionY(), middleY);
    }
    finishSpin(driver_, screen);
    EXPECT_EQ(screen->getCurrentResultString(), "4_4_4");
    EXPECT_EQ(screen->getLastWin(), 50);
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 990 + 50);

    // Second (last) special spin: the special state ends with it.
    scriptSpin(false, {13, 4, 5}, {0, 2});
    waitForSpin(driver_, screen);
    EXPECT_EQ(screen->getResult(), "13_4_5");
    finishSpin(driver_, screen);
    EXPECT_EQ(rules->getFreeSpinCount(), 0);
    EXPECT_FALSE(rules->isSpecialFreeSpin());
    EXPECT_EQ(waitForSpin(driver_, screen), 1000);
}

TEST_F(SlotScreenTest, ASpecialFreeSpinThatCannotWinWithTheHeldSymbolIsDrawnAsALoss) {
    CustomSlotsUI* screen = openFixture(freeSpinMachine());
    ASSERT_NE(screen, nullptr);
    // The awarding spin leaves blank 13 on the middle reel: no line can pay through it.
    scriptSpin(false, {16, 13, 13});
    screen->spinSelector(nullptr);
    finishSpin(driver_, screen);
    ASSERT_TRUE(SlotsDataManager::sharedManager()->isSpecialFreeSpin());
    // The decision says win; the draw that follows is a loss with the 13 held.
    scriptSpin(true, {4, 13, 4}, {0, 2});
    waitForSpin(driver_, screen);
    EXPECT_EQ(screen->getResult(), "4_13_4");
    EXPECT_EQ(screen->getRewardKeyOfSpin(), "");
    finishSpin(driver_, screen);
    EXPECT_EQ(screen->getLastWin(), 0);
}

TEST_F(SlotScreenTest, ALevelReachedDuringFreeSpinsIsAnnouncedAfterTheLastOne) {
    setTotalSpins(4);  // 400 points; level 2 comes at 500
    CustomSlotsUI* screen = openFixture(freeSpinMachine());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(UserData::getInstance()->getCurrentLevel(), 1);
    scriptSpin(false, {14, 13, 13});
    screen->spinSelector(nullptr);
    finishSpin(driver_, screen);
    EXPECT_EQ(UserData::getInstance()->getCurrentLevel(), 2);
    EXPECT_TRUE(screen->isLevelUpPending());
    EXPECT_EQ(popupOf(screen), nullptr);
    for (int spin = 0; spin < 3; ++spin) {
        scriptSpin(false, {13, 5, 13});
        waitForSpin(driver_, screen);
        EXPECT_EQ(popupOf(screen), nullptr) << "spin " << spin;
        finishSpin(driver_, screen);
    }
    EXPECT_FALSE(screen->isLevelUpPending());
    LevelUnlockPopupUI* popup = popupOf(screen);
    ASSERT_NE(popup, nullptr);
    // Level 2 pays 200 credits, added to the win shown.
    EXPECT_EQ(driver_.findMember<Label>("m_levelNumberLabel", popup)->getString(), "2");
    EXPECT_EQ(driver_.findMember<Label>("m_creditsLabel", popup)->getString(), "200");
    EXPECT_EQ(label("m_winnerPaid")->getString(), "200");
}

TEST_F(SlotScreenTest, LevelUpRewardsCreditsOrAnnounceAMachine) {
    struct Case {
        const char* name;
        double spinsBefore;
        int level;
        bool credit;
    };
    // The shipped levels: level 2 pays 200 credits, level 3 unlocks a machine.
    const Case cases[] = {{"credit", 4, 2, true}, {"machine unlock", 12, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTotalSpins(c.spinsBefore);
        setCredits(1000);
        CustomSlotsUI* screen = openFixture(freeSpinMachine());
        ASSERT_NE(screen, nullptr);
        scriptSpin(true, {4, 4, 4});
        screen->spinSelector(nullptr);
        finishSpin(driver_, screen);
        EXPECT_EQ(UserData::getInstance()->getCurrentLevel(), c.level);
        LevelUnlockPopupUI* popup = popupOf(screen);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(driver_.findByMember("m_creditsWinNode", popup)->isVisible(), c.credit);
        EXPECT_EQ(driver_.findByMember("m_machineWinNode", popup)->isVisible(), !c.credit);
        EXPECT_EQ(driver_.findMember<Label>("m_levelNumberLabel", popup)->getString(),
                  std::to_string(c.level));
        const int bonus = c.credit ? 200 : 0;
        if (c.credit) {
            EXPECT_EQ(driver_.findMember<Label>("m_creditsLabel", popup)->getString(), "200");
        }
        EXPECT_EQ(screen->getLastWin(), 50 + bonus);
        EXPECT_EQ(label("m_winnerPaid")->getString(), std::to_string(50 + bonus));
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 990 + 50 + bonus);
        EXPECT_DOUBLE_EQ(screen->getCurrentCredits(), 990 + 50 + bonus);
        // Its close button returns to the screen unchanged.
        Node* close = driver_.findByTag(LevelUnlockPopupUI::kTagClose, popup);
        ASSERT_NE(close, nullptr);
        driver_.tapNode(close);
        driver_.step(2);
        EXPECT_EQ(popupOf(screen), nullptr);
        EXPECT_FALSE(screen->isBusy());
    }
}

TEST_F(SlotScreenTest, TheLevelUpPopupsLobbyButtonLeavesTheScreen) {
    setTotalSpins(4);
    CustomSlotsUI* screen = openFixture(freeSpinMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {13, 5, 13});
    screen->spinSelector(nullptr);
    finishSpin(driver_, screen);
    LevelUnlockPopupUI* popup = popupOf(screen);
    ASSERT_NE(popup, nullptr);
    // The popup swallows touches: the spin button under it does not react.
    driver_.tapNode(driver_.findByMember("m_spinButton"));
    EXPECT_FALSE(screen->isSpinRunning());
    driver_.tapNode(driver_.findByTag(LevelUnlockPopupUI::kTagLobby, popup));
    driver_.advance(1.2);
    EXPECT_EQ(driver_.findByMember("m_slotsBG"), nullptr);
    EXPECT_NE(driver_.findByMember("m_deluxSlotsButton"), nullptr);
    screen_ = nullptr;
}
