/*
 * Builds a plain layer whose listeners add to counters owned by the test. The listeners keep a
 * reference or pointer to those counters, which must outlive any event delivered to them.
 */
#include "CountingScreen.h"

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListenerKeyboard.h"
#include "engine/scene/EventListenerTouchOneByOne.h"

namespace testsupport {

void countTouches(engine::Node* node, int& touches) {
    auto* touchListener = engine::EventListenerTouchOneByOne::create();
    // Returning true claims the touch, and each touch counts once, when it begins.
    touchListener->onTouchBegan = [&touches](engine::Touch*, engine::Event*) {
        ++touches;
        return true;
    };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(touchListener, node);
}

engine::Layer* countingScreen(int& touches, int* keys) {
    engine::Layer* screen = engine::Layer::create();
    countTouches(screen, touches);
    // Without a key counter no keyboard listener is registered.
    if (keys) {
        engine::EventDispatcher& dispatcher = engine::EventDispatcher::getInstance();
        auto* keyListener = engine::EventListenerKeyboard::create();
        keyListener->onKeyReleased = [keys](engine::EventKeyboard::KeyCode, engine::Event*) { ++*keys; };
        dispatcher.addEventListenerWithSceneGraphPriority(keyListener, screen);
    }
    return screen;
}

}  // namespace testsupport
