// The level-unlock popup over a screen: the credit and machine variants, the rows sized to their
// content and the two buttons. Touches: tests/overlays.

#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "LobbyFixture.h"
#include "SlotsDataManager.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TransitionFade.h"
#include "support/CountingScreen.h"

namespace lobbytest {
namespace {

/// A plain screen that counts the touches it hears, with the popup laid over it as the slot screen does.
class LevelUnlockPopupTest : public ScreensTest {
protected:
    // The screen is running before any popup is made. It is given the counter member, so touches
    // that get past a popup show up in screenTouches_.
    LevelUnlockPopupTest() {
        screen_ = testsupport::countingScreen(screenTouches_);
        driver_.runNode(screen_.get());
    }

    // Fills the popup in before laying it over the screen, so it enters with its final texts and
    // sizes. Null means that the popup could not be created.
    LevelUnlockPopupUI* open(const std::string& type, int credit, int level) {
        LevelUnlockPopupUI* popup = LevelUnlockPopupUI::createLevelUnlockPopupUI();
        if (!popup) return nullptr;
        popup->updateUI(type, credit, level);
        testsupport::layOver(driver_, screen_.get(), popup);
        return popup;
    }

    // A root limits the search to one popup; without it the driver searches from its own default.
    template <typename T>
    T* member(const char* name, engine::Node* root = nullptr) const {
        return driver_.findMember<T>(name, root);
    }
    // A missing node reads as not visible.
    bool visible(const char* name) const {
        engine::Node* node = driver_.findByMember(name);
        return node && node->isVisible();
    }
    // The name must exist in the scene, since the result is used without a check.
    float width(const char* name) const { return member<engine::Node>(name)->getContentSize().width; }
    engine::Node* button(int tag) const { return driver_.findByTag(tag); }

    engine::RefPtr<engine::Layer> screen_;
    int screenTouches_ = 0;
};

// The rows are compared with the measured widths of their parts, so the test holds for whatever
// font and images the layout uses.
TEST_F(LevelUnlockPopupTest, CreditRewardShowsAmountAndLevelRowsSizedToContent) {
    LevelUnlockPopupUI* popup = open("credit", 50000, 12);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(visible("m_creditsWinNode"));
    EXPECT_FALSE(visible("m_machineWinNode"));
    EXPECT_EQ(member<engine::Label>("m_creditsLabel")->getString(), "50000");
    EXPECT_EQ(member<engine::Label>("m_levelNumberLabel")->getString(), "12");

    // Level row: caption, 10 points, number.
    const float levelRow = width("m_levelNumberLabel") + width("m_levelTextImage") + 10;
    EXPECT_FLOAT_EQ(width("m_levelLabelNode"), levelRow);
    EXPECT_FLOAT_EQ(member<engine::Node>("m_levelTextImage")->getPositionX(), 0);
    // The number is placed by its right edge. With a caption 80 wide and a number 30 wide, the row
    // is 120: the caption covers 0 to 80 and the number 90 to 120, which leaves the gap of 10.
    EXPECT_FLOAT_EQ(member<engine::Node>("m_levelNumberLabel")->getPositionX(), levelRow);
    // Credit row: amount, 5 points, caption, the caption on the amount's line.
    const float creditRow = width("m_creditsLabel") + width("m_creditsLabelSprite") + 5;
    EXPECT_FLOAT_EQ(width("m_creditsNode"), creditRow);
    EXPECT_FLOAT_EQ(member<engine::Node>("m_creditsLabel")->getPositionX(), 0);
    // Same scheme as the level row: the caption sits at the row's full width, so the gap of 5
    // falls between it and the amount.
    EXPECT_EQ(member<engine::Node>("m_creditsLabelSprite")->getPosition(),
              engine::Vec2(creditRow, member<engine::Node>("m_creditsLabel")->getPositionY()));
    // The layout puts the gaps where the widths say: the caption's right edge 10 points left of the number.
    const engine::Rect caption = member<engine::Node>("m_levelTextImage")->getBoundingBox();
    const engine::Rect number = member<engine::Node>("m_levelNumberLabel")->getBoundingBox();
    EXPECT_NEAR(number.getMinX() - caption.getMaxX(), 10, 0.01);
}

TEST_F(LevelUnlockPopupTest, MachineUnlockShowsTheMachinePartWhateverTheAmount) {
    // Just the exact word "credit" selects the credit part; an empty type and the near miss
    // "credits" both give the machine part.
    for (const char* type : {"machineUnlock", "", "credits"}) {
        LevelUnlockPopupUI* popup = open(type, 999, 8);
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(member<engine::Node>("m_creditsWinNode", popup)->isVisible()) << type;
        EXPECT_TRUE(member<engine::Node>("m_machineWinNode", popup)->isVisible()) << type;
        EXPECT_EQ(member<engine::Label>("m_levelNumberLabel", popup)->getString(), "8");
        // The amount passed in was 999, so "0" shows that updateUI did not write this label.
        EXPECT_EQ(member<engine::Label>("m_creditsLabel", popup)->getString(), "0")
            << "the credit row is left alone";
        popup->removeFromParent();
    }
}

// Goes from machine to level through the rules and back from level to name through the popup, so
// the levels themselves are not written into the test.
TEST_F(LevelUnlockPopupTest, AMachineUnlockNamesTheMachineItsLevelOpens) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const struct {
        SlotGame game;
        const char* name;  // as its lobby card shows it
    } machines[] = {{SlotGameSuperSpin, "SUPER SPIN"},
                    {SlotGameFlerySpin, "FLERY"},
                    {SlotGameTenGrand, "TEN GRAND"},
                    {SlotGameTripleHundred, "TRIPLE HUNDRED"}};
    for (const auto& machine : machines) {
        const int level = rules->levelReuireToUnlockSlot(machine.game);
        // A level of 1 would be no unlock at all, so the machine must need more than that.
        ASSERT_GT(level, 1) << machine.name;
        LevelUnlockPopupUI* popup = open("machineUnlock", 0, level);
        ASSERT_NE(popup, nullptr);
        auto* name = dynamic_cast<engine::Label*>(driver_.findByName("machineName", popup));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->isVisible());
        EXPECT_EQ(name->getString(), machine.name) << "level " << level;
        popup->removeFromParent();
    }
    // A credit level names none.
    LevelUnlockPopupUI* popup = open("credit", 500, 2);
    ASSERT_NE(popup, nullptr);
    auto* name = dynamic_cast<engine::Label*>(driver_.findByName("machineName", popup));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getString(), "");
}

// Caption and gap are the same both times, so the row may grow only by the number's own growth.
// The second updateUI runs on the same popup, which shows that the width is worked out afresh and
// not added to the old one.
TEST_F(LevelUnlockPopupTest, WiderNumberWidensTheLevelRowByTheSameAmount) {
    LevelUnlockPopupUI* popup = open("credit", 100, 9);
    ASSERT_NE(popup, nullptr);
    const float rowOne = width("m_levelLabelNode");
    const float numberOne = width("m_levelNumberLabel");
    popup->updateUI("credit", 100, 10);
    const float numberTwo = width("m_levelNumberLabel");
    ASSERT_GT(numberTwo, numberOne);
    EXPECT_NEAR(width("m_levelLabelNode") - rowOne, numberTwo - numberOne, 0.01);
    EXPECT_FLOAT_EQ(member<engine::Node>("m_levelNumberLabel")->getPositionX(), width("m_levelLabelNode"));
}

TEST_F(LevelUnlockPopupTest, NumberKeepsItsLayoutScaleInEveryBucket) {
    for (float contentScale : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(contentScale);
        // Set before the popup is created, so that it is built under this factor.
        engine::Director::getInstance().setContentScaleFactor(contentScale);
        LevelUnlockPopupUI* popup = LevelUnlockPopupUI::createLevelUnlockPopupUI();
        ASSERT_NE(popup, nullptr);
        auto* number = member<engine::Label>("m_levelNumberLabel", popup);
        // Read before the popup joins the screen, so a rescale on entering would show as a
        // difference. That is why this test adds the popup itself instead of using open.
        const float before = number->getScaleX();
        screen_->addChild(popup, kPopupZOrder);
        EXPECT_FLOAT_EQ(number->getScaleX(), before) << "text is in points; the bucket must not resize it";
        EXPECT_FLOAT_EQ(number->getScaleY(), number->getScaleX());
        popup->removeFromParentAndCleanup(true);
    }
    // The Director is shared, so the factor goes back to 1 for the tests that follow.
    engine::Director::getInstance().setContentScaleFactor(1.0f);
}

TEST_F(LevelUnlockPopupTest, CloseButtonRemovesThePopupAndTheScreenStays) {
    LevelUnlockPopupUI* popup = open("credit", 500, 4);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(button(LevelUnlockPopupUI::kTagClose), nullptr);
    const std::size_t before = screen_->getChildrenCount();
    ASSERT_TRUE(driver_.tapNode(button(LevelUnlockPopupUI::kTagClose)));
    EXPECT_EQ(screen_->getChildrenCount(), before - 1);
    EXPECT_EQ(driver_.findByMember("m_levelNumberLabel"), nullptr);
    // Longer than the one-second fade of the lobby button, so a scene change started by mistake
    // would be over and seen in the next check.
    driver_.advance(1.5);
    EXPECT_EQ(driver_.scene(), screen_->getParent());
    driver_.tap(engine::Vec2(240, 427));
    // Exactly 1 also shows that the earlier tap on the close button did not reach the screen.
    EXPECT_EQ(screenTouches_, 1) << "the screen hears touches again";
}

TEST_F(LevelUnlockPopupTest, LobbyButtonFadesToANewLobby) {
    ASSERT_NE(open("machineUnlock", 0, 3), nullptr);
    ASSERT_TRUE(driver_.tapNode(button(LevelUnlockPopupUI::kTagLobby)));
    driver_.step();
    // While the change runs, the fade is itself the running scene; the lobby takes its place when
    // it ends.
    auto* fade = dynamic_cast<engine::TransitionFade*>(engine::Director::getInstance().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 1.0f);
    // Just past the fade's duration of 1.0.
    driver_.advance(1.1);
    EXPECT_FALSE(engine::Director::getInstance().isInTransition());
    EXPECT_NE(shownLobby(), nullptr);
}

TEST_F(LevelUnlockPopupTest, ButtonsPlayThePressAnimationAndOtherTagsDoNothing) {
    LevelUnlockPopupUI* popup = open("credit", 500, 4);
    ASSERT_NE(popup, nullptr);
    // An item outside the popup, handed straight to the handler, with a tag that belongs to
    // neither button.
    auto* other = engine::MenuItem::create();
    other->setTag(7);
    popup->popupSelector(other);
    // The press animation comes before any decision on the tag, so it runs for an unknown one too.
    EXPECT_LT(other->getScaleX(), 1.0f);
    // Gives a close or a fade time to happen before the checks that neither did.
    driver_.step(30);
    EXPECT_EQ(popup->getParent(), screen_.get());
    EXPECT_FALSE(engine::Director::getInstance().isInTransition());
}

}  // namespace
}  // namespace lobbytest
