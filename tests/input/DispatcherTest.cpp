/*
 * Pins down how the event dispatcher hands touches and keys to listeners: in what order, who hears
 * the rest of a touch, and when a listener starts or stops hearing. Tests mostly hang listeners
 * from the fixture on nodes, send input through the driver and compare the shared events_ log with
 * the exact sequence expected. Since that log only grows, a test with several phases clears it
 * between them. Later tests cover changes to the scene during dispatch, scene transitions and
 * refused listeners, and a small layer class at the end checks the keyboard switch of a layer.
 */
#include "InputFixture.h"
#include "engine/base/Log.h"
#include "engine/scene/TransitionFade.h"

namespace inputtest {
namespace {

using Strings = std::vector<std::string>;

// None of the recorders claims or swallows, so a single touch-down visits them all and the log is
// the pure order: negative priorities ascending (−7, −1), then the scene graph from the top down,
// then the positive priority 3.
TEST_F(InputTest, TopMostDrawnNodeHearsFirstAndFixedPrioritiesWrapTheSceneGraph) {
    // Drawing order: behind (z −1, before its parent), screen, lower (z 0), upper (z 5), upper's child.
    engine::Node* behind = box(10, 10);
    engine::Node* lower = box(10, 10);
    engine::Node* upper = box(10, 10);
    engine::Node* upperChild = box(10, 10);
    // Added out of z order, and registered below in yet another order, so neither the order of
    // adding nor that of registering can produce the expected result by luck.
    screen_->addChild(behind, -1);
    screen_->addChild(upper, 5);
    screen_->addChild(lower, 0);
    upper->addChild(upperChild);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("screen", false, false), screen_.get());
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("behind", false, false), behind);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("lower", false, false), lower);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("upper", false, false), upper);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("upperChild", false, false), upperChild);
    dispatcher().addEventListenerWithFixedPriority(recorder("fixedAfter", false, false), 3);
    dispatcher().addEventListenerWithFixedPriority(recorder("fixedFirst", false, false), -7);
    dispatcher().addEventListenerWithFixedPriority(recorder("fixedBefore", false, false), -1);

    driver_.touchDown(Vec2(5, 5));

    EXPECT_EQ(events_, (Strings{"fixedFirst:began", "fixedBefore:began", "upperChild:began", "upper:began",
                                "lower:began", "screen:began", "behind:began", "fixedAfter:began"}));
}

// Claiming and swallowing are separate: a claim decides who hears the rest of the touch, a swallow
// whether listeners further down hear it at all.
TEST_F(InputTest, OnlyClaimersHearMovesAndTheEndAndASwallowingClaimerStopsTheRest) {
    engine::Node* top = box(10, 10);
    engine::Node* middle = box(10, 10);
    engine::Node* bottom = box(10, 10);
    screen_->addChild(bottom, 1);
    screen_->addChild(middle, 2);
    screen_->addChild(top, 3);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("top", false, false), top);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("middle", true, false), middle);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("bottom", true, false), bottom);

    // One step gives one move. The top listener returns false, so it hears the touch-down and
    // nothing more, while both claimers below it follow the touch to its end.
    driver_.drag(Vec2(1, 1), Vec2(3, 3), 1);
    EXPECT_EQ(events_, (Strings{"top:began", "middle:began", "bottom:began", "middle:moved", "bottom:moved",
                                "middle:ended", "bottom:ended"}));

    // The same with the middle one swallowing: the bottom one never hears the touch.
    events_.clear();
    // The old listener has to go first, or the middle node would write each phase twice and the
    // check would no longer be about swallowing.
    dispatcher().removeEventListenersForTarget(middle);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("middle", true, true), middle);
    driver_.drag(Vec2(1, 1), Vec2(3, 3), 1);
    EXPECT_EQ(events_, (Strings{"top:began", "middle:began", "middle:moved", "middle:ended"}));
}

TEST_F(InputTest, TouchCarriesDesignPointsAndItsPreviousLocation) {
    std::vector<std::pair<Vec2, Vec2>> seen;  // location, previous location
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
        seen.emplace_back(t->getLocation(), t->getPreviousLocation());
        // Claims the touch; without this the moves and the end would never arrive and only one
        // entry would be seen.
        return true;
    };
    listener->onTouchMoved = [&](engine::Touch* t, engine::Event*) {
        seen.emplace_back(t->getLocation(), t->getPreviousLocation());
    };
    listener->onTouchEnded = [&](engine::Touch* t, engine::Event*) {
        seen.emplace_back(t->getLocation(), t->getPreviousLocation());
        // The start stays at the point of the touch-down, however far the finger has moved since.
        EXPECT_EQ(t->getStartLocation(), Vec2(100, 200));
    };
    dispatcher().addEventListenerWithSceneGraphPriority(listener, screen_.get());

    // Two steps over (40, 40) move the finger by (20, 20) each time: one entry for the touch-down,
    // two for the moves, one for the lift.
    driver_.drag(Vec2(100, 200), Vec2(140, 240), 2);

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(Vec2(100, 200), Vec2(100, 200)));
    EXPECT_EQ(seen[1], std::make_pair(Vec2(120, 220), Vec2(100, 200)));
    EXPECT_EQ(seen[2], std::make_pair(Vec2(140, 240), Vec2(120, 220)));
    // The lift comes where the last move ended, so its previous location equals its location.
    EXPECT_EQ(seen[3], std::make_pair(Vec2(140, 240), Vec2(140, 240)));
    // A touch that has ended is forgotten, which frees its finger for a new one.
    EXPECT_EQ(dispatcher().activeTouchCount(), 0u);
}

TEST_F(InputTest, AListScrolledByTheTouchDeltasFollowsTheWholeDrag) {
    engine::Node* list = box(10, 10);
    screen_->addChild(list);
    std::vector<Vec2> deltas;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch* t, engine::Event*) {
        deltas.push_back(t->getDelta());
        return true;
    };
    listener->onTouchMoved = [&](engine::Touch* t, engine::Event*) {
        deltas.push_back(t->getDelta());
        // Adds up the vertical deltas alone. If a delta were measured from the start of the touch
        // instead of from the last move, the list would run ahead of the finger.
        list->setPosition(list->getPosition() + Vec2(0, t->getDelta().y));
    };
    dispatcher().addEventListenerWithSceneGraphPriority(listener, screen_.get());

    // Three steps over (30, −120) give (10, −40) each. The touch-down has a delta of zero, so the
    // list ends at 3 × −40 = −120 with nothing lost or counted twice.
    driver_.drag(Vec2(100, 200), Vec2(130, 80), 3);

    EXPECT_EQ(deltas, (std::vector<Vec2>{Vec2(0, 0), Vec2(10, -40), Vec2(10, -40), Vec2(10, -40)}));
    EXPECT_EQ(list->getPosition(), Vec2(0, -120));
}

TEST_F(InputTest, QueuedEventsWaitForTheFramesInputStep) {
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("screen", true, false), screen_.get());
    // Queued straight at the dispatcher, past the driver's gestures, so that the state before the
    // frame can be seen. Both events are then delivered in one step, in the order they were
    // queued.
    dispatcher().queueTouchBegan(0, Vec2(10, 10));
    dispatcher().queueTouchEnded(0, Vec2(10, 10));
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(dispatcher().pendingEventCount(), 2u);

    driver_.step();

    EXPECT_EQ(events_, (Strings{"screen:began", "screen:ended"}));
    EXPECT_EQ(dispatcher().pendingEventCount(), 0u);
}

// Removal alone ends the registration, with or without clean-up, and it does so at once rather
// than at the next step.
TEST_F(InputTest, ListenersOfARemovedNodeHearNothingAgain) {
    struct Case {
        const char* name;
        bool cleanup;
    };
    for (const Case& c : {Case{"removed with clean-up", true}, Case{"removed without clean-up", false}}) {
        SCOPED_TRACE(c.name);
        events_.clear();
        // The reference keeps the node alive while it is off the screen, so that it can be added
        // again below.
        engine::RefPtr<engine::Node> node(box(480, 854));
        screen_->addChild(node.get());
        dispatcher().addEventListenerWithSceneGraphPriority(recorder("node", true, true), node.get());
        dispatcher().addEventListenerWithSceneGraphPriority(keyRecorder("node"), node.get());
        // Two listeners of different kinds, touch and key, so that both are covered by the drop to
        // 0.
        ASSERT_EQ(dispatcher().listenerCount(node.get()), 2u);

        node->removeFromParentAndCleanup(c.cleanup);
        EXPECT_EQ(dispatcher().listenerCount(node.get()), 0u);
        driver_.tap(Vec2(50, 50));
        driver_.pressBack();
        // Coming back does not bring the listeners back: the node registers anew when it enters.
        screen_->addChild(node.get());
        driver_.tap(Vec2(50, 50));
        driver_.pressBack();
        // The message is built only when the check fails, so front() is not called on an empty
        // log.
        EXPECT_TRUE(events_.empty()) << events_.front();
        node->removeFromParent();
    }
}

// Registering early is allowed: the listener is kept but stays silent until its node is in the
// running scene.
TEST_F(InputTest, AListenerOfANodeOutsideTheSceneWaitsUntilTheNodeEnters) {
    engine::RefPtr<engine::Node> node(box(480, 854));
    dispatcher().addEventListenerWithSceneGraphPriority(keyRecorder("node"), node.get());
    driver_.pressBack();
    EXPECT_TRUE(events_.empty());

    screen_->addChild(node.get());
    // A release alone is sent, so the log holds one entry. The press and release sent before the
    // node entered are not delivered late.
    driver_.releaseKey(EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(events_,
              Strings{"node:up:" + std::to_string(static_cast<int>(EventKeyboard::KeyCode::KEY_BACK))});
}

TEST_F(InputTest, ListenerOfANodeThatDiesOutsideTheSceneIsDropped) {
    auto* listener = keyRecorder("node");
    // Keeps the listener alive past its node, so that its state can still be read at the end.
    engine::RefPtr<engine::EventListener> keep(listener);
    {
        engine::RefPtr<engine::Node> node(box(1, 1));
        dispatcher().addEventListenerWithSceneGraphPriority(listener, node.get());
        EXPECT_TRUE(listener->isRegistered());
        driver_.step();  // the auto-release pool lets go of the node; only the RefPtr holds it
    }
    // Leaving the scope dropped the last reference to the node. The dispatcher must let go of the
    // listener then and clear its node, or the pointer would dangle.
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_EQ(listener->getAssociatedNode(), nullptr);
}

// Keys know no claim: each listener hears both phases, top-most first, and the press goes to all
// of them before the release does. Only stopping the event keeps it from those below, even from a
// screen under a popup at z 100000.
TEST_F(InputTest, BackKeyReachesEveryKeyListenerUnlessOneStopsIt) {
    const std::string back = std::to_string(static_cast<int>(EventKeyboard::KeyCode::KEY_BACK));
    engine::Node* popup = box(480, 854);
    screen_->addChild(popup, 100000);
    dispatcher().addEventListenerWithSceneGraphPriority(keyRecorder("screen"), screen_.get());
    dispatcher().addEventListenerWithSceneGraphPriority(keyRecorder("popup"), popup);

    driver_.pressBack();
    EXPECT_EQ(events_, (Strings{"popup:down:" + back, "screen:down:" + back, "popup:up:" + back,
                                "screen:up:" + back}));

    events_.clear();
    auto* stopper = engine::EventListenerKeyboard::create();
    // Only the release is handled, and only a release is sent below, so one entry from the
    // top-most node is the whole log.
    stopper->onKeyReleased = [this](EventKeyboard::KeyCode, engine::Event* event) {
        events_.push_back("stopper");
        event->stopPropagation();
    };
    engine::Node* top = box(1, 1);
    screen_->addChild(top, 200000);
    dispatcher().addEventListenerWithSceneGraphPriority(stopper, top);
    driver_.releaseKey(EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(events_, Strings{"stopper"});
}

// The dispatcher has to survive its listeners changing in the middle of a touch, and must skip one
// that was removed before its turn came.
TEST_F(InputTest, HandlerThatRemovesItsOwnNodeAndAnotherListenerDoesNotReachThem) {
    engine::Node* top = box(480, 854);
    engine::Node* below = box(480, 854);
    screen_->addChild(below, 1);
    screen_->addChild(top, 2);
    auto* remover = engine::EventListenerTouchOneByOne::create();
    remover->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        events_.push_back("top:began");
        top->removeFromParent();    // the handler's own node goes away while it runs
        below->removeFromParent();  // and so does the next listener's node
        // Not claiming lets the touch go on: the listener below is gone, so the screen's is the
        // next to hear it and claims it.
        return false;
    };
    dispatcher().addEventListenerWithSceneGraphPriority(remover, top);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("below", true, false), below);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("screen", true, false), screen_.get());

    driver_.tap(Vec2(10, 10));

    EXPECT_EQ(events_, (Strings{"top:began", "screen:began", "screen:ended"}));
}

// A finger has at most one touch at a time. The listener sees the first one closed by a cancel
// before the second begins, so it is never left holding a touch without an end.
TEST_F(InputTest, ASecondBeganForAFingerThatIsDownCancelsTheFirstTouch) {
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("screen", true, false), screen_.get());
    driver_.touchDown(Vec2(10, 10), 3);
    driver_.touchDown(Vec2(20, 20), 3);
    driver_.touchUp(Vec2(20, 20), 3);
    driver_.touchUp(Vec2(20, 20), 3);  // no longer down: ignored
    EXPECT_EQ(events_, (Strings{"screen:began", "screen:cancelled", "screen:began", "screen:ended"}));
}

TEST_F(InputTest, EventsDuringASceneTransitionAreDropped) {
    engine::RefPtr<engine::Scene> next(engine::Scene::create());
    engine::Node* nextScreen = box(480, 854);
    next->addChild(nextScreen);
    engine::Director::getInstance().replaceScene(engine::TransitionFade::create(1.0f, next.get()));
    // The transition begins with this step; the checks after it make sure that the test really
    // runs inside it.
    driver_.step();
    ASSERT_TRUE(engine::Director::getInstance().isInTransition());
    // Registered on entry, as screens do; the transition has entered the new scene already.
    ASSERT_TRUE(nextScreen->isRunning());
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("next", true, false), nextScreen);
    dispatcher().addEventListenerWithSceneGraphPriority(keyRecorder("next"), nextScreen);

    driver_.tap(Vec2(10, 10));
    driver_.pressBack();
    EXPECT_TRUE(events_.empty());

    // Runs out the one-second fade. The same touch listener then works without being registered
    // again, and the log shows the new tap alone: the input sent during the fade was dropped, not
    // saved up.
    driver_.advance(1.0);
    ASSERT_FALSE(engine::Director::getInstance().isInTransition());
    ASSERT_EQ(engine::Director::getInstance().getRunningScene(), next.get());
    driver_.tap(Vec2(10, 10));
    EXPECT_EQ(events_, (Strings{"next:began", "next:ended"}));
}

TEST_F(InputTest, ListenersWithoutHandlersOrWithPriorityZeroAreRefused) {
    engine::LogCapture log;
    // A touch listener without a touch-down handler could never claim anything, so it is refused
    // even on a running node.
    auto* noBegan = engine::EventListenerTouchOneByOne::create();
    dispatcher().addEventListenerWithSceneGraphPriority(noBegan, screen_.get());
    auto* keys = keyRecorder("k");
    // Fixed priorities must be below or above zero, since the scene graph is served between the
    // two groups.
    dispatcher().addEventListenerWithFixedPriority(keys, 0);
    EXPECT_FALSE(noBegan->isRegistered());
    EXPECT_FALSE(keys->isRegistered());
    // One line in the log for each refusal.
    EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
}  // namespace inputtest

namespace inputtest {
namespace {

/// A layer that enables keys at set-up, as screens do, and counts Back releases.
class BackLayer : public engine::Layer {
public:
    static BackLayer* create() { return engine::createAutoreleased<BackLayer>(); }
    bool init() override {
        if (!Layer::init()) return false;
        // Switched on while the layer has no parent yet, which is the case the test below is
        // about.
        setKeyboardEnabled(true);
        return true;
    }
    void onKeyReleased(EventKeyboard::KeyCode code, engine::Event*) override {
        if (code == EventKeyboard::KeyCode::KEY_BACK) ++backs;
    }
    int backs = 0;
};

TEST_F(InputTest, LayerKeysEnabledAtSetUpAreHeardOnceTheLayerRuns) {
    engine::RefPtr<BackLayer> layer(BackLayer::create());
    EXPECT_TRUE(layer->isKeyboardEnabled());
    driver_.pressBack();
    // The switch is on, yet nothing is heard: being enabled and being in the scene are both
    // needed.
    EXPECT_EQ(layer->backs, 0);  // not in the scene yet

    screen_->addChild(layer.get());
    driver_.pressBack();
    driver_.pressKey(EventKeyboard::KeyCode::KEY_BACK);  // a press alone is not a release
    EXPECT_EQ(layer->backs, 1);

    // Switching works at once on a running layer, in both directions: the release sent while it is
    // off is not counted, the one after it is.
    layer->setKeyboardEnabled(false);
    driver_.releaseKey(EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(layer->backs, 1);
    layer->setKeyboardEnabled(true);
    driver_.releaseKey(EventKeyboard::KeyCode::KEY_BACK);
    EXPECT_EQ(layer->backs, 2);

    layer->removeFromParent();
    // Removal also turns the switch off, so the flag does not claim that a removed layer still
    // listens.
    EXPECT_FALSE(layer->isKeyboardEnabled());
}

}  // namespace
}  // namespace inputtest
