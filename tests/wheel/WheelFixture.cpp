#include "WheelFixture.h"

#include <cmath>

#include "GameApplication.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/core/EventListenerTouchOneByOne.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Sprite.h"

namespace wheeltest {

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

WheelTest::WheelTest() {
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

WheelTest::~WheelTest() {
    if (replacedRandom_) engine::setRandomSource(std::move(previousRandom_));
}

ScriptedRandomSource& WheelTest::script(std::deque<long> draws, uint64_t seed) {
    auto source = std::make_unique<ScriptedRandomSource>(std::move(draws), seed);
    ScriptedRandomSource& installed = *source;
    std::unique_ptr<engine::RandomSource> previous = engine::setRandomSource(std::move(source));
    if (!replacedRandom_) {
        previousRandom_ = std::move(previous);
        replacedRandom_ = true;
    }
    return installed;
}

WheelMiniGameUI* WheelTest::open(bool withDelegate) {
    WheelMiniGameUI* screen = WheelMiniGameUI::createWheelMiniGameUI();
    if (!screen) return nullptr;
    if (withDelegate) screen->setDelegate(&delegate_);
    screen_->addChild(screen, 100000);
    driver_.step();
    return screen;
}

engine::Sprite* WheelTest::wheel(engine::Node* root) const {
    return driver_.findMember<engine::Sprite>("m_wheel", root);
}

void WheelTest::tapSpin() {
    engine::Node* button = spinButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(driver_.tapNode(button));
}

void WheelTest::runFor(double seconds, float step) {
    const int steps = static_cast<int>(std::ceil(seconds / step - 1e-9));
    for (int i = 0; i < steps; ++i) driver_.director().mainLoop(step);
}

}  // namespace wheeltest
