// The pay of a spin, the win presentation, the balance and its displays, the bet and the controls.

#include "GameUtils.h"
#include "LobbyUI/MainLobbyUI.h"
#include "SlotsDataManager.h"
#include "SlotsFixture.h"
#include "UserData.h"
#include "engine/base/FileUtils.h"
#include "engine/base/PropertyList.h"
#include "engine/scene/EventKeyboard.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TransitionFade.h"

using namespace engine;
using slotstest::SlotScreenTest;

namespace {

// 2 is a wild of multiplier 2; 4_4_4 pays 5 a unit of bet.
testsupport::MachineBuilder payMachine() {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.symbol(2, {{"type", 2}, {"wild", true}, {"multiplier", 2}});
    machine.reward("4_4_4", 5);
    machine.reward("8_8_8", 7);
    // Two labels are named. At a bet of 10 they read 5 x 10 = 50 and 7 x 10 = 70, while m_reward3
    // stays unnamed and reads 0.
    machine.label(1, "4_4_4");
    machine.label(2, "8_8_8");
    return machine;
}

// Runs frames until the screen is neither spinning nor busy. Both are asked because a win keeps
// the screen busy after the reels have stopped. The limit of 1000 frames turns a spin that does
// not end into failed expectations instead of an endless loop.
void finishSpin(engine::testing::TestDriver& driver, CustomSlotsUI* screen) {
    for (int frame = 0; frame < 1000 && (screen->isBusy() || screen->isSpinRunning()); ++frame) driver.step();
}

}  // namespace

TEST_F(SlotScreenTest, PayIsMultiplierTimesBetTimesLineMultiplierDoubledUnderDoubleEarnings) {
    struct Case {
        const char* name;
        std::vector<int> line;
        bool doubled;
        int pay;
    };
    // The last case multiplies everything: 2, 2, 8 is paid as 8_8_8, so 7 x 10 = 70, times 2 for
    // each of the two wilds is 280, and double earnings make it 560.
    const Case cases[] = {
        {"plain line", {4, 4, 4}, false, 5 * 10},
        {"a wild doubles the line", {2, 4, 4}, false, 5 * 10 * 2},
        {"and double earnings double again", {2, 4, 4}, true, 5 * 10 * 2 * 2},
        {"two wilds", {2, 2, 8}, true, 7 * 10 * 4 * 2},
    };
    int64_t now = 1'400'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A day on for each case: any double earnings of the one before are over.
        now += 86'400;
        setClock(now);
        // Added after the clock has moved on, because the jump of a day would outlast the 600
        // seconds.
        if (c.doubled) UserData::getInstance()->addDoubleWinTime(600);
        // Confirms the starting state, so that a wrong pay below cannot come from double earnings
        // left on or not switched on.
        ASSERT_EQ(UserData::getInstance()->getRemainingDoubleWinTime() > 0, c.doubled);
        setCredits(1000);
        CustomSlotsUI* screen = openFixture(payMachine());
        ASSERT_NE(screen, nullptr);
        // The outcome is scripted before the spin starts, because spinSelector settles the result
        // at once and the reels then merely travel to it.
        scriptSpin(true, c.line);
        screen->spinSelector(nullptr);
        // No frame has run yet, so the bet of 10 is taken inside spinSelector itself and not when
        // the reels stop.
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 990) << "the bet is taken first";
        finishSpin(driver_, screen);
        EXPECT_EQ(screen->getLastWin(), c.pay);
        EXPECT_EQ(label("m_winnerPaid")->getString(), GameUtils::getFormattedStringFromNumber(c.pay));
        // The balance is held by UserData, repeated by the screen and written in the label, and
        // all three must agree. With one wild and no doubling that is 990 + 100 = 1090, shown as
        // "1,090".
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 990 + c.pay);
        EXPECT_DOUBLE_EQ(screen->getCurrentCredits(), 990 + c.pay);
        EXPECT_EQ(label("m_credit")->getString(), GameUtils::getFormattedStringFromNumber(990 + c.pay));
        // The counting label arrives at the balance shown with separators.
        driver_.step(120);
        CountLabel* counter = screen->getCreditCountLabel();
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->getString(), GameUtils::getFormattedStringFromNumber(990 + c.pay));
        // The hidden label keeps its text and position, while the counting label is drawn in its
        // place. Showing both would print two amounts over each other.
        EXPECT_FALSE(label("m_credit")->isVisible());
        EXPECT_TRUE(counter->isVisible());
        EXPECT_EQ(counter->getPosition(), label("m_credit")->getPosition());
    }
}

TEST_F(SlotScreenTest, AWinBlinksTheWinLabelLightsThePayLineAndPlaysAPayout) {
    CustomSlotsUI* screen = openFixture(payMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(true, {2, 4, 4});
    screen->spinSelector(nullptr);
    while (screen->isSpinRunning()) driver_.step();
    // The presentation starts in the frame after the reels stop.
    EXPECT_TRUE(screen->isShowingWin());
    // The reels have stopped but the win is still waiting to be presented, so the screen must
    // count as busy through this gap between the two.
    EXPECT_TRUE(screen->isBusy());
    // Drops the reels' stop sounds, so the list compared below holds nothing but the payout.
    driver_.audio().clear();
    // Queued after the spin has made its own draws, so the payout takes it. As a signed int the
    // value is -10, whose remainder by 4 would be -2; masking the bits gives 2 and so payout2.
    random_->queueArc4random(0xFFFFFFF6u);  // masked with 3: 2
    driver_.step();
    EXPECT_FALSE(screen->isShowingWin());
    ASSERT_EQ(effects(), std::vector<std::string>{"Sounds/payout2.mp3"});
    // The screen keeps the id of the payout sound, which is how the next spin can stop it.
    EXPECT_EQ(screen->getEffectSoundId(), driver_.audio().effects().back().id);
    // Once the last reel's bounce is over, only the lit animation runs on the pay line.
    driver_.step(9);
    // The sprites themselves are kept, not their indices: the next spin moves the centre on, and
    // the checks at the end must look at the sprites that were lit.
    SlotItem* centres[3];
    for (int reel = 0; reel < 3; ++reel) {
        centres[reel] = screen->getReelItem(reel, screen->getCentreIndex(reel));
        EXPECT_EQ(centres[reel]->getNumberOfRunningActions(), 1u) << "lit, reel " << reel;
        // The neighbour above the pay line runs nothing, which shows that the bounce is over and
        // that the one action on the centre is the light.
        EXPECT_EQ(screen->getReelItem(reel, screen->getCentreIndex(reel) + 1)->getNumberOfRunningActions(),
                  0u);
    }
    // 0.4 s normal, then the lit picture.
    driver_.step(21);
    EXPECT_EQ(centres[0]->getSpriteFrame(),
              SpriteFrameCache::getInstance().getSpriteFrameByName("Delux_slot_2_lit.png"));
    Label* winner = label("m_winnerPaid");
    EXPECT_GT(winner->getNumberOfRunningActions(), 0u);
    // Blinking hides the label at times; the next spin shows it, switches the lights off and stops
    // the payout sound.
    unsigned int payout = screen->getEffectSoundId();
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    // No frame runs between the spin and these checks, so the clearing up is part of starting the
    // spin. Stopping the blink alone could leave the label hidden, hence the separate check that
    // it is visible.
    EXPECT_TRUE(winner->isVisible());
    EXPECT_EQ(winner->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(winner->getString(), "0");
    EXPECT_TRUE(driver_.audio().effect(payout)->stopped);
    for (SlotItem* item : centres) {
        EXPECT_EQ(item->getNumberOfRunningActions(), 0u);
        // Stopping the animation would leave whichever picture was last set, so the normal one has
        // to be put back as well.
        EXPECT_EQ(item->getSpriteFrame(), SpriteFrameCache::getInstance().getSpriteFrameByName(
                                              SlotItem::normalFrameName(item->getItemID())));
    }
}

TEST_F(SlotScreenTest, ABetAboveTheBalanceIsRefusedWithAToast) {
    setCredits(40);
    // Even the lowest step, 50, is more than the 40 credits.
    CustomSlotsUI* screen = openFixture(payMachine(), {50, 100});
    ASSERT_NE(screen, nullptr);
    screen->spinSelector(nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Not enough credits"});
    EXPECT_FALSE(screen->isSpinRunning());
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 40);
    EXPECT_DOUBLE_EQ(screen->getCurrentCredits(), 40);
    // A refused spin must leave no trace: neither the balance nor the count of spins, from which
    // the level is worked out, may move.
    EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), 0);

    // With free spins running the same spin is played and costs nothing.
    SlotsDataManager::sharedManager()->addFreeSpins(1, false);
    scriptSpin(false, {13, 13, 13});
    // Called directly, because the player's own controls start nothing while free spins are
    // running. The bet is still 50 against 40 credits, so it is the free spin that lets it
    // through.
    screen->processSpin(0);
    EXPECT_TRUE(screen->isSpinRunning());
    // The one toast is that of the refusal above.
    EXPECT_EQ(toasts().size(), 1u);
    finishSpin(driver_, screen);
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 40);
}

TEST_F(SlotScreenTest, ABetEqualToTheBalanceIsAccepted) {
    // The boundary case: 50 credits against a bet of 50 leave exactly 0, so the refusal must ask
    // whether the bet is greater than the balance, not greater or equal.
    setCredits(50);
    CustomSlotsUI* screen = openFixture(payMachine(), {50});
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    EXPECT_TRUE(screen->isSpinRunning());
    EXPECT_TRUE(toasts().empty());
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 0);
    EXPECT_EQ(label("m_credit")->getString(), "0");
}

TEST_F(SlotScreenTest, ABetBelowOneStartsNothingAndShowsNothing) {
    setCredits(50);
    // The screen opens on the first step, here a bet of 0. The balance would cover it, so the
    // refusal rests on the bet alone and, unlike a bet that is too high, brings no toast.
    CustomSlotsUI* screen = openFixture(payMachine(), {0, 5});
    ASSERT_NE(screen, nullptr);
    screen->spinSelector(nullptr);
    EXPECT_FALSE(screen->isSpinRunning());
    EXPECT_TRUE(toasts().empty());
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 50);
}

TEST_F(SlotScreenTest, EntryShowsTheProfileAndCountsTheBalanceUp) {
    setCredits(1234567);
    setTotalSpins(7);  // 700 points: level 2, 200 of the 300 to level 3
    CustomSlotsUI* screen = openFixture(payMachine());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(label("m_message")->getString(), "Good Luck!");
    EXPECT_EQ(label("m_bet")->getString(), "10");
    EXPECT_EQ(label("m_winnerPaid")->getString(), "0");
    EXPECT_EQ(label("m_reward1")->getString(), "50");
    EXPECT_EQ(label("m_reward2")->getString(), "70");
    EXPECT_EQ(label("m_reward3")->getString(), "0") << "a label the machine does not name";
    EXPECT_EQ(label("m_levelLabel")->getString(), "Level 2");
    ASSERT_NE(screen->getLevelBar(), nullptr);
    // The wanted value is asked of UserData, so this checks that the bar shows the progress, not
    // how the progress is worked out.
    EXPECT_FLOAT_EQ(screen->getLevelBar()->getPercentage(),
                    UserData::getInstance()->getCurrentProgressPercent());
    EXPECT_EQ(screen->getLevelBar()->getParent(), driver_.findByMember("m_levelBarBG"));
    EXPECT_EQ(label("m_levelLabel")->getLocalZOrder(), 100);
    EXPECT_FALSE(label("m_closeWebViewLabel")->isVisible());
    // The node that is shown behind an open leaderboard must start hidden.
    EXPECT_FALSE(driver_.findByMember("m_colorNode")->isVisible());
    EXPECT_FALSE(label("m_credit")->isVisible());

    CountLabel* counter = screen->getCreditCountLabel();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->getTTFConfig().fontSize, 23.0f);
    // From 0 to 1,234,567 in 25 ticks of 0.01 s: at 1/60 s a frame that is well within 20 frames.
    std::vector<std::string> shown;
    // The 25 ticks take 0.25 s, which is 15 frames, so 20 leave a margin. A text is stored when it
    // differs from the one before, which makes shown a list of changes and not of frames.
    for (int frame = 0; frame < 20; ++frame) {
        driver_.step();
        if (shown.empty() || shown.back() != counter->getString()) shown.push_back(counter->getString());
    }
    EXPECT_EQ(counter->getString(), "1,234,567");
    ASSERT_GE(shown.size(), 2u);
    // One tick in the first frame (1/60 s holds one 0.01 s), then one or two a frame.
    EXPECT_EQ(shown.front(), "1,010,000");
    EXPECT_EQ(shown[1], "1,230,000");
}

// The checked load takes a machine whose labels name no reward; the pay table shows 0 there.
TEST_F(SlotScreenTest, PayTableLabelsWithoutARewardShowZeroOnALoadedMachine) {
    engine::Result<VariantMap> shipped = FileUtils::getInstance().readValueMap("DeluxSlotItems.plist");
    ASSERT_TRUE(shipped.ok()) << shipped.error();
    // A copy is altered, so the rest of the machine stays as shipped and loads normally.
    VariantMap machine = shipped.value();
    VariantMap& labels = machine["RewardLabel"].asMap();
    // The check on m_reward1 at the end rests on this label, so a change to the shipped file is
    // reported here first.
    ASSERT_EQ(valueForKey(labels, "1").asString(), "12_12_12");
    // Two ways to have no reward: label 3 names a line that does not pay, and label 5 has no entry
    // at all.
    labels["3"] = "2_4_6";
    labels.erase("5");
    // Written under the shipped name and before the screen opens, so that the load finds the
    // altered machine.
    folder_.write("DeluxSlotItems.plist", writeXmlPropertyList(Variant(machine)));

    CustomSlotsUI* screen = openShipped("DeluxSlots", "Delux");
    ASSERT_NE(screen, nullptr);
    const int bet = screen->getCurrentBet();
    ASSERT_GT(bet, 0);
    EXPECT_EQ(label("m_reward3")->getString(), "0");
    EXPECT_EQ(label("m_reward5")->getString(), "0");
    // The untouched top label must still show its real pay; otherwise zeros everywhere would pass
    // the two checks above.
    const int topPay =
        valueForKey(valueForKey(machine["Rewards"].asMap(), "12_12_12").asMap(), "multiplier").asInt();
    EXPECT_EQ(label("m_reward1")->getString(), GameUtils::getFormattedStringFromNumber(topPay * bet));
}

TEST_F(SlotScreenTest, TheBetButtonCyclesThroughTheStepsAndUpdatesThePayTable) {
    CustomSlotsUI* screen = openFixture(payMachine(), {10, 20, 50});
    ASSERT_NE(screen, nullptr);
    std::vector<std::string> bets;
    std::vector<std::string> rewards;
    // Three presses on three steps go once round, from index 0 to 1, 2 and back to 0. The 5 a unit
    // of bet gives 100, 250 and 50 in turn.
    for (int press = 0; press < 3; ++press) {
        ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_changeBetButton")));
        driver_.step();
        bets.push_back(label("m_bet")->getString());
        rewards.push_back(label("m_reward1")->getString());
    }
    EXPECT_EQ(bets, (std::vector<std::string>{"20", "50", "10"}));
    EXPECT_EQ(rewards, (std::vector<std::string>{"100", "250", "50"}));
    EXPECT_EQ(screen->getBetIndex(), 0);
    EXPECT_EQ(screen->getCurrentBet(), 10);
}

TEST_F(SlotScreenTest, TheBetCannotChangeWhileBusyOrDuringFreeSpins) {
    struct Case {
        const char* name;
        // Brings the freshly opened screen into the state in which the bet must stay as it is.
        std::function<void(CustomSlotsUI*)> make;
    };
    const Case cases[] = {
        {"reels moving",
         [this](CustomSlotsUI* screen) {
             scriptSpin(false, {13, 13, 13});
             screen->spinSelector(nullptr);
         }},
        {"free spins running",
         [](CustomSlotsUI*) { SlotsDataManager::sharedManager()->addFreeSpins(3, false); }},
        {"leaderboard open",
         [](CustomSlotsUI* screen) {
             UserData::getInstance()->setMyDeviceUDID("device-1");
             screen->leaderBoardSelector(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomSlotsUI* screen = openFixture(payMachine(), {10, 20, 50});
        ASSERT_NE(screen, nullptr);
        c.make(screen);
        // The selector is called directly, past the button, so the refusal has to lie in the
        // selector and not just in a disabled button.
        screen->changeBetSelector(nullptr);
        EXPECT_EQ(screen->getCurrentBet(), 10);
        EXPECT_EQ(label("m_bet")->getString(), "10");
        // Nor can a spin start (a free spin only starts by itself).
        const double credit = UserData::getInstance()->getMyCredit();
        const bool wasSpinning = screen->isSpinRunning();
        driver_.typeKey(EventKeyboard::KeyCode::KEY_SPACE);
        // Compared with the earlier state instead of with false, since in the first case the reels
        // are rightly turning.
        EXPECT_EQ(screen->isSpinRunning(), wasSpinning);
        if (!wasSpinning) {
            EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), credit);
        }
        // The manager is shared between screens, so free spins left over would reach the next
        // case. Adding the negative of the count brings it to 0: 3 + (-3), or 0 + 0 where none
        // were given.
        SlotsDataManager::sharedManager()->addFreeSpins(
            -SlotsDataManager::sharedManager()->getFreeSpinCount(), false);
        screen->closeLeaderBoard(nullptr);
    }
}

TEST_F(SlotScreenTest, KeysPressTheSpinAndBetButtons) {
    setCredits(1000);
    CustomSlotsUI* screen = openFixture(payMachine(), {10, 20, 50});
    ASSERT_NE(screen, nullptr);
    driver_.typeKey(EventKeyboard::KeyCode::KEY_B);
    // The step to 20 also sets what the Space below costs: 1000 - 20 = 980.
    EXPECT_EQ(screen->getCurrentBet(), 20);
    scriptSpin(false, {13, 13, 13});
    driver_.typeKey(EventKeyboard::KeyCode::KEY_SPACE);
    EXPECT_TRUE(screen->isSpinRunning());
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 980);
    // A second Space while the reels turn is refused, like a touch on the disabled button.
    driver_.typeKey(EventKeyboard::KeyCode::KEY_SPACE);
    driver_.typeKey(EventKeyboard::KeyCode::KEY_B);
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 980);
    EXPECT_EQ(screen->getCurrentBet(), 20);
    // The spin must be over before the popup is added; otherwise the keys would be refused because
    // of the moving reels, and the popup would prove nothing.
    finishSpin(driver_, screen);
    // A popup over the screen takes the keys' effect away as it takes the touches.
    Layer* popup = Layer::create();
    // A bare Layer is enough: what blocks the keys is a child at kPopupZOrder, not the type of the
    // popup.
    screen->addChild(popup, kPopupZOrder);
    driver_.typeKey(EventKeyboard::KeyCode::KEY_SPACE);
    driver_.typeKey(EventKeyboard::KeyCode::KEY_B);
    EXPECT_FALSE(screen->isSpinRunning());
    EXPECT_EQ(screen->getCurrentBet(), 20);
}

TEST_F(SlotScreenTest, TappingTheSpinButtonSpins) {
    setCredits(1000);
    CustomSlotsUI* screen = openFixture(payMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {13, 13, 13});
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_spinButton")));
    // The spin starts within the tap itself, so no frame is needed before the checks.
    EXPECT_TRUE(screen->isSpinRunning());
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 990);
}

TEST_F(SlotScreenTest, BackLeavesForTheLobbyThroughAOneSecondFade) {
    CustomSlotsUI* screen = openFixture(payMachine());
    ASSERT_NE(screen, nullptr);
    // It works whatever the reels are doing.
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    driver_.pressBack();
    // While the fade lasts, the transition is itself the running scene, which is how the test
    // recognises it and reads its length.
    auto* fade = dynamic_cast<TransitionFade*>(driver_.director().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 1.0f);
    // Slightly more than the fade's one second, so the lobby's scene has taken over by the next
    // line.
    driver_.advance(1.1);
    Scene* shown = driver_.scene();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<MainLobbyUI*>(shown->getChildren().front().get()), nullptr);
    // The machine screen went with the old scene, so the fixture must not keep its pointer to it.
    screen_ = nullptr;
}

TEST_F(SlotScreenTest, BackWithTheLeaderboardOpenOnlyClosesIt) {
    UserData::getInstance()->setMyDeviceUDID("device-7");
    CustomSlotsUI* screen = openFixture(payMachine());
    ASSERT_NE(screen, nullptr);
    screen->leaderBoardSelector(nullptr);
    ASSERT_TRUE(screen->isLeaderBoardShown());
    EXPECT_TRUE(driver_.findByMember("m_colorNode")->isVisible());
    // The same key that leaves the machine in the test before closes the leaderboard first when
    // one is open.
    driver_.pressBack();
    EXPECT_FALSE(screen->isLeaderBoardShown());
    EXPECT_EQ(screen->getLeaderBoardView(), nullptr);
    EXPECT_FALSE(driver_.findByMember("m_colorNode")->isVisible());
    // Hiding the leaderboard is not enough: the machine must still be the scene's first child and
    // no fade may have begun.
    EXPECT_EQ(driver_.scene()->getChildren().front().get(), screen);
    EXPECT_EQ(dynamic_cast<TransitionFade*>(driver_.director().getRunningScene()), nullptr);
}
