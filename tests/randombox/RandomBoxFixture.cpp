#include "RandomBoxFixture.h"

#include "GameApplication.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/core/EventListenerTouchOneByOne.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Sprite.h"
#include "engine/core/SpriteFrameCache.h"

namespace randomboxtest {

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

RandomBoxTest::RandomBoxTest() {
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

RandomBoxTest::~RandomBoxTest() {
    if (replacedRandom_) engine::setRandomSource(std::move(previousRandom_));
}

ScriptedRandomSource& RandomBoxTest::script(std::deque<long> draws, uint64_t seed) {
    auto source = std::make_unique<ScriptedRandomSource>(std::move(draws), seed);
    ScriptedRandomSource& installed = *source;
    std::unique_ptr<engine::RandomSource> previous = engine::setRandomSource(std::move(source));
    if (!replacedRandom_) {
        previousRandom_ = std::move(previous);
        replacedRandom_ = true;
    }
    return installed;
}

RandomBoxUI* RandomBoxTest::open(bool withDelegate) {
    RandomBoxUI* screen = RandomBoxUI::createRandomBoxUI();
    if (!screen) return nullptr;
    if (withDelegate) screen->setDelegate(&delegate_);
    screen_->addChild(screen, 100000);
    driver_.step();
    return screen;
}

engine::MenuItemImage* RandomBoxTest::box(int index) const {
    return dynamic_cast<engine::MenuItemImage*>(driver_.findByTag(RandomBoxUI::kFirstBoxTag + index));
}

std::string RandomBoxTest::shownFrame(const engine::MenuItemImage* item, bool selected) {
    if (!item) return "?";
    auto* sprite =
        dynamic_cast<engine::Sprite*>(selected ? item->getSelectedImage() : item->getNormalImage());
    if (!sprite) return "?";
    for (const char* name : {"RandomBox_box.png", "RandomBox_box_p.png", "2x.png", "4x.png", "6x.png",
                             "8x.png", "10x.png", "15x.png"}) {
        if (engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name) == sprite->getSpriteFrame())
            return name;
    }
    return "?";
}

void RandomBoxTest::tapBox(int index) {
    engine::MenuItemImage* item = box(index);
    ASSERT_NE(item, nullptr) << "box " << index;
    ASSERT_TRUE(driver_.tapNode(item));
}

}  // namespace randomboxtest
