/*
 * Lays the card flip over a touch-counting screen and turns chosen tiles by simulated touches. The
 * helpers share one current game, so open comes first: the tap helpers fail on a null game, while
 * the stepping and counting ones read it unchecked. Opening again moves them all to the new game.
 */
#include "Match3Fixture.h"

#include "engine/scene/EventDispatcher.h"

namespace match3test {

Match3Test::Match3Test() {
    screen_ = testsupport::countingScreen(screenTouches_, &screenKeys_);
    driver_.runNode(screen_.get());
}

Match3UI* Match3Test::open(Match3UIDelegate* delegate) {
    game_ = Match3UI::createMatch3UI();
    EXPECT_NE(game_, nullptr) << "layout Match3UI";
    if (!game_) return nullptr;
    held_ = game_;
    game_->setDelegate(delegate);
    testsupport::layOver(driver_, screen_.get(), game_);
    return game_;
}

void Match3Test::tapTile(int index) {
    ASSERT_NE(game_, nullptr);
    ASSERT_TRUE(driver_.tapNode(game_->getTile(index))) << "tile " << index;
}

void Match3Test::tapTilesInOneFrame(const std::vector<int>& indices) {
    ASSERT_NE(game_, nullptr);
    engine::EventDispatcher& dispatcher = engine::EventDispatcher::getInstance();
    for (int index : indices) {
        ASSERT_NE(game_->getTile(index), nullptr) << "tile " << index;
        const engine::Vec2 point = engine::testing::TestDriver::centreOf(game_->getTile(index));
        // A number of its own for each tap keeps the touches queued for one frame apart.
        const int finger = nextFinger_++;
        dispatcher.queueTouchBegan(finger, point);
        dispatcher.queueTouchEnded(finger, point);
    }
    driver_.step();
}

int Match3Test::stepUntilGameOver(int limit) {
    for (int frame = 0; frame < limit; ++frame) {
        if (game_->isGameOver()) return frame;
        driver_.step();
    }
    // Recorded without stopping the test; the caller still gets the limit back.
    ADD_FAILURE() << "no winner after " << limit << " frames";
    return limit;
}

int Match3Test::faceUpCount() const {
    int count = 0;
    for (int i = 0; i < Match3UI::kTileCount; ++i) count += game_->getTileType(i) != Match3UI::kFaceDown;
    return count;
}

}  // namespace match3test
