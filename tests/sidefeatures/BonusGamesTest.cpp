// The bonus games as the slot screen opens them every 45 counted spins, played to their end on the
// real screens: the turn random box, prize wheel, match-three, random box again; the prizes they
// report; no game when the spin that reaches the count also raises the level or runs in free spins.

#include <optional>

#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "Match3Game/Match3UI.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SideFeaturesFixture.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "WheelMiniGame/WheelMiniGameUI.h"

namespace sidefeatures {
namespace {

class BonusGamesTest : public SideFeaturesTest {
protected:
    /// Opens two boxes: 4x and 15x.
    void playRandomBox(RandomBoxUI* box) {
        random_->queueLrand48(1);  // 4x
        random_->queueLrand48(5);  // 15x
        for (int tag : {RandomBoxUI::kFirstBoxTag, RandomBoxUI::kFirstBoxTag + 2})
            ASSERT_TRUE(driver_.tapNode(driver_.findByTag(tag, box))) << "box " << tag;
    }
    /// Spins the wheel onto the 10x segment.
    void playWheel(WheelMiniGameUI* wheel, long landing = 30) {
        random_->queueLrand48(landing);
        ASSERT_TRUE(driver_.tapNode(driver_.findByName("spinButton", wheel)));
    }
    /// Turns three tiles that all show the second picture (4x).
    void playMatch3(Match3UI* game) {
        for (int tile = 0; tile < 3; ++tile) {
            random_->queueArc4random(1);  // type 1 % 6 + 1 = 2
            ASSERT_TRUE(driver_.tapNode(game->getTile(tile))) << "tile " << tile;
            driver_.advance(0.3);
        }
    }
};

TEST_F(BonusGamesTest, TheGamesComeInTurnAtEveryFortyFifthSpinAndPayAtTheBet) {
    UserData* player = UserData::getInstance();
    player->updateMyCredit(100000);
    ASSERT_NE(openSlotScreen(), nullptr);
    ASSERT_EQ(screen_->getCurrentBet(), kBet);

    struct Opened {
        double spins;
        std::string game;
        bool operator==(const Opened&) const = default;
    };
    std::vector<Opened> opened;
    for (int spin = 1; spin <= 180; ++spin) {
        SCOPED_TRACE(testing::Message() << "spin " << spin);
        scriptLoss();
        ASSERT_TRUE(playSpin());
        ASSERT_EQ(totalSpins(), spin);
        driver_.advance(0.25);
        // The levels reached on the way are announced; the player closes the popup.
        if (LevelUnlockPopupUI* popup = overlay<LevelUnlockPopupUI>()) {
            ASSERT_TRUE(driver_.tapNode(driver_.findByTag(LevelUnlockPopupUI::kTagClose, popup)));
            driver_.step();
        }
        if (overlayCount() == 0) continue;
        ASSERT_EQ(overlayCount(), 1);
        EXPECT_FALSE(screen_->isMiniGamePending());

        const double credits = player->getMyCredit();
        engine::Node* game = nullptr;
        int prize = 0;
        if (auto* box = overlay<RandomBoxUI>()) {
            EXPECT_EQ(box->getDelegate(), screen_);
            opened.push_back({totalSpins(), "random box"});
            game = box;
            prize = (4 + 15) * kBet;
            playRandomBox(box);
        } else if (auto* wheel = overlay<WheelMiniGameUI>()) {
            EXPECT_EQ(wheel->getDelegate(), screen_);
            opened.push_back({totalSpins(), "prize wheel"});
            game = wheel;
            prize = 10 * kBet;
            playWheel(wheel);
        } else if (auto* match = overlay<Match3UI>()) {
            EXPECT_EQ(match->getDelegate(), screen_);
            opened.push_back({totalSpins(), "match-three"});
            game = match;
            prize = 4 * kBet;
            playMatch3(match);
        }
        ASSERT_NE(game, nullptr) << "an overlay that is no bonus game";
        engine::RefPtr<engine::Node> keep(game);
        ASSERT_TRUE(runUntil([&] { return game->getParent() == nullptr; }, 60 * 12));
        EXPECT_EQ(overlayCount(), 0);
        EXPECT_DOUBLE_EQ(player->getMyCredit(), credits + prize);
        EXPECT_DOUBLE_EQ(screen_->getCurrentCredits(), credits + prize);
        EXPECT_EQ(screen_->getLastWin(), prize);
        EXPECT_EQ(winShown(), std::to_string(prize));
        EXPECT_FALSE(screen_->isBusy());
    }
    const std::vector<Opened> expected{
        {45, "random box"}, {90, "prize wheel"}, {135, "match-three"}, {180, "random box"}};
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(player->miniGameIndex, 1);
}

/// Levels 1 at 0 points and 2 at 4500: the 45th spin raises the level.
class LevelAtFortyFive {
public:
    LevelAtFortyFive() {
        testsupport::LevelsBuilder::standard().points({0, 4500}).write(folder_);
        paths_.emplace(folder_.path());
        reload();
    }
    ~LevelAtFortyFive() {
        paths_.reset();
        reload();
    }

private:
    static void reload() { UserData::getInstance()->init(); }
    testsupport::TempDir folder_;
    std::optional<testsupport::SearchPathGuard> paths_;
};

TEST_F(BonusGamesTest, TheFortyFifthSpinOpensNoGameWhenItRaisesTheLevel) {
    LevelAtFortyFive levels;
    setTotalSpins(44);
    ASSERT_NE(openSlotScreen(), nullptr);
    ASSERT_EQ(UserData::getInstance()->getCurrentLevel(), 1);
    scriptLoss();
    ASSERT_TRUE(playSpin());
    EXPECT_EQ(UserData::getInstance()->getCurrentLevel(), 2);
    driver_.advance(1.0);
    // The level-up popup is the one screen over the slot screen; the game is not offered later.
    EXPECT_EQ(overlayCount(), 1);
    EXPECT_NE(overlay<LevelUnlockPopupUI>(), nullptr);
    EXPECT_FALSE(screen_->isMiniGamePending());
    EXPECT_EQ(UserData::getInstance()->miniGameIndex, 0) << "the turn is kept for the next game";
}

TEST_F(BonusGamesTest, TheFortyFifthSpinOpensNoGameWhileFreeSpinsRunOn) {
    struct Case {
        int freeSpins;  // awarded before the 44th spin
        double gameAt;  // the counted spin after which a game opens, 0 for none
    };
    // Two free spins: the 45th spin has one more after it, no game. One free spin: the 45th is the
    // last, the free spins are over at its end and the game opens.
    const Case cases[] = {{2, 0}, {1, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freeSpins << " free spins");
        UserData::getInstance()->miniGameIndex = 0;
        setTotalSpins(44);
        ASSERT_NE(openSlotScreen(), nullptr);
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rules->addFreeSpins(c.freeSpins, false);
        screen_->processSpin(0);
        std::optional<double> openedAt;
        for (int frame = 0; frame < 60 * 20 && !openedAt; ++frame) {
            driver_.step();
            if (overlay<RandomBoxUI>()) openedAt = totalSpins();
        }
        EXPECT_EQ(totalSpins(), 44 + c.freeSpins);
        EXPECT_FALSE(rules->isFreeSpin());
        if (c.gameAt == 0) {
            EXPECT_FALSE(openedAt.has_value()) << "opened after spin " << openedAt.value_or(0);
            EXPECT_EQ(UserData::getInstance()->miniGameIndex, 0);
        } else {
            ASSERT_TRUE(openedAt.has_value());
            EXPECT_EQ(*openedAt, c.gameAt);
        }
    }
}

}  // namespace
}  // namespace sidefeatures
