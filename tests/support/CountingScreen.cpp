#include "CountingScreen.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListenerKeyboard.h"
#include "engine/scene/EventListenerTouchOneByOne.h"

namespace testsupport {

engine::Layer* countingScreen(int& touches, int* keys) {
    engine::Layer* screen = engine::Layer::create();
    engine::EventDispatcher& dispatcher = engine::EventDispatcher::getInstance();
    auto* touchListener = engine::EventListenerTouchOneByOne::create();
    touchListener->onTouchBegan = [&touches](engine::Touch*, engine::Event*) {
        ++touches;
        return true;
    };
    dispatcher.addEventListenerWithSceneGraphPriority(touchListener, screen);
    if (keys) {
        auto* keyListener = engine::EventListenerKeyboard::create();
        keyListener->onKeyReleased = [keys](engine::EventKeyboard::KeyCode, engine::Event*) { ++*keys; };
        dispatcher.addEventListenerWithSceneGraphPriority(keyListener, screen);
    }
    return screen;
}

}  // namespace testsupport
