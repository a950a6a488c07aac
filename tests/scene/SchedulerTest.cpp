/*
 * Measures timers, per-frame updates and actions in whole frames of 1/60 s, so that 0.5 s means
 * frame 30. A Counter is put into the running scene and scheduled, and frameOfCall() steps until
 * it has fired. That count starts when the helper is called, not when the timer was scheduled:
 * after ten frames already run, a 0.5 s timer is expected at 20.
 */
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/scene/ActionInterval.h"

namespace scenetest {
namespace {

using namespace engine;

/// A node whose timers count their calls, in the way screens schedule member callbacks.
class Counter : public Node {
public:
    static Counter* create() { return createAutoreleased<Counter>(); }
    void fired(float) { ++calls; }
    void update(float dt) override {
        ++updates;
        lastDt = dt;
    }
    int calls = 0;
    int updates = 0;
    float lastDt = 0.0f;
};

class SchedulerRules : public SceneTest {
protected:
    // The tree owns the counter and the returned pointer is borrowed. A test that removes the
    // counter and then reads it needs a RefPtr of its own.
    Counter* addCounter(Node* parent = nullptr) {
        Counter* counter = Counter::create();
        (parent ? parent : scene())->addChild(counter);
        return counter;
    }
    /// Steps until the counter's calls reach `calls`; returns the frame number (or −1 after `limit`).
    static int frameOfCall(Counter* counter, int calls, int limit = 2000) {
        for (int frame = 1; frame <= limit; ++frame) {
            step();
            // Checked after each step, so the first frame counts as 1 and a frame with several
            // calls still ends the wait.
            if (counter->calls >= calls) return frame;
        }
        return -1;
    }
};

TEST_F(SchedulerRules, OneShotFiresOnceAfterItsDelay) {
    struct Case {
        float delay;
        int frame;
    };
    // The last delay is shorter than a frame and fires on the first one. Repeatedly adding 1/60 as
    // a float need not reach 3.0 exactly, so the 180 also demands that rounding does not push the
    // call to a later frame.
    for (const Case& c : {Case{3.0f, 180}, Case{1.0f, 60}, Case{0.2f, 12}, Case{0.1f, 6}, Case{0.01f, 1}}) {
        Counter* counter = addCounter();
        counter->scheduleOnce(&Counter::fired, c.delay);
        EXPECT_TRUE(counter->isScheduled(&Counter::fired));
        EXPECT_EQ(frameOfCall(counter, 1), c.frame) << "delay " << c.delay;
        // Five seconds exceed the longest delay, so a timer that wrongly repeated would show here.
        step(300);
        EXPECT_EQ(counter->calls, 1) << "delay " << c.delay;
        EXPECT_FALSE(counter->isScheduled(&Counter::fired));
    }
}

TEST_F(SchedulerRules, ReschedulingAPendingOneShotOnlyResetsItsDelay) {
    Counter* counter = addCounter();
    counter->scheduleOnce(&Counter::fired, 1.0f);
    step(30);
    // Half of the first second has passed. The expected 60 frames show that the wait starts over;
    // keeping the old deadline would give 30.
    counter->scheduleOnce(&Counter::fired, 1.0f);
    EXPECT_EQ(frameOfCall(counter, 1), 60) << "one second from the second scheduling";
    step(200);
    EXPECT_EQ(counter->calls, 1) << "one pending call, not two";

    Counter* shorter = addCounter();
    shorter->scheduleOnce(&Counter::fired, 1.0f);
    step(30);
    // The new delay replaces the old one even when it is shorter: 6 frames. The old deadline falls
    // 30 frames from here, within the steps that follow, and must bring no second call.
    shorter->scheduleOnce(&Counter::fired, 0.1f);
    EXPECT_EQ(frameOfCall(shorter, 1), 6);
    step(100);
    EXPECT_EQ(shorter->calls, 1);
}

TEST_F(SchedulerRules, OneShotScheduledAgainFromItsOwnCallFiresAgain) {
    Node* node = Node::create();
    scene()->addChild(node);
    std::vector<uint64_t> frames;
    // The function captures itself by reference in order to schedule itself again. It does so
    // under the key whose timer is just firing, so finishing the old timer must not remove the new
    // one. The size test ends the chain after three calls, before these locals go out of scope.
    std::function<void(float)> check = [&](float) {
        frames.push_back(director().getTotalFrames());
        if (frames.size() < 3) node->scheduleOnce(check, 0.5f, "check");
    };
    const uint64_t start = director().getTotalFrames();
    node->scheduleOnce(check, 0.5f, "check");
    step(200);
    // The callback in the 30th step reads start + 30, so the director has already counted a frame
    // when its timers run.
    EXPECT_EQ(frames, (std::vector<uint64_t>{start + 30, start + 60, start + 90}));
}

TEST_F(SchedulerRules, RepeatingTimersFireOnTheirIntervalAfterTheirDelay) {
    struct Case {
        float interval;
        unsigned int repeat;
        float delay;
        std::vector<int> frames;
    };
    // The repeat count is the number of calls after the first, so 2 gives three calls. A delay
    // replaces the first interval instead of adding to it: 1 s and then 0.5 s steps give 60, 90
    // and 120. An interval of 0 fires every frame.
    const Case cases[] = {
        {0.5f, 2, 0.0f, {30, 60, 90}},
        {0.5f, 2, 1.0f, {60, 90, 120}},
        {0.0f, 3, 0.0f, {1, 2, 3, 4}},
        {0.25f, kRepeatForever, 0.0f, {15, 30, 45, 60, 75, 90, 105, 120, 135, 150}},
    };
    for (const Case& c : cases) {
        Counter* counter = addCounter();
        counter->schedule(&Counter::fired, c.interval, c.repeat, c.delay);
        std::vector<int> frames;
        for (int frame = 1; frame <= 150; ++frame) {
            const int before = counter->calls;
            step();
            // A frame with two calls would be listed twice, so double firing cannot go unnoticed.
            for (int i = before; i < counter->calls; ++i) frames.push_back(frame);
        }
        EXPECT_EQ(frames, c.frames) << "interval " << c.interval << " delay " << c.delay;
        counter->removeFromParent();
    }
}

TEST_F(SchedulerRules, IntervalShorterThanAFrameKeepsItsRate) {
    Counter* counter = addCounter();
    // An interval of 0.01 s is shorter than the 0.0167 s frame, so some frames have to fire twice.
    // One call per frame would give just 60.
    counter->schedule(&Counter::fired, 0.01f);
    step(60);
    EXPECT_EQ(counter->calls, 100) << "a 0.01 s timer runs 100 times in one second of 1/60 s frames";
    counter->unschedule(&Counter::fired);
    step(10);
    EXPECT_EQ(counter->calls, 100);
}

TEST_F(SchedulerRules, RemovalWithCleanUpStopsTimersActionsAndUpdatesOfTheWholeSubtree) {
    Counter* parent = addCounter();
    Counter* child = addCounter(parent);
    for (Counter* counter : {parent, child}) {
        counter->scheduleOnce(&Counter::fired, 0.5f);
        counter->scheduleUpdate();
        counter->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
    }
    // Ten of the 30 frames pass first, so the timers, updates and actions are under way when the
    // subtree is removed.
    step(10);
    // Without these references the removal could destroy both counters, and the checks below would
    // read dead objects.
    RefPtr<Counter> keepParent(parent), keepChild(child);
    parent->removeFromParentAndCleanup(true);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(child->isScheduled(&Counter::fired));
    const float x = child->getPositionX();
    const int updates = child->updates;
    step(60);
    for (Counter* counter : {parent, child}) {
        EXPECT_EQ(counter->calls, 0);
        EXPECT_EQ(counter->getNumberOfRunningActions(), 0u);
    }
    EXPECT_EQ(child->updates, updates);
    EXPECT_EQ(child->getPositionX(), x);

    // Back in the scene, nothing comes back to life.
    scene()->addChild(parent);
    step(60);
    EXPECT_EQ(child->calls, 0);
    EXPECT_EQ(child->updates, updates);
}

TEST_F(SchedulerRules, RemovalWithoutCleanUpOnlyPausesUntilTheNodeReturns) {
    Counter* counter = addCounter();
    counter->scheduleOnce(&Counter::fired, 0.5f);
    counter->runAction(MoveBy::create(0.5f, Vec2(30, 0)));
    step(10);
    RefPtr<Counter> keep(counter);
    // The elapsed time is kept with the detached node. Ten of 30 frames are used up, so 20 remain
    // after its return, and the movement completes on the same schedule.
    counter->removeFromParentAndCleanup(false);
    step(100);
    EXPECT_EQ(counter->calls, 0);
    scene()->addChild(counter);
    EXPECT_EQ(frameOfCall(counter, 1), 20) << "the ten frames already run still count";
    EXPECT_EQ(counter->getPositionX(), 30.0f);
}

TEST_F(SchedulerRules, PauseAndResumeHoldATarget) {
    Counter* counter = addCounter();
    counter->scheduleOnce(&Counter::fired, 0.5f);
    counter->scheduleUpdate();
    step(10);
    // The counter stays in the tree; pausing alone holds its timer and its per-frame update.
    counter->pause();
    const int updates = counter->updates;
    step(100);
    EXPECT_EQ(counter->calls, 0);
    EXPECT_EQ(counter->updates, updates);
    counter->resume();
    EXPECT_EQ(frameOfCall(counter, 1), 20);
}

TEST_F(SchedulerRules, PerFrameUpdateStartsWithTheNextFrameAndGetsTheStep) {
    Counter* counter = addCounter();
    counter->scheduleUpdate();
    EXPECT_EQ(counter->updates, 0);
    step(3);
    EXPECT_EQ(counter->updates, 3);
    // Exact equality is right here, as the step length reaches update() unchanged.
    EXPECT_EQ(counter->lastDt, kFrame);
    counter->unscheduleUpdate();
    step();
    EXPECT_EQ(counter->updates, 3);
}

TEST_F(SchedulerRules, MainThreadQueueIsDrainedInTheNextFrame) {
    int ran = 0;
    // Posting from the main thread does not run the function on the spot either, and once run it
    // leaves the queue.
    MainThreadQueue::getInstance().post([&ran] { ++ran; });
    EXPECT_EQ(ran, 0);
    step();
    EXPECT_EQ(ran, 1);
    step();
    EXPECT_EQ(ran, 1);
}

TEST_F(SchedulerRules, StoppedFrameLoopHoldsTimeUntilStartedAgain) {
    Counter* counter = addCounter();
    counter->scheduleOnce(&Counter::fired, 0.5f);
    step(10);
    director().stopAnimation();
    // The loop is still called while stopped, but these 100 frames neither advance the timer nor
    // are made up after the restart.
    step(100);
    EXPECT_EQ(counter->calls, 0);
    director().startAnimation();
    EXPECT_EQ(frameOfCall(counter, 1), 20);
}

}  // namespace
}  // namespace scenetest
