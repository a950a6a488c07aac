/*
 * Checks the test driver itself, since other tests trust its sense of time, its searches and its
 * gestures. One test ties a manual clock to the frames and compares microseconds; the other builds
 * a small tree, looks nodes up in it and records the points of a drag.
 */
#include "LayoutFixture.h"
#include "engine/scene/EventDispatcher.h"

namespace layouttest {
namespace {

using engine::Vec2;

TEST_F(LayoutTest, DriverMovesAFollowedClockWithTheFramesExactly) {
    testsupport::ManualClockGuard clock(1'500'000'000);
    driver_.followClock(&clock.clock());
    driver_.runNode(engine::Layer::create());

    driver_.advance(90.0);
    // 90 seconds are 5400 frames at 60 a second. Adding a rounded 16667 microseconds per frame
    // would end 1800 microseconds late, so the comparison is exact on purpose.
    EXPECT_EQ(clock.clock().nowMicroseconds(), 1'500'000'090LL * 1'000'000);
    driver_.step(30);
    // 30 frames are half a second, or 500000 microseconds.
    EXPECT_EQ(clock.clock().nowMicroseconds(), 1'500'000'090LL * 1'000'000 + 500'000);
    EXPECT_EQ(driver_.framesRun(), 90u * 60 + 30);

    // Null lets go of the clock, and the frame after it must leave the time alone. The driver
    // belongs to the fixture and outlives this local clock.
    driver_.followClock(nullptr);
    driver_.step();
    EXPECT_EQ(clock.clock().nowMicroseconds(), 1'500'000'090LL * 1'000'000 + 500'000);
}

TEST_F(LayoutTest, DriverDragsThroughEvenStepsAndFindsNodesDepthFirst) {
    engine::Layer* screen = engine::Layer::create();
    engine::Node* first = engine::Node::create();
    engine::Node* nested = engine::Node::create();
    engine::Node* second = engine::Node::create();
    first->setName("twin");
    nested->setTag(5);
    second->setName("twin");
    second->setTag(5);
    screen->addChild(first);
    first->addChild(nested);
    screen->addChild(second);
    driver_.runNode(screen);
    EXPECT_EQ(driver_.findByName("twin"), first);
    EXPECT_EQ(driver_.findByTag(5), nested);  // inside the first before the second sibling
    // The search includes the node it starts from.
    EXPECT_EQ(driver_.findByTag(5, second), second);
    EXPECT_EQ(driver_.findByName("none"), nullptr);
    EXPECT_FALSE(driver_.tapNode(nullptr));

    std::vector<Vec2> path;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
        path.push_back(t->getLocation());
        // Returning true claims the touch; without it the moves and the end would not reach this
        // listener.
        return true;
    };
    listener->onTouchMoved = [&](engine::Touch* t, engine::Event*) { path.push_back(t->getLocation()); };
    listener->onTouchEnded = [&](engine::Touch* t, engine::Event*) { path.push_back(t->getLocation()); };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(listener, screen);
    driver_.drag(Vec2(0, 0), Vec2(40, 80), 4);
    // Four steps of (10, 20) follow the start, and the touch ends where the last move left it, so
    // the final point appears twice.
    EXPECT_EQ(path, (std::vector<Vec2>{{0, 0}, {10, 20}, {20, 40}, {30, 60}, {40, 80}, {40, 80}}));
}

}  // namespace
}  // namespace layouttest
