// The card flip as a screen: its layout, the banner and interstitial requests on entry and exit,
// the Back key, playing without a delegate, pictures drawn evenly, and the prize credited by a real
// slot screen at its bet. Touches: tests/overlays.

#include <cmath>

#include "Match3Fixture.h"
#include "NativeBridge/NativeMessages.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"

namespace match3test {
namespace {

TEST_F(Match3Test, LayoutBindsTheBoardAndTwentyDistinctTilesTaggedByIndex) {
    ASSERT_NE(open(&delegate_), nullptr);
    ASSERT_NE(game_->getBoard(), nullptr);
    for (int i = 0; i < Match3UI::kTileCount; ++i) {
        engine::Sprite* tile = game_->getTile(i);
        // The layout names its tiles from 1, while tags and indices start at 0, hence the shift in
        // the message.
        ASSERT_NE(tile, nullptr) << "m_tile" << i + 1;
        EXPECT_EQ(tile->getTag(), i);
        EXPECT_EQ(tile->getParent(), game_->getBoard());
        EXPECT_FLOAT_EQ(tile->getScaleX(), 1.0f);
        EXPECT_EQ(game_->getTileType(i), Match3UI::kFaceDown);
        // Each pair is compared once. An overlap would leave a tap in the shared area with two
        // candidates.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(tile->getBoundingBox().intersectsRect(game_->getTile(j)->getBoundingBox()))
                << "tiles " << j << " and " << i << " overlap";
    }
    // A tap on each tile's centre turns that tile and no other.
    for (int i = 0; i < Match3UI::kTileCount; ++i) {
        random_->queueType(1 + i % 2);  // never three of a kind before the end
        // Stops after four tiles, which show 1, 2, 1, 2. A fifth would be the third of type 1 and
        // end the game.
        if (i >= 4) break;
        tapTile(i);
        EXPECT_EQ(faceUpCount(), i + 1);
        EXPECT_NE(game_->getTileType(i), Match3UI::kFaceDown);
    }
    EXPECT_FALSE(game_->onResolveMenuItemSelector(game_, "giftBoxSelector"));
    // The names just outside 1 to 20 must be turned down, and so must the selector above; false
    // says that the game did not take them.
    EXPECT_FALSE(game_->onAssignMember(game_, "m_tile21", game_->getBoard()));
    EXPECT_FALSE(game_->onAssignMember(game_, "m_tile0", game_->getBoard()));
}

TEST_F(Match3Test, BannerHiddenOnEntryInterstitialThenBannerOnExitAfterTheReport) {
    // Drops whatever was sent before the game was built, so the list holds the game's own requests
    // from the first entry.
    driver_.platform().clear();
    ASSERT_NE(open(&delegate_), nullptr);
    EXPECT_EQ(driver_.platform().methods(), std::vector<std::string>{NativeMessages::HideBannerAd});
    for (int tile : {0, 1, 2}) {
        random_->queueType(1);
        tapTile(tile);
    }
    stepUntilGameOver();
    // Stops just short of the 3.0 s close; the 0.2 s step that follows crosses it.
    driver_.advance(2.9);
    EXPECT_EQ(driver_.platform().methods().size(), 1u) << "nothing more until the game closes";
    driver_.advance(0.2);
    ASSERT_EQ(delegate_.multipliers.size(), 1u);
    EXPECT_EQ(driver_.platform().methods(),
              std::vector<std::string>({NativeMessages::HideBannerAd, NativeMessages::ShowInterstitial,
                                        NativeMessages::ShowBannerAd}));
}

TEST_F(Match3Test, BackKeyIsLoggedAndKeptFromTheScreenBeneathAndTheGameStays) {
    ASSERT_NE(open(&delegate_), nullptr);
    engine::LogCapture log;
    driver_.pressBack();
    EXPECT_TRUE(log.contains("Back Pressed"));
    // Back neither closes the game nor moves it to another parent.
    EXPECT_EQ(game_->getParent(), screen_.get());
    EXPECT_EQ(screenKeys_, 0) << "the key is the game's";
    // Cleared first, or the line logged for Back would still be found after the space key.
    log.clear();
    driver_.typeKey(engine::EventKeyboard::KeyCode::KEY_SPACE);
    EXPECT_FALSE(log.contains("Back Pressed"));
    EXPECT_TRUE(delegate_.multipliers.empty());
}

TEST_F(Match3Test, WithoutADelegateTheGamePlaysAndCloses) {
    // With no one to report to, the game must still run its timer and remove itself.
    ASSERT_NE(open(nullptr), nullptr);
    for (int tile : {0, 1, 2}) {
        random_->queueType(6);
        tapTile(tile);
    }
    stepUntilGameOver();
    EXPECT_EQ(game_->getReward(), 15);
    driver_.advance(3.1);
    EXPECT_EQ(game_->getParent(), nullptr);
}

TEST_F(Match3Test, EachPictureIsEquallyLikelyOnEveryTurn) {
    // The fixture's seeded source draws the pictures; count them over many games.
    int counts[6] = {};
    int turns = 0;
    // The limit is tested between games, so the count can end a little above 3000; the figures
    // below use the real number.
    while (turns < 3000) {
        ASSERT_NE(open(nullptr), nullptr);
        for (int tile = 0; tile < Match3UI::kTileCount && !game_->isGameOver(); ++tile) {
            tapTile(tile);
            ++counts[game_->getTileType(tile) - 1];
            ++turns;
            // With the tap's own frames this outlasts a turn-over, so every tile is checked before
            // the next is tapped. Twelve tiles can hold each type twice, so the thirteenth at the
            // latest ends the game.
            driver_.step(12);
        }
        // Taken off by hand to spare the three-second wait before the next game.
        game_->removeFromParent();
    }
    const double p = 1.0 / 6.0;
    // The spread of a binomial count: for 3000 turns 500 are expected with a sigma of about 20.4,
    // so a picture may miss by about 102.
    const double sigma = std::sqrt(turns * p * (1 - p));
    for (int type = 0; type < 6; ++type)
        EXPECT_NEAR(counts[type], turns * p, 5 * sigma) << "type " << type + 1;
}

/// The game laid over a real slot screen, which credits the multiplier times its bet.
class SlotScreenMatch3Test : public Match3Test {
protected:
    CustomSlotsUI* openSlotScreen(int bet) { return slotScreen_.open(driver_, bet); }

    testsupport::SlotScreenAtBet slotScreen_;
};

TEST_F(SlotScreenMatch3Test, TheWinningTypeIsCreditedTimesTheBetAndShown) {
    struct Prize {
        int type, bet, credited;
        const char* shown;
    };
    const Prize prizes[] = {
        {2, 25, 100, "100"}, {1, 25, 50, "50"},   {3, 25, 125, "125"},     {4, 25, 175, "175"},
        {5, 25, 250, "250"}, {6, 25, 375, "375"}, {6, 100, 1500, "1,500"},
    };
    for (const Prize& prize : prizes) {
        SCOPED_TRACE(testing::Message() << "type " << prize.type << ", bet " << prize.bet);
        // Set anew for each prize, so every credit is measured from 5000 and not from the last
        // win.
        UserData::getInstance()->updateMyCredit(5000);
        CustomSlotsUI* slots = openSlotScreen(prize.bet);
        ASSERT_NE(slots, nullptr);
        // Built here and not through open, because the slot screen must be both parent and
        // delegate. Setting game_ and held_ lets the fixture's tap and step helpers work on this
        // game.
        game_ = Match3UI::createMatch3UI();
        ASSERT_NE(game_, nullptr);
        held_ = game_;
        game_->setDelegate(slots);
        slots->addChild(game_, kPopupZOrder);
        driver_.step();
        for (int tile : {0, 7, 13}) {
            random_->queueType(prize.type);
            tapTile(tile);
        }
        stepUntilGameOver();
        driver_.advance(2.9);
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 5000) << "nothing before the report";
        driver_.advance(0.2);
        EXPECT_EQ(game_->getParent(), nullptr);
        // Type 6 at bet 100 pays 15 times 100, so the credit becomes 6500 and the label shows
        // 1,500 with its separator.
        EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), 5000 + prize.credited);
        EXPECT_EQ(slots->getLastWin(), prize.credited);
        auto* paid = driver_.findMember<engine::Label>("m_winnerPaid", slots);
        ASSERT_NE(paid, nullptr);
        EXPECT_EQ(paid->getString(), prize.shown);
        // The screen must be ready for play again once the prize is paid.
        EXPECT_FALSE(slots->isBusy());
    }
}

}  // namespace
}  // namespace match3test
