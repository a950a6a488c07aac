// Playing the card flip: tap sequences and the type they make win (quick taps, ties, a type taken
// past three, and the dead end where no check ever sees exactly three), the one report 3.0 s after
// the win, the turn-over and the pulses, the sounds, and taps after the win.

#include <string>
#include <vector>

#include "Match3Fixture.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

namespace match3test {
namespace {

// The driver runs 60 frames to the second, so the 0.2 s turn-over in these tests is about 12
// frames.
constexpr int kReportFrames = 180;  // 3.0 s

/// Tiles tapped within one frame, the pictures they turn up, then frames to wait (not after the last).
struct Burst {
    std::vector<int> types;
    int waitFrames = 0;
};

struct TapSequence {
    const char* name;
    std::vector<Burst> bursts;
    int winner;
    int multiplier;
    int faceUp;
};

// One burst per type, so the wait stands between single taps. A wait of 1 puts three taps on
// frames 1, 3 and 5, well inside the first tile's turn-over.
std::vector<Burst> singles(const std::vector<int>& types, int waitFrames) {
    std::vector<Burst> bursts;
    for (int type : types) bursts.push_back({{type}, waitFrames});
    return bursts;
}

std::vector<Burst> concat(std::vector<Burst> a, const std::vector<Burst>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Spells out counts as a flat list: {{1, 2}, {5, 1}} gives 1, 1, 5.
std::vector<int> repeated(std::initializer_list<std::pair<int, int>> typeTimes) {
    std::vector<int> types;
    for (auto [type, times] : typeTimes) types.insert(types.end(), times, type);
    return types;
}

TEST_F(Match3Test, TapSequencesEndWithTheRightTypeAndReportOnce) {
    // Worked counts: in the two-to-four case type 3 stands at 1, 2, then 4 when checks run, so it
    // never shows exactly three, and three 1s win with 4 + 3 = 7 tiles up. In the last-check case
    // the counts are 5, 3, 4, 4, 2, 2, so type 2 wins although type 1 has more. In the
    // twentieth-tile cases nineteen tiles stand at 4, 4, 4, 4, 1, 2: a further 6 makes an exact
    // three, while a further 5 leaves none, and type 1 wins as the lowest past two.
    const TapSequence sequences[] = {
        {"third of a kind, slow taps", singles({4, 1, 2, 4, 4}, 30), 4, 7, 5},
        {"three in consecutive frames, before any check", singles({6, 6, 6}, 1), 6, 15, 3},
        {"two types at three in one check: the lower wins", {{{5, 5, 5, 2, 2, 2}, 0}}, 2, 4, 6},
        {"a type taken from two to four can no longer win",
         concat({{{3}, 30}, {{3}, 30}, {{3, 3}, 30}}, singles({1, 1, 1}, 30)), 1, 2, 7},
        {"at the last check an exact three beats a lower four or five",
         {{repeated({{1, 5}, {2, 3}, {3, 4}, {4, 4}, {5, 2}, {6, 2}}), 0}},
         2,
         4,
         20},
        {"the twentieth tile makes a third",
         {{repeated({{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 1}, {6, 2}}), 30}, {{6}, 0}},
         6,
         15,
         20},
        // Dead ends: every tile face up and no check ever saw exactly three.
        {"dead end, all at once: the lowest type face up three or more times",
         {{{5, 5, 5, 5, 2, 2, 2, 2}, 0}, {{1, 3, 4, 6, 1, 3, 4, 6, 5, 5, 2, 2}, 0}},
         2,
         4,
         20},
        {"dead end, quick single taps after a burst",
         concat({{{5, 5, 5, 5, 2, 2, 2, 2}, 0}}, singles({1, 3, 4, 6, 1, 3, 4, 6, 5, 5, 2, 2}, 0)), 2, 4, 20},
        {"dead end, four types at four",
         {{repeated({{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 2}, {6, 2}}), 0}},
         1,
         2,
         20},
        {"dead end, only the highest type is past two",
         {{repeated({{6, 10}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}), 0}},
         6,
         15,
         20},
        {"dead end reached by the twentieth tile",
         {{repeated({{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 1}, {6, 2}}), 30}, {{5}, 0}},
         1,
         2,
         20},
    };
    for (const TapSequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // A new recorder for each sequence, so a report can be counted against the game that made
        // it.
        RecordingMatch3Delegate delegate(driver_);
        ASSERT_NE(open(&delegate), nullptr);
        int nextTile = 0;
        for (std::size_t b = 0; b < sequence.bursts.size(); ++b) {
            const Burst& burst = sequence.bursts[b];
            std::vector<int> tiles;
            for (int type : burst.types) {
                random_->queueType(type);
                // Tiles are used in index order and each picture is queued alongside its tile, so
                // the picture sequence follows the tap sequence.
                tiles.push_back(nextTile++);
            }
            tapTilesInOneFrame(tiles);
            // Leaving before the wait matters: frames run here could pass the win unseen, and the
            // frame noted below would be late.
            if (b + 1 == sequence.bursts.size()) break;  // the win is timed from here
            driver_.step(burst.waitFrames);
            // An earlier win would make the remaining taps do nothing and leave pictures queued
            // for the next sequence.
            ASSERT_FALSE(game_->isGameOver()) << "after burst " << b;
        }
        EXPECT_EQ(random_->pending(), 0u) << "one draw per turned tile";
        stepUntilGameOver(30);
        // stepUntilGameOver returns before running another frame, so this is the frame on which
        // the win was first seen.
        const uint64_t wonAt = driver_.framesRun();
        EXPECT_EQ(game_->getWinningType(), sequence.winner);
        EXPECT_EQ(game_->getReward(), sequence.multiplier);
        EXPECT_EQ(faceUpCount(), sequence.faceUp);

        driver_.step(kReportFrames + 2);
        // Fatal, because the next check reads the first recorded frame and needs at least one
        // report.
        ASSERT_EQ(delegate.multipliers, std::vector<int>{sequence.multiplier});
        EXPECT_NEAR(static_cast<double>(delegate.frames[0] - wonAt), kReportFrames, 1.0)
            << "3.0 s after the win";
        // The game can still be asked after leaving the screen because the fixture holds a
        // reference to it.
        EXPECT_EQ(game_->getParent(), nullptr) << "the game removed itself";
        // Five more seconds, in which a repeated or second scheduled report would show up.
        driver_.step(300);
        EXPECT_EQ(delegate.multipliers.size(), 1u) << "reported exactly once";
    }
}

TEST_F(Match3Test, DeadEndIsSettledOnlyOnceTheLastTileHasTurned) {
    ASSERT_NE(open(&delegate_), nullptr);
    std::vector<int> first19;
    for (int type : repeated({{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 1}, {6, 2}})) {
        random_->queueType(type);
        // The size before the push is the next tile's index, so this fills in 0 to 18.
        first19.push_back(static_cast<int>(first19.size()));
    }
    tapTilesInOneFrame(first19);
    // With the frame of the tap itself, the nineteen are six frames ahead of the twentieth, about
    // half a turn-over.
    driver_.step(5);
    random_->queueType(5);
    tapTilesInOneFrame({19});
    // The nineteen turn-overs end and check while the twentieth still turns: no winner yet.
    driver_.step(9);
    // A tile counts as face up from its tap, when its type is drawn, so all twenty count here
    // while the last is still turning. A game that went by this count alone would already have
    // settled.
    ASSERT_EQ(faceUpCount(), Match3UI::kTileCount);
    EXPECT_EQ(game_->getTile(0)->getScaleX(), 1.0f) << "the first turn-overs are over";
    EXPECT_FALSE(game_->isGameOver());
    stepUntilGameOver(6);
    // The counts end at 4, 4, 4, 4, 2, 2: no exact three, so the lowest type past two wins.
    EXPECT_EQ(game_->getWinningType(), 1);
    EXPECT_EQ(game_->getTile(19)->getSpriteFrame(),
              engine::SpriteFrameCache::getInstance().getSpriteFrameByName("MatchGame_type_5.png"))
        << "the last picture shows when the game is settled";
}

TEST_F(Match3Test, EveryTypeWinsItsMultiplier) {
    const int multipliers[] = {2, 4, 5, 7, 10, 15};
    for (int type = 1; type <= 6; ++type) {
        RecordingMatch3Delegate delegate(driver_);
        ASSERT_NE(open(&delegate), nullptr);
        for (int tile = 0; tile < 3; ++tile) {
            random_->queueType(type);
            // Tiles 0, 5 and 10. The 20 frames after each tap outlast its turn-over, so the third
            // one's check has already run when the winner is read.
            tapTile(tile * 5);
            driver_.step(20);
        }
        EXPECT_EQ(game_->getWinningType(), type);
        driver_.advance(3.1);
        EXPECT_EQ(delegate.multipliers, std::vector<int>{multipliers[type - 1]}) << "type " << type;
    }
}

TEST_F(Match3Test, RandomQuickPlayAlwaysEndsWithOneReportByTheRule) {
    // Seeded pictures and bursts of one to six taps with short pauses, dead ends included.
    engine::SeededRandomSource pattern(4242);
    int deadEnds = 0;
    for (int game = 0; game < 150; ++game) {
        RecordingMatch3Delegate delegate(driver_);
        ASSERT_NE(open(&delegate), nullptr);
        std::vector<int> order;
        for (int i = 0; i < Match3UI::kTileCount; ++i) order.push_back(i);
        // A Fisher-Yates shuffle: each place from the last down swaps with one at or before it, so
        // every tile stays in the order exactly once.
        for (int i = Match3UI::kTileCount - 1; i > 0; --i)
            std::swap(order[i], order[pattern.arc4random() % (i + 1)]);
        std::size_t next = 0;
        while (!game_->isGameOver() && next < order.size()) {
            std::vector<int> burst;
            const int size = 1 + static_cast<int>(pattern.arc4random() % 6);
            for (int n = 0; n < size && next < order.size(); ++n) burst.push_back(order[next++]);
            tapTilesInOneFrame(burst);
            // Pauses of zero to three frames are shorter than a turn-over, so checks fall among
            // tiles still turning, and a type can jump past three between two of them.
            driver_.step(static_cast<int>(pattern.arc4random() % 4));
        }
        stepUntilGameOver(30);
        const int winner = game_->getWinningType();
        ASSERT_GE(winner, 1);
        // Taps after a win turn nothing, so the count still stands as it was when the game was
        // settled, even if the burst loop ran a few frames on.
        const std::size_t count = game_->getTilesOfType(winner).size();
        if (count != 3) {
            // Only a dead end gives a type that is not at exactly three, and then the lowest past two.
            ++deadEnds;
            EXPECT_EQ(faceUpCount(), Match3UI::kTileCount);
            EXPECT_GT(count, 3u);
            for (int lower = 1; lower < winner; ++lower) EXPECT_LT(game_->getTilesOfType(lower).size(), 3u);
        }
        driver_.step(kReportFrames + 2);
        ASSERT_EQ(delegate.multipliers.size(), 1u) << "game " << game;
        EXPECT_EQ(delegate.multipliers[0], game_->getRewardForType(winner));
        EXPECT_EQ(game_->getParent(), nullptr);
    }
    // Without this the dead-end branch above could go unvisited and the test would still pass.
    EXPECT_GT(deadEnds, 0) << "the seeded play reaches the dead end at least once";
}

TEST_F(Match3Test, WinIsFoundAtTheFirstCheckAfterTheThirdTile) {
    RecordingMatch3Delegate delegate(driver_);
    ASSERT_NE(open(&delegate), nullptr);
    // Alone: the third tile's own turn-over, 0.2 s after its tap, finds the win.
    for (int tile : {0, 1}) {
        random_->queueType(3);
        tapTile(tile);
        driver_.step(20);
    }
    random_->queueType(3);
    tapTilesInOneFrame({2});
    driver_.step(10);
    EXPECT_FALSE(game_->isGameOver()) << "no check has run since the tap";
    const int frames = stepUntilGameOver(10);
    // The frame of the tap is not in the sum. 0.2 s is 12 frames, and one more is allowed for
    // rounding.
    EXPECT_LE(10 + frames, 13);
    EXPECT_TRUE(game_->isGameOver());

    // Behind another turn-over: that one's check finds the win before the third tile has turned.
    RecordingMatch3Delegate second(driver_);
    ASSERT_NE(open(&second), nullptr);
    random_->queueType(5);
    tapTile(0);
    driver_.step(20);
    random_->queueType(5);
    tapTilesInOneFrame({1});
    driver_.step(6);
    random_->queueType(5);
    tapTilesInOneFrame({2});
    const int behind = stepUntilGameOver(12);
    // The second tile was tapped seven frames before the third, so its check falls due about five
    // frames from here. The third tile's own check cannot be the finder: the first half showed
    // none within ten frames of a tap.
    EXPECT_LE(behind, 7) << "found by the second tile's check";
    EXPECT_LT(game_->getTile(2)->getScaleX(), 1.0f) << "the third tile is still turning";
}

TEST_F(Match3Test, TurnOverNarrowsTheTileShowsThePictureAndWidensItIn0Point2Seconds) {
    ASSERT_NE(open(&delegate_), nullptr);
    engine::Sprite* tile = game_->getTile(7);
    // Kept from before the tap, to show that the picture changes at the narrowest point and not at
    // the touch.
    engine::SpriteFrame* faceDown = tile->getSpriteFrame();
    random_->queueType(4);
    tapTilesInOneFrame({7});
    EXPECT_EQ(game_->getTileType(7), 4) << "the type is drawn at the tap";
    EXPECT_EQ(game_->getTilesOfType(4).size(), 1u);
    // Four frames in, counting the tap's own: still narrowing, as the change comes at about six.
    driver_.step(3);
    EXPECT_LT(tile->getScaleX(), 0.9f);
    EXPECT_GT(tile->getScaleX(), 0.01f);
    EXPECT_FLOAT_EQ(tile->getScaleY(), 1.0f);
    EXPECT_EQ(tile->getSpriteFrame(), faceDown);
    driver_.step(4);  // past 0.1 s: the picture
    EXPECT_EQ(tile->getSpriteFrame(),
              engine::SpriteFrameCache::getInstance().getSpriteFrameByName("MatchGame_type_4.png"));
    // The picture is already new while the tile is narrow, so the change is hidden by the width.
    EXPECT_LT(tile->getScaleX(), 0.9f);
    driver_.step(6);  // past 0.2 s: full width again
    EXPECT_FLOAT_EQ(tile->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(tile->getScaleY(), 1.0f);
    // A leftover action could go on altering the scale after the turn.
    EXPECT_EQ(tile->getNumberOfRunningActions(), 0u);
}

TEST_F(Match3Test, SoundsForEachTurnAndTheWinAndNoMusic) {
    ASSERT_NE(open(&delegate_), nullptr);
    // Types 1, 2, 1 leave no type at three, so the fourth tap, another 1, is the one that wins.
    const std::pair<int, int> turns[] = {{10, 1}, {3, 2}, {11, 1}};  // tile, type
    for (auto [tile, type] : turns) {
        random_->queueType(type);
        tapTile(tile);
        driver_.step(20);
    }
    EXPECT_EQ(effects(), std::vector<std::string>(
                             {"Sounds/SelectSound.mp3", "Sounds/SelectSound.mp3", "Sounds/SelectSound.mp3"}));
    random_->queueType(1);
    tapTile(0);
    stepUntilGameOver(20);
    EXPECT_EQ(effects().back(), "Sounds/3hourWin.mp3");
    // Four turns and one win sound.
    EXPECT_EQ(effects().size(), 5u);
    for (const auto& effect : driver_.audio().effects()) EXPECT_FALSE(effect.loop) << effect.file;
    // Runs past the close, which must add no sound of its own.
    driver_.advance(3.5);
    EXPECT_EQ(effects().size(), 5u);
    EXPECT_TRUE(driver_.audio().musicHistory().empty());
    EXPECT_EQ(driver_.audio().musicStops(), 0);
}

TEST_F(Match3Test, WinningTilesPulseUntilTheCloseAndTapsAfterTheWinChangeNothing) {
    ASSERT_NE(open(&delegate_), nullptr);
    for (int tile : {4, 9, 14}) {
        random_->queueType(2);
        tapTile(tile);
        // 15 frames outlast the turn-over, so the game is already won when the loop ends.
        driver_.step(15);
    }
    ASSERT_TRUE(game_->isGameOver());
    const std::size_t soundsAtWin = effects().size();
    const int drawsAtWin = random_->draws();

    // The pulse: up to 1.15, down to 0.9, again and again.
    engine::Sprite* winner = game_->getTile(9);
    // Both start outside the range of the pulse, so the first sample replaces them.
    float lowest = 10, highest = 0;
    // The 15 rounds of taps run a frame each as well, making 165 frames, or 2.75 s: close to the
    // 3.0 s report but still before it.
    for (int frame = 0; frame < 150; ++frame) {
        driver_.step();
        lowest = std::min(lowest, winner->getScaleX());
        highest = std::max(highest, winner->getScaleX());
        if (frame % 10 == 0) tapTilesInOneFrame({0, 1, 2, 19, 9});  // face-down and face-up tiles
    }
    EXPECT_NEAR(highest, 1.15f, 0.01f);
    EXPECT_NEAR(lowest, 0.9f, 0.01f);
    EXPECT_EQ(game_->getTile(0)->getScaleX(), 1.0f) << "tiles outside the win stay still";
    EXPECT_EQ(game_->getTile(0)->getNumberOfRunningActions(), 0u);
    EXPECT_GT(winner->getNumberOfRunningActions(), 0u) << "still pulsing just before the close";

    EXPECT_EQ(faceUpCount(), 3) << "no tile turned after the win";
    EXPECT_EQ(game_->getTileType(0), Match3UI::kFaceDown);
    EXPECT_EQ(effects().size(), soundsAtWin);
    // A tap that drew a picture without showing it would be caught here, as the face-up count
    // would not change.
    EXPECT_EQ(random_->draws(), drawsAtWin);
    EXPECT_EQ(game_->getTilesOfType(2).size(), 3u);
    EXPECT_TRUE(delegate_.multipliers.empty());
    driver_.advance(0.6);
    EXPECT_EQ(delegate_.multipliers, std::vector<int>{4});
}

TEST_F(Match3Test, TapsOnAFaceUpTileOrBetweenTilesDoNothing) {
    ASSERT_NE(open(&delegate_), nullptr);
    random_->queueType(6);
    tapTile(5);
    driver_.step(20);
    // Nothing is queued for this tap, yet a wrong turn would not go unseen: it would draw from the
    // seeded source and raise the draw count.
    tapTile(5);
    driver_.step(20);
    // Between tiles 5 and 6 (8 points apart), and on the board's frame.
    const engine::Vec2 left = driver_.centreOf(game_->getTile(5));
    const engine::Vec2 right = driver_.centreOf(game_->getTile(6));
    // Halfway between the two centres lies in the gap, outside both tiles.
    driver_.tap(engine::Vec2((left.x + right.x) / 2, left.y));
    driver_.tap(driver_.centreOf(game_->getBoard()) + engine::Vec2(0, 280));
    driver_.tap(engine::Vec2(5, 5));
    driver_.step(20);
    EXPECT_EQ(faceUpCount(), 1);
    EXPECT_EQ(random_->draws(), 1);
    EXPECT_EQ(effects().size(), 1u);
    EXPECT_EQ(game_->getTilesOfType(6).size(), 1u);
}

}  // namespace
}  // namespace match3test
