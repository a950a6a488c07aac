/*
 * Checks when, where and for whom a message handed to the native bridge runs its handlers. A test
 * puts a screen into the running scene, registers handlers with their targets, delivers a message
 * and then steps the driver, because delivery only queues the work for a later frame. The
 * fixture's handlers write target and number into one shared list, which the tests read after
 * stepping. The bridge is a single instance shared by the tests, so the fixture takes its group of
 * handlers out again at the end.
 */
#include <thread>

#include "LayoutFixture.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Touch.h"

namespace layouttest {
namespace {

/// Handlers of the group "test" that record which target ran with which parameters.
class BridgeDeliveryTest : public LayoutTest {
protected:
    // The handlers hold this fixture's address and the bridge outlives it. A handler left behind
    // would write into a destroyed list at the next "ping".
    ~BridgeDeliveryTest() override { bridge().removeGroup("test"); }

    static engine::NativeBridge& bridge() { return engine::NativeBridge::getInstance(); }

    // The target is given to the bridge at registration and comes back as the handler's first
    // argument. The parameters must be a map with a number under "n", which is what ping() builds.
    void listen(engine::Ref* target) {
        bridge().registerHandler(
            "test", "ping",
            [this](engine::Ref* t, const engine::Variant& params) {
                runs_.emplace_back(t, params.asMap().at("n").asInt());
            },
            target);
    }

    static engine::Variant ping(int n) { return engine::Variant(engine::VariantMap{{"n", n}}); }

    // In the order the handlers ran. The pointers serve only for comparing identity and keep no
    // target alive.
    std::vector<std::pair<engine::Ref*, int>> runs_;
};

TEST_F(BridgeDeliveryTest, HandlerRunsInALaterFrameOnItsRunningNode) {
    engine::Node* screen = engine::Layer::create();
    driver_.runNode(screen);
    listen(screen);

    bridge().deliver("ping", ping(1));
    EXPECT_TRUE(runs_.empty());  // not during the delivery itself
    driver_.step();
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0], std::make_pair(static_cast<engine::Ref*>(screen), 1));

    // Three more frames add nothing: a message is used up by its first run.
    driver_.step(3);
    EXPECT_EQ(runs_.size(), 1u);
}

TEST_F(BridgeDeliveryTest, MessageFromAnotherThreadRunsOnTheMainThreadInTheNextFrame) {
    engine::Node* screen = engine::Layer::create();
    driver_.runNode(screen);
    std::thread::id ranOn;
    bridge().registerHandler(
        "test", "ping", [&](engine::Ref*, const engine::Variant&) { ranOn = std::this_thread::get_id(); },
        screen);

    // bridge() and ping() are static, so the thread needs nothing from the fixture.
    std::thread platform([] { bridge().deliverFromAnyThread("ping", ping(2)); });
    // Joining first makes sure the message has been handed over and that ranOn can be read without
    // a race.
    platform.join();
    // A default id stands for no thread, so the handler has not run on the delivering thread.
    EXPECT_EQ(ranOn, std::thread::id());
    driver_.step();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// Four targets that must stay silent: a node never added, one removed with clean-up, one removed
// without it, and an object that is no node at all.
TEST_F(BridgeDeliveryTest, TargetsOutsideTheRunningSceneGetNothing) {
    engine::Node* screen = engine::Layer::create();
    driver_.runNode(screen);
    // The smart pointers keep the nodes alive once their parent lets go of them, so the test can
    // still look at them and add them again.
    engine::RefPtr<engine::Node> offstage(engine::Node::create());
    engine::RefPtr<engine::Node> leaving(engine::Node::create());
    engine::RefPtr<engine::Node> pausedAway(engine::Node::create());
    screen->addChild(leaving.get());
    screen->addChild(pausedAway.get());
    engine::RefPtr<engine::Ref> notANode(engine::Touch::create(0, engine::Vec2::ZERO));
    listen(offstage.get());
    listen(leaving.get());
    listen(pausedAway.get());
    listen(notANode.get());
    // Capturing starts after the set-up, so the count below covers only what the delivery and the
    // frames log.
    engine::LogCapture log;

    bridge().deliver("ping", ping(3));
    // Both leave after the message arrived but before the next frame.
    leaving->removeFromParent();
    // Passing false skips the clean-up, so this node leaves the scene in a different state from
    // the one above.
    pausedAway->removeFromParentAndCleanup(false);
    driver_.step(5);
    EXPECT_TRUE(runs_.empty());
    EXPECT_EQ(std::count_if(
                  log.lines().begin(), log.lines().end(),
                  [](const std::string& line) { return line.find("message dropped") != std::string::npos; }),
              2);

    // The pending handler let go of the node that left without clean-up: only this test and the
    // bridge's registration hold it now.
    EXPECT_EQ(pausedAway->getReferenceCount(), 2u);

    // Nodes that arrive or come back later do not get the message either.
    screen->addChild(offstage.get());
    screen->addChild(pausedAway.get());
    driver_.step(2);
    EXPECT_TRUE(runs_.empty());
}

TEST_F(BridgeDeliveryTest, EveryHandlerOfTheMethodRunsForItsOwnTarget) {
    engine::Node* screen = engine::Layer::create();
    driver_.runNode(screen);
    engine::Node* popup = engine::Node::create();
    screen->addChild(popup);
    listen(screen);
    listen(popup);

    bridge().deliver("ping", ping(4));
    driver_.step();

    // The screen registered first and must run first.
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_EQ(runs_[0].first, screen);
    EXPECT_EQ(runs_[1].first, popup);
}

}  // namespace
}  // namespace layouttest
