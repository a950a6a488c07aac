// Each bonus game shows its prize in a banner before it closes, and what the banner says is what
// the machine then pays; a bonus game due while an interstitial is up waits for it to close.

#include <cctype>
#include <functional>
#include <string>

#include "AdsManager.h"
#include "GameUtils.h"
#include "Match3Game/Match3UI.h"
#include "NativeBridge/NativeMessages.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SideFeaturesFixture.h"
#include "SlotsDataManager.h"
#include "UI/PrizeBanner.h"
#include "UserData.h"
#include "WheelMiniGame/WheelMiniGameUI.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/Label.h"

namespace sidefeatures {
namespace {

// Plays every row of a table of bonus games on the slot screen and compares the banner's text with
// what the player's data gains. A row queues its random draws and then taps, because the draws
// must be waiting when the game asks for them. The parameterised test makes the game due, reads
// the credits, plays, copies the banner's text and checks it once the game has closed. A separate
// test holds a due game back with an interstitial.
struct BonusCase {
    const char* name;
    int miniGameIndex;
    /// Plays the game to its prize.
    std::function<void(SideFeaturesTest&, testsupport::ScriptedRandom&, engine::testing::TestDriver&,
                       engine::Node*)>
        play;
    /// Free spins the prize gives (0: credits).
    int freeSpins;
};

const BonusCase kCases[] = {
    {"random box", 0,
     [](SideFeaturesTest&, testsupport::ScriptedRandom& random, engine::testing::TestDriver& driver,
        engine::Node* game) {
         // One draw for each box tapped below; together they are worth 4 + 15 = 19 times the bet.
         random.queueLrand48(1);  // 4x
         random.queueLrand48(5);  // 15x
         for (int tag : {RandomBoxUI::kFirstBoxTag, RandomBoxUI::kFirstBoxTag + 2})
             ASSERT_TRUE(driver.tapNode(driver.findByTag(tag, game)));
     },
     0},
    {"prize wheel, credits", 1,
     [](SideFeaturesTest&, testsupport::ScriptedRandom& random, engine::testing::TestDriver& driver,
        engine::Node* game) {
         random.queueLrand48(30);  // 10x
         ASSERT_TRUE(driver.tapNode(driver.findByName("spinButton", game)));
     },
     0},
    {"prize wheel, free spins", 1,
     [](SideFeaturesTest&, testsupport::ScriptedRandom& random, engine::testing::TestDriver& driver,
        engine::Node* game) {
         random.queueLrand48(150);  // 6 free spins
         ASSERT_TRUE(driver.tapNode(driver.findByName("spinButton", game)));
     },
     6},
    {"match-three", 2,
     [](SideFeaturesTest&, testsupport::ScriptedRandom& random, engine::testing::TestDriver& driver,
        engine::Node* game) {
         for (int tile = 0; tile < 3; ++tile) {
             // 1 % 6 + 1 = 2, the same for all three tiles, which makes the match.
             random.queueArc4random(1);  // the second picture
             ASSERT_TRUE(driver.tapNode(static_cast<Match3UI*>(game)->getTile(tile)));
             driver.advance(0.3);
         }
     },
     0},
};

class BonusAnnounced : public SideFeaturesTest, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(BonusAnnounced, TheBannerShowsThePrizeBeforeTheGameClosesAndTheMachinePaysIt) {
    const BonusCase& c = GetParam();
    UserData::getInstance()->miniGameIndex = c.miniGameIndex;
    // The counter stands at 44, so the single spin played below is the 45th, at which a bonus game
    // falls due.
    setTotalSpins(44);
    ASSERT_NE(openSlotScreen(), nullptr);
    scriptLoss();
    ASSERT_TRUE(playSpin());
    ASSERT_TRUE(runUntil([&] { return overlayCount() > 0; }, 30));
    engine::Node* game = nullptr;
    // The game is found by its z-order, not its class, so the same body serves all the rows.
    for (const engine::RefPtr<engine::Node>& child : screen_->getChildren()) {
        if (child->getLocalZOrder() == kPopupZOrder) game = child.get();
    }
    ASSERT_NE(game, nullptr);
    // Holds the node after the screen drops it, since getParent() is still called on it at the
    // end.
    engine::RefPtr<engine::Node> keep(game);
    EXPECT_EQ(PrizeBanner::find(game), nullptr) << "no prize before the game is played";
    // Read after the spin and before the play, so the later difference is the prize alone, without
    // the bet.
    const double credits = UserData::getInstance()->getMyCredit();

    ASSERT_NO_FATAL_FAILURE(c.play(*this, *random_, driver_, game));
    // The wait also ends if the game leaves the screen, so a game closing without a banner fails
    // at the next check.
    ASSERT_TRUE(runUntil([&] { return PrizeBanner::find(game) != nullptr || !game->getParent(); }, 60 * 12));
    ASSERT_EQ(game->getParent(), screen_) << "the banner shows while the game is still open";
    engine::Label* banner = PrizeBanner::find(game);
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    const std::string text = banner->getString();
    // It stays up for a while, not a frame.
    driver_.advance(1.0);
    EXPECT_EQ(game->getParent(), screen_);

    ASSERT_TRUE(runUntil([&] { return game->getParent() == nullptr; }, 60 * 12));
    if (c.freeSpins > 0) {
        EXPECT_EQ(text, PrizeBanner::freeSpinsText(c.freeSpins));
        // The free spins must still be complete when the game closes, with none played yet.
        EXPECT_EQ(SlotsDataManager::sharedManager()->getFreeSpinCount(), c.freeSpins);
    } else {
        const double paid = UserData::getInstance()->getMyCredit() - credits;
        EXPECT_GT(paid, 0);
        EXPECT_EQ(text, "YOU WIN " + GameUtils::getFormattedStringFromNumber(paid));
    }
}

INSTANTIATE_TEST_SUITE_P(EachBonusGame, BonusAnnounced, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BonusCase>& bonus) {
                             // GoogleTest accepts only letters, digits and underscores here:
                             // "prize wheel, credits" becomes "prize_wheel__credits".
                             std::string name = bonus.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST_F(SideFeaturesTest, ABonusGameDueUnderAnInterstitialOpensOnceItHasClosed) {
    UserData::getInstance()->miniGameIndex = 0;
    setTotalSpins(44);
    ASSERT_NE(openSlotScreen(), nullptr);
    // Raised before the spin, so it is already up when the 45th spin makes the game due.
    AdsManager::sharedManager()->showAdmobInterstitial();
    scriptLoss();
    ASSERT_TRUE(playSpin());
    driver_.advance(3.0);
    EXPECT_EQ(overlayCount(), 0) << "nothing opens under the interstitial";
    EXPECT_TRUE(screen_->isMiniGamePending());
    // The pending game is released by this message; no further spin is played.
    engine::NativeBridge::getInstance().deliver(NativeMessages::InterstitialClosed);
    EXPECT_TRUE(runUntil([&] { return overlay<RandomBoxUI>() != nullptr; }, 30));
}

}  // namespace
}  // namespace sidefeatures
