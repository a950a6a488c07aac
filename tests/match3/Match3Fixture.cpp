#include "Match3Fixture.h"

#include "GameApplication.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/core/FileUtils.h"

namespace match3test {

uint32_t ScriptedRandom::arc4random() {
    ++draws_;
    if (queued_.empty()) return fallback_.arc4random();
    const uint32_t value = queued_.front();
    queued_.pop_front();
    return value;
}

ResourcesGuard::ResourcesGuard()
    : previousRoot_(engine::FileUtils::getInstance().getResourceRoot()),
      previousPaths_(engine::FileUtils::getInstance().getSearchPaths()) {
    engine::FileUtils::getInstance().setResourceRoot(VANTORELLE_RESOURCES_DIR);
    engine::FileUtils::getInstance().setSearchPaths(GameApplication::searchPathsFor(mediumResource));
}

ResourcesGuard::~ResourcesGuard() {
    engine::FileUtils::getInstance().setResourceRoot(previousRoot_);
    engine::FileUtils::getInstance().setSearchPaths(previousPaths_);
}

Match3Test::Match3Test() {
    auto scripted = std::make_unique<ScriptedRandom>(33);
    random_ = scripted.get();
    previousRandom_ = engine::setRandomSource(std::move(scripted));

    screen_ = engine::Layer::create();
    auto* touches = engine::EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [this](engine::Touch*, engine::Event*) {
        ++screenTouches_;
        return true;
    };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(touches, screen_.get());
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::EventKeyboard::KeyCode, engine::Event*) { ++screenKeys_; };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(keys, screen_.get());
    driver_.runNode(screen_.get());
}

Match3Test::~Match3Test() {
    engine::setRandomSource(std::move(previousRandom_));
}

Match3UI* Match3Test::open(Match3UIDelegate* delegate) {
    game_ = Match3UI::createMatch3UI();
    EXPECT_NE(game_, nullptr) << "layout Match3UI";
    if (!game_) return nullptr;
    held_ = game_;
    game_->setDelegate(delegate);
    screen_->addChild(game_, 100000);
    driver_.step();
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
    ADD_FAILURE() << "no winner after " << limit << " frames";
    return limit;
}

int Match3Test::faceUpCount() const {
    int count = 0;
    for (int i = 0; i < Match3UI::kTileCount; ++i) count += game_->getTileType(i) != Match3UI::kFaceDown;
    return count;
}

}  // namespace match3test
