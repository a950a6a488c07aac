// The gift box: prize bands by level, its two states, the one report at the press, closing only on
// a touch inside the result, and the Back key. Touches that never reach the screen beneath:
// tests/overlays.

#include "GiftBoxFixture.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

namespace giftboxtest {
namespace {

// A draw and the prize it must give at a level. The amounts in the table fit base + draw % base,
// where base is 1000 × (level / 5 + 1) in whole numbers: level 9 with draw 1234 gives 2000 + 1234
// % 2000 = 3234.
struct PrizeCase {
    int level;
    uint32_t draw;
    int amount;
};

TEST_F(GiftBoxTest, PrizeIsTheBandOfTheLevelPlusTheDrawWithinIt) {
    // The draws probe the band edges: 0 gives the bottom, width − 1 the top, and the width itself
    // wraps to the bottom, so level 4 turns 999 into 1999 but 1000 back into 1000. The largest
    // 32-bit draw needs an unsigned remainder: 4294967295 % 1000 = 295, hence 1295.
    const PrizeCase cases[] = {
        // levels 1–4: 1000–1999
        {1, 0, 1000},
        {4, 0, 1000},
        {4, 999, 1999},
        {4, 1000, 1000},
        {4, 4294967295u, 1295},
        // levels 5–9: 2000–3999
        {5, 0, 2000},
        {5, 1999, 3999},
        {5, 2000, 2000},
        {9, 1234, 3234},
        // levels 10–14: 3000–5999
        {10, 0, 3000},
        {10, 2999, 5999},
        {14, 4294967295u, 3000 + 4294967295u % 3000},
        // the next band begins at 15
        {15, 0, 4000},
        {15, 3999, 7999},
        {20, 4999, 9999},
    };
    for (const PrizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", draw " << c.draw);
        EXPECT_EQ(awardAt(c.level, c.draw), c.amount);
    }
}

// No draw is queued here, unlike in the tests that expect one exact amount, so the check is
// statistical: each prize must lie in its band, and 200 of them must come close to both ends.
TEST_F(GiftBoxTest, SeededPrizesFillTheBandOfTheirLevel) {
    struct Band {
        int level, low, high;
    };
    for (const Band band : {Band{4, 1000, 1999}, Band{5, 2000, 3999}, Band{10, 3000, 5999}}) {
        // Both start just outside the band on the far side, so the first prize replaces them both.
        // For level 4 lowest starts at 2000 and highest at 999.
        int lowest = band.high + 1, highest = band.low - 1;
        for (int n = 0; n < 200; ++n) {
            setLevel(band.level);
            // A fresh delegate for each box, so that one reward is the right count in every round;
            // a shared one would hold two after the second press.
            RecordingGiftDelegate delegate;
            ASSERT_NE(open(&delegate), nullptr);
            ASSERT_TRUE(pressGiftButton());
            ASSERT_EQ(delegate.rewards.size(), 1u);
            const int amount = delegate.rewards.front();
            ASSERT_GE(amount, band.low) << "level " << band.level;
            ASSERT_LE(amount, band.high) << "level " << band.level;
            lowest = std::min(lowest, amount);
            highest = std::max(highest, amount);
            // Takes the box off the screen before the next one opens, and while the local delegate
            // it was opened with still exists.
            gift_->removeFromParent();
        }
        // 200 uniform draws leave the lowest and highest tenth of the band empty with chance 0.9^200.
        const int tenth = (band.high - band.low + 1) / 10;
        // For level 4 a tenth is 100, so some prize must fall below 1100 and another above 1899.
        EXPECT_LT(lowest, band.low + tenth) << "level " << band.level;
        EXPECT_GT(highest, band.high - tenth) << "level " << band.level;
    }
}

TEST_F(GiftBoxTest, OpensOnTheGiftAlertWithTheResultHidden) {
    ASSERT_NE(open(&delegate_), nullptr);
    EXPECT_TRUE(visible("m_giftAlertSprite"));
    EXPECT_FALSE(visible("m_giftResultAlertSprite"));
    // This sprite stays hidden in both states; the test of the press checks it again beside the
    // visible coins.
    EXPECT_FALSE(visible("m_giftDouble"));
    EXPECT_FALSE(gift_->isResultShown());
    EXPECT_TRUE(delegate_.rewards.empty());
    EXPECT_TRUE(driver_.audio().effects().empty());
}

TEST_F(GiftBoxTest, PressReportsOnceThenShowsTheResultWithTheAmount) {
    setLevel(10);
    ASSERT_NE(open(&delegate_), nullptr);
    // Queued after the box has opened and before the press, so the draw has to be made at the
    // press. Level 10 starts at 3000, and a draw of 1 makes 3001.
    random_->queue(1);
    ASSERT_TRUE(pressGiftButton());

    EXPECT_EQ(delegate_.rewards, std::vector<int>{3001});
    EXPECT_EQ(delegate_.otherCalls, 0) << "the gift box only reports the prize";
    EXPECT_FALSE(visible("m_giftAlertSprite"));
    EXPECT_TRUE(visible("m_giftResultAlertSprite"));
    EXPECT_TRUE(visible("m_giftCoins"));
    EXPECT_FALSE(visible("m_giftDouble"));
    EXPECT_TRUE(gift_->isResultShown());
    auto* label = driver_.findMember<engine::Label>("m_giftLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "You have been awarded 3001 credits!");
    // One sound, played once and not looped, and no music started: the award leaves the music
    // history empty.
    ASSERT_EQ(driver_.audio().effects().size(), 1u);
    EXPECT_EQ(driver_.audio().effects()[0].file, "Sounds/3hourWin.mp3");
    EXPECT_FALSE(driver_.audio().effects()[0].loop);
    EXPECT_TRUE(driver_.audio().musicHistory().empty());
}

TEST_F(GiftBoxTest, TheButtonIsDeadOnceTheResultShows) {
    ASSERT_NE(open(&delegate_), nullptr);
    engine::Node* button = driver_.findByName("collectButton", gift_);
    ASSERT_NE(button, nullptr);
    // The point is taken while the button is still showing, and used again below after the alert
    // that holds it has been hidden.
    const engine::Vec2 where = driver_.centreOf(button);
    // Two fingers on the button: the first lift awards, the second does nothing.
    driver_.touchDown(where, 0);
    driver_.touchDown(where, 1);
    driver_.touchUp(where, 0);
    driver_.touchUp(where, 1);
    EXPECT_EQ(delegate_.rewards.size(), 1u);
    // The box must still be open here: the second lift may neither award again nor count as the
    // touch that closes the result.
    ASSERT_EQ(gift_->getParent(), screen_.get());

    // Where the button was now lies inside the result: that tap closes, it does not award again.
    driver_.tap(where);
    EXPECT_EQ(delegate_.rewards.size(), 1u);
    EXPECT_EQ(driver_.audio().effectFiles(), std::vector<std::string>{"Sounds/3hourWin.mp3"});
}

TEST_F(GiftBoxTest, BeforeTheAwardNoTouchClosesIt) {
    ASSERT_NE(open(&delegate_), nullptr);
    // The box of the result is measured while it is hidden. Its middle and its upper left corner
    // would close the box after the award, so they show that the state decides and not the place
    // alone. The points must also miss the button, or a prize would be reported.
    const engine::Rect result = worldBox("m_giftResultAlertSprite");
    for (engine::Vec2 point : {engine::Vec2(result.getMidX(), result.getMidY()),
                               engine::Vec2(result.getMinX() + 2, result.getMaxY() - 2), engine::Vec2(5, 5),
                               engine::Vec2(475, 850)}) {
        driver_.tap(point);
        EXPECT_EQ(gift_->getParent(), screen_.get()) << point.x << ", " << point.y;
    }
    EXPECT_TRUE(visible("m_giftAlertSprite"));
    EXPECT_TRUE(delegate_.rewards.empty());
}

TEST_F(GiftBoxTest, AfterTheAwardOnlyATouchInsideTheResultCloses) {
    ASSERT_NE(open(&delegate_), nullptr);
    ASSERT_TRUE(pressGiftButton());
    const engine::Rect result = worldBox("m_giftResultAlertSprite");
    // An empty box would leave no inside to touch, and the checks around its edges would prove
    // nothing.
    ASSERT_GT(result.size.width, 0);
    // Three units beyond the left, top and bottom edges, then a corner of the screen.
    for (engine::Vec2 outside : {engine::Vec2(result.getMinX() - 3, result.getMidY()),
                                 engine::Vec2(result.getMidX(), result.getMaxY() + 3),
                                 engine::Vec2(result.getMidX(), result.getMinY() - 3), engine::Vec2(2, 2)}) {
        driver_.tap(outside);
        EXPECT_EQ(gift_->getParent(), screen_.get()) << outside.x << ", " << outside.y;
    }

    // Closing takes the box off its parent, which may drop the last reference; this one keeps it
    // alive for the checks that follow.
    engine::RefPtr<GiftBoxUI> held(gift_);
    // Only the touch-down has been sent when the parent is checked, so a box that waited for the
    // lift would fail. The lift that follows arrives with the box already gone and must not report
    // a second prize.
    driver_.touchDown(engine::Vec2(result.getMaxX() - 3, result.getMinY() + 3));
    EXPECT_EQ(held->getParent(), nullptr) << "closed at touch-began";
    EXPECT_FALSE(held->isRunning());
    driver_.touchUp(engine::Vec2(result.getMaxX() - 3, result.getMinY() + 3));
    EXPECT_EQ(delegate_.rewards.size(), 1u) << "closing reports nothing";
}

TEST_F(GiftBoxTest, BackKeyWaitsForTheGiftThenClosesItsResultAndNeverReachesTheScreenBeneath) {
    ASSERT_NE(open(&delegate_), nullptr);
    engine::LogCapture log;
    // Before the award the key is heard, as the log shows, but it neither closes the box nor
    // awards a prize, and the screen's counter stays at 0.
    driver_.pressBack();
    EXPECT_TRUE(log.contains("Back Pressed"));
    EXPECT_EQ(gift_->getParent(), screen_.get());
    EXPECT_TRUE(delegate_.rewards.empty());
    EXPECT_EQ(screenKeys_, 0) << "the key is the gift's";

    // Without this the line logged by the first Back would still be there and the next check would
    // fail.
    log.clear();
    driver_.typeKey(engine::EventKeyboard::KeyCode::KEY_SPACE);
    EXPECT_FALSE(log.contains("Back Pressed"));
    EXPECT_TRUE(log.contains("came here"));

    ASSERT_TRUE(pressGiftButton());
    engine::RefPtr<GiftBoxUI> held(gift_);  // closing releases it
    driver_.pressBack();
    EXPECT_EQ(held->getParent(), nullptr) << "Back closes the result as a touch on it would";
    EXPECT_EQ(delegate_.rewards.size(), 1u);
    // Space was the one key passed on. A total of 1 after two Backs and one Space also shows that
    // the Back that closed the result was kept from the screen.
    EXPECT_EQ(screenKeys_, 1) << "only the Space key reached the screen";
}

// With a null delegate the press must still go through its whole course: level 5 starts at 2000,
// so a draw of 7 shows 2007, and a touch on the result closes it.
TEST_F(GiftBoxTest, WithoutADelegateThePrizeIsShownAndCreditedToNobody) {
    setLevel(5);
    ASSERT_NE(open(nullptr), nullptr);
    random_->queue(7);
    ASSERT_TRUE(pressGiftButton());
    EXPECT_TRUE(visible("m_giftResultAlertSprite"));
    EXPECT_EQ(driver_.findMember<engine::Label>("m_giftLabel")->getString(),
              "You have been awarded 2007 credits!");
    driver_.tap(driver_.centreOf(member("m_giftResultAlertSprite")));
    EXPECT_EQ(driver_.findByMember("m_giftLabel"), nullptr) << "closed";
}

TEST_F(GiftBoxTest, LayoutBindsEveryMemberWithTheKindItNeeds) {
    ASSERT_NE(open(&delegate_), nullptr);
    // The typed lookup checks the kind as well as the name. The hidden members must be found too,
    // since the box has both states from the moment it opens.
    for (const char* name : {"m_giftResultAlertSprite", "m_giftAlertSprite", "m_giftCoins", "m_giftDouble"})
        EXPECT_NE(driver_.findMember<engine::Sprite>(name), nullptr) << name;
    EXPECT_NE(driver_.findMember<engine::Label>("m_giftLabel"), nullptr);
    // The button sits inside the gift alert, so hiding the alert kills it.
    engine::Node* button = driver_.findByName("collectButton", gift_);
    ASSERT_NE(button, nullptr);
    bool insideAlert = false;
    // Climbs from the button to the root, because the alert may be any ancestor and not just the
    // direct parent.
    for (engine::Node* up = button->getParent(); up; up = up->getParent())
        insideAlert = insideAlert || up == member("m_giftAlertSprite");
    EXPECT_TRUE(insideAlert);
    // The selector resolves only when both parts match: the right target with another name gives
    // nothing, and neither does the right name with the screen as target.
    EXPECT_FALSE(gift_->onResolveMenuItemSelector(gift_, "otherSelector"));
    EXPECT_FALSE(gift_->onResolveMenuItemSelector(screen_.get(), "giftBoxSelector"));
}

}  // namespace
}  // namespace giftboxtest
