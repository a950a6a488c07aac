// A button whose press the slot screen refuses looks it: greyed while refused, its own colour
// again once it works; and the double-earnings offer leaves the meters it talks about in view.

#include <string>
#include <vector>

#include "DoubleEarning/DoubleEarningUI.h"
#include "SlotsDataManager.h"
#include "SlotsFixture.h"

using namespace engine;
using slotstest::SlotScreenTest;

namespace {

struct Button {
    const char* what;
    MenuItem* (*find)(engine::testing::TestDriver&, CustomSlotsUI*);
    /// Refused during free spins too, not only while the screen is busy.
    bool refusedInFreeSpins;
};

MenuItem* member(engine::testing::TestDriver& driver, CustomSlotsUI* screen, const char* name) {
    return dynamic_cast<MenuItem*>(driver.findByMember(name, screen));
}

const Button kButtons[] = {
    {"SPIN", [](auto& d, auto* s) { return member(d, s, "m_spinButton"); }, true},
    {"BET", [](auto& d, auto* s) { return member(d, s, "m_changeBetButton"); }, true},
    {"leaderboard", [](auto& d, auto* s) { return member(d, s, "m_leaderBoardButton"); }, false},
    {"options", [](auto& d, auto* s) { return member(d, s, "m_optionButton"); }, false},
    {"i", [](auto&, auto* s) { return s->getInfoButton(); }, false},
};

/// The colour the button gives its pictures.
Color3B shownColour(MenuItem* button) {
    return button->getColor();
}

}  // namespace

TEST_F(SlotScreenTest, RefusedButtonsAreGreyedWhileRefused) {
    CustomSlotsUI* screen = openShipped("DeluxSlots", "Delux");
    ASSERT_NE(screen, nullptr);
    auto expectGrey = [&](const char* when, bool busy, bool freeSpins) {
        for (const Button& button : kButtons) {
            MenuItem* item = button.find(driver_, screen);
            ASSERT_NE(item, nullptr) << button.what;
            const bool refused = busy || (freeSpins && button.refusedInFreeSpins);
            EXPECT_EQ(shownColour(item) == CustomSlotsUI::kRefusedButtonColor, refused)
                << button.what << " " << when;
            EXPECT_EQ(shownColour(item) == Color3B::WHITE, !refused) << button.what << " " << when;
        }
    };
    driver_.step();
    expectGrey("before a spin", false, false);

    scriptSpin(false, {3, 3, 3});
    screen->spinSelector(nullptr);
    driver_.step(2);
    ASSERT_TRUE(screen->isSpinRunning());
    expectGrey("during the spin", true, false);
    // The grey reaches the picture drawn.
    auto* betButton = dynamic_cast<MenuItemSprite*>(driver_.findByMember("m_changeBetButton", screen));
    ASSERT_NE(betButton, nullptr);
    ASSERT_NE(betButton->getShownImage(), nullptr);
    EXPECT_EQ(betButton->getShownImage()->getDisplayedColor(), CustomSlotsUI::kRefusedButtonColor);
    // Refused indeed: the bet stays.
    const int bet = screen->getCurrentBet();
    driver_.tapNode(driver_.findByMember("m_changeBetButton", screen));
    EXPECT_EQ(screen->getCurrentBet(), bet);

    runUntilIdle();
    driver_.step();
    expectGrey("after the spin", false, false);

    // Free spins waiting for their turn: only SPIN and BET are refused.
    SlotsDataManager::sharedManager()->addFreeSpins(1, false);
    driver_.step();
    expectGrey("between free spins", false, true);
    SlotsDataManager::sharedManager()->useOneFreeSpin();
}

TEST_F(SlotScreenTest, TheDoubleEarningsOfferLeavesTheMetersInView) {
    CustomSlotsUI* screen = openShipped("DeluxSlots", "Delux");
    ASSERT_NE(screen, nullptr);
    DoubleEarningUI* offer = DoubleEarningUI::createDoubleEarningUI();
    ASSERT_NE(offer, nullptr);
    screen->addChild(offer, kPopupZOrder);
    driver_.step();
    Node* noThanks = driver_.findByName("noThanksButton", offer);
    Node* watch = driver_.findByName("watchVideoButton", offer);
    ASSERT_NE(noThanks, nullptr);
    ASSERT_NE(watch, nullptr);
    // The meters' captions stand this far above their figures.
    constexpr float kCaptionAbove = 32.0f;
    for (const char* meter : {"m_winnerPaid", "m_credit", "m_bet"}) {
        Node* figure = driver_.findByMember(meter, screen);
        ASSERT_NE(figure, nullptr) << meter;
        const float meterTop =
            figure->convertToWorldSpace(Vec2::ZERO).y + figure->getContentSize().height + kCaptionAbove;
        for (Node* button : {noThanks, watch}) {
            const float bottom = button->convertToWorldSpace(Vec2::ZERO).y;
            EXPECT_GT(bottom, meterTop) << button->getName() << " over " << meter;
        }
    }
}
