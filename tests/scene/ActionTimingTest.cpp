/*
 * Checks on which frame actions finish and what they leave behind, by advancing the scene in fixed
 * steps of a sixtieth of a second. A test starts actions on a node in the scene, steps a counted
 * number of frames, and looks at the node and its number of running actions just before and just
 * after the expected end. The first step already counts as elapsed time, so after n steps an
 * action has run for n/60 seconds. The second fixture applies the same method to sprite frame
 * animations.
 */
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Animation.h"
#include "engine/scene/Sprite.h"

namespace scenetest {
namespace {

using namespace engine;

// Shared helpers for tests that measure actions in frames.
class ActionTiming : public SceneTest {
protected:
    // The node goes into the scene because actions of a node outside it do not advance. The scene
    // also holds the node, so the plain pointer stays usable while it is a child.
    Node* addNode() {
        Node* node = Node::create();
        scene()->addChild(node);
        return node;
    }
    /// Frames until the node has no running action (at most `limit`).
    static int framesUntilIdle(Node* node, int limit = 10000) {
        int frames = 0;
        // The limit ends the loop for an action that does not finish, so a wrong duration shows up
        // as a wrong count rather than a hanging test.
        while (node->getNumberOfRunningActions() > 0 && frames < limit) {
            step();
            ++frames;
        }
        return frames;
    }
};

TEST_F(ActionTiming, BlinkOfTenInThreeSecondsBlinksTenTimesAndEndsVisible) {
    Node* label = addNode();
    label->runAction(Blink::create(3.0f, 10));
    int hiddenRuns = 0;
    bool wasVisible = true;
    for (int frame = 1; frame <= 179; ++frame) {
        step();
        // Counts changes from visible to hidden, so several hidden frames in a row count as one
        // blink.
        if (wasVisible && !label->isVisible()) ++hiddenRuns;
        wasVisible = label->isVisible();
    }
    EXPECT_EQ(label->getNumberOfRunningActions(), 1u) << "a 3.0 s blink is still running after 179 frames";
    step();
    EXPECT_EQ(label->getNumberOfRunningActions(), 0u) << "a 3.0 s blink ends on frame 180";
    EXPECT_EQ(hiddenRuns, 10);
    EXPECT_TRUE(label->isVisible());
}

TEST_F(ActionTiming, BlinkStoppedHalfWayPutsTheVisibilityBack) {
    Node* label = addNode();
    label->runAction(Blink::create(3.0f, 10));
    // A blink lasts 0.3 s, or 18 frames, and frame 5 lies in its hidden part. The assertion that
    // follows makes sure the stop has something to restore.
    step(5);
    ASSERT_FALSE(label->isVisible());
    label->stopAllActions();
    EXPECT_TRUE(label->isVisible());
}

// The last moves take 0.01 s, less than one frame, so a single step can cross from one move into
// the next. Time left over must be passed on and each crossed move completed in full, or the
// sprite would end away from its start.
TEST_F(ActionTiming, ReelStopBounceOfSixMovesEndsExactlyWhereItStarted) {
    Node* sprite = addNode();
    sprite->setPosition(240, 382);
    sprite->runAction(
        Sequence::create(MoveBy::create(0.04f, Vec2(0, -20)), MoveBy::create(0.04f, Vec2(0, 20)),
                         MoveBy::create(0.02f, Vec2(0, -10)), MoveBy::create(0.02f, Vec2(0, 10)),
                         MoveBy::create(0.01f, Vec2(0, -5)), MoveBy::create(0.01f, Vec2(0, 5))));
    float lowest = 382;
    for (int frame = 1; frame <= 8; ++frame) {
        step();
        lowest = std::min(lowest, sprite->getPositionY());
    }
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 1u) << "0.14 s is 8.4 frames";
    step();
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(sprite->getPosition(), Vec2(240, 382));
    // The true low point of 362 at 0.04 s falls between frames. Frame 2, at 0.0333 s, shows about
    // 365.3 and frame 3 about 367, hence the looser bound of 370.
    EXPECT_LT(lowest, 370.0f) << "the bounce went down first";
}

// The scaling needs 4.8 frames and so ends during frame 5; the remaining 0.0033 s go to the tint.
// Both together take 9.6 frames and end on frame 10. If the second action started on a fresh frame
// instead, the whole would last longer.
TEST_F(ActionTiming, PressAnimationOfScaleThenTintLastsTenFrames) {
    Node* button = addNode();
    button->setScale(0.9f * 1.25f, 0.9f * 0.75f);
    button->setColor(Color3B::GRAY);
    button->runAction(
        Sequence::create(ScaleTo::create(0.08f, 1.25f, 0.75f), TintTo::create(0.08f, 255, 255, 255)));
    step(5);
    EXPECT_EQ(button->getScaleX(), 1.25f) << "the scale-to finishes on frame 5 (0.0833 s)";
    EXPECT_EQ(button->getScaleY(), 0.75f);
    EXPECT_LT(button->getColor().r, 180) << "the tint has just begun";
    step(4);
    EXPECT_EQ(button->getNumberOfRunningActions(), 1u);
    EXPECT_NE(button->getColor(), Color3B::WHITE);
    step();
    EXPECT_EQ(button->getNumberOfRunningActions(), 0u) << "0.16 s = 10 frames";
    EXPECT_EQ(button->getColor(), Color3B::WHITE);
}

// A zero duration still takes one frame, because starting an action does not apply it. Summed
// float steps can fall just short of a duration such as 0.1 s, and that must not cost an extra
// frame.
TEST_F(ActionTiming, FinishingFramesOfCommonDurations) {
    struct Case {
        float duration;
        int frames;
    };
    // Durations that are whole frames finish on that frame, not one later.
    for (const Case& c : {Case{0.0f, 1}, Case{1.0f / 60.0f, 1}, Case{0.05f, 3}, Case{0.1f, 6}, Case{0.2f, 12},
                          Case{0.25f, 15}, Case{0.5f, 30}, Case{1.0f, 60}, Case{1.5f, 90}, Case{3.0f, 180}}) {
        Node* node = addNode();
        node->runAction(MoveBy::create(c.duration, Vec2(7, 0)));
        EXPECT_EQ(framesUntilIdle(node), c.frames) << "duration " << c.duration;
        // The end position is compared exactly: rounding in the summed time must not leave the
        // node slightly short.
        EXPECT_EQ(node->getPositionX(), 7.0f);
    }
}

TEST_F(ActionTiming, WheelSpinOfSevenTurnsEndsAfterSevenAndAHalfSecondsOnTheFloatSum) {
    Node* wheel = addNode();
    wheel->setRotation(30.0f);
    // The total is 3787 degrees, so from 30 the wheel ends at 3817, which is ten full turns plus
    // 217. The rotation is not wrapped into 0 to 360.
    const float total = 3600.0f - 30.0f + 217.0f;
    const float shares[7] = {0.1f, 0.2f, 0.3f, 0.2f, 0.1f, 0.05f, 0.05f};
    std::vector<FiniteTimeAction*> steps;
    // Six turns of 1 s and a last one of 1.5 s make 7.5 s, with shares that add up to 1.
    for (int i = 0; i < 7; ++i) steps.push_back(RotateBy::create(i == 6 ? 1.5f : 1.0f, shares[i] * total));
    int calls = 0;
    steps.push_back(CallFuncN::create([&calls, wheel](Node* node) {
        EXPECT_EQ(node, wheel);
        ++calls;
    }));
    wheel->runAction(Sequence::createWithActions(steps));
    step(449);
    EXPECT_EQ(calls, 0);
    step();
    EXPECT_EQ(calls, 1) << "7.5 s = 450 frames";
    // The expected value is added up share by share, in the order of the turns, because the
    // comparison is exact. Adding the total in one go could differ in the last float digits.
    float expected = 30.0f;
    for (float share : shares) expected += share * total;
    EXPECT_EQ(wheel->getRotation(), expected);
    // Another second of frames shows that the callback does not run again.
    step(60);
    EXPECT_EQ(calls, 1);
}

// A repeat lasts the sum of its loops, 3 x 0.1 s or 18 frames. A spawn lasts as long as its
// longest member, here the 0.2 s fade or 12 frames, while its shorter move is complete after 6.
TEST_F(ActionTiming, RepeatAndSpawnLastTheirCombinedDurations) {
    Node* repeated = addNode();
    repeated->runAction(Repeat::create(MoveBy::create(0.1f, Vec2(10, 0)), 3));
    Node* spawned = addNode();
    spawned->runAction(Spawn::create(MoveBy::create(0.1f, Vec2(0, 10)), FadeTo::create(0.2f, 0)));
    step(6);
    // The tolerance leaves room for rounding at the border between two loops; the position after
    // the last loop has to be exact.
    EXPECT_NEAR(repeated->getPositionX(), 10.0f, 1e-4) << "the first of three loops is over";
    EXPECT_EQ(spawned->getPositionY(), 10.0f);
    EXPECT_GT(spawned->getOpacity(), 0);
    step(6);
    EXPECT_EQ(spawned->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(spawned->getOpacity(), 0);
    EXPECT_EQ(repeated->getNumberOfRunningActions(), 1u);
    step(6);
    EXPECT_EQ(repeated->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(repeated->getPositionX(), 30.0f);
}

TEST_F(ActionTiming, InstantActionsRunInTheNextFrameAndAtTheEndOfWhatPrecedesThem) {
    Node* node = addNode();
    std::vector<std::string> calls;
    node->runAction(CallFunc::create([&] { calls.push_back("alone"); }));
    EXPECT_TRUE(calls.empty()) << "nothing runs inside runAction";
    // This sequence runs beside the first callback on the same node, not after it. The trailing
    // nullptr is accepted as the end of the list.
    node->runAction(Sequence::create(DelayTime::create(0.1f),
                                     CallFunc::create([&] { calls.push_back("after delay"); }),
                                     CallFunc::create([&] { calls.push_back("right after"); }), nullptr));
    step();
    EXPECT_EQ(calls, std::vector<std::string>{"alone"});
    // Five frames have now passed, 0.083 s of the 0.1 s delay. On the sixth, both callbacks run in
    // order within the same frame.
    step(4);
    EXPECT_EQ(calls.size(), 1u);
    step();
    EXPECT_EQ(calls, (std::vector<std::string>{"alone", "after delay", "right after"}));
    step(10);
    EXPECT_EQ(calls.size(), 3u);
}

// The node is removed by its own running action, so removal must stop the rest of the sequence
// without destroying the node while that action is still at work.
TEST_F(ActionTiming, CallbackThatRemovesItsNodeEndsTheSequenceThere) {
    Node* popup = addNode();
    bool destroyed = false;
    struct Watched : Node {
        bool* flag = nullptr;
        // Writes through the pointer without checking it, so the flag has to be set before the
        // node can be destroyed.
        ~Watched() override { *flag = true; }
    };
    auto* watched = new Watched();
    watched->flag = &destroyed;
    // Hands the reference from new to the pool. After addChild the parent holds the node, so
    // removing it from the parent can lead to its destruction.
    watched->autorelease();
    popup->addChild(watched);
    int after = 0;
    watched->runAction(Sequence::create(DelayTime::create(0.05f), RemoveSelf::create(),
                                        CallFunc::create([&after] { ++after; })));
    step(3);
    EXPECT_EQ(after, 0) << "the clean-up stopped the sequence";
    EXPECT_EQ(popup->getChildrenCount(), 0u);
    // Destruction is checked one frame after the removal, when references held during that frame
    // have been let go.
    step();
    EXPECT_TRUE(destroyed);
}

TEST_F(ActionTiming, ActionsOfANodeOutsideTheSceneWaitUntilItEnters) {
    // No parent holds this node during the first ten frames, so the test keeps its own reference.
    RefPtr<Node> node = Node::create();
    node->runAction(MoveBy::create(0.1f, Vec2(5, 0)));
    step(10);
    EXPECT_EQ(node->getPositionX(), 0.0f);
    scene()->addChild(node);
    // The full six frames are needed after entering the scene: the ten frames outside did not
    // count towards the duration.
    step(6);
    EXPECT_EQ(node->getPositionX(), 5.0f);
}

TEST_F(ActionTiming, StopByTagStopAndQueries) {
    Node* node = addNode();
    Action* move = node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    move->setTag(7);
    Action* fade = node->runAction(FadeOut::create(1.0f));
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    EXPECT_EQ(node->getActionByTag(7), move);
    EXPECT_EQ(node->getActionByTag(8), nullptr);
    step(30);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    // Stopping leaves the node where it is, halfway at about 30 of 60, and neither completes nor
    // undoes the move. The later steps must not change this value.
    const float x = node->getPositionX();
    node->stopAction(fade);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    step(40);
    EXPECT_EQ(node->getPositionX(), x);
    EXPECT_NEAR(x, 30.0f, 1e-3);
}

// The move adds its progress to the current position instead of setting start plus progress. Y
// goes to 5 after three frames, is raised to 105 from outside, and ends at 110; X stays at 50
// because the move has no horizontal part.
TEST_F(ActionTiming, MoveByKeepsMovesMadeByOthers) {
    Node* node = addNode();
    node->runAction(MoveBy::create(0.1f, Vec2(0, 10)));
    step(3);
    node->setPositionX(50);
    node->setPositionY(node->getPositionY() + 100);
    step(3);
    EXPECT_EQ(node->getPosition(), Vec2(50, 110));
}

// Adds a sprite with two pictures from one sheet. The fixture keeps references to both frames so
// they can be compared after the sprite has switched to the other one.
class FrameAnimation : public ActionTiming {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the sprite is added to its scene.
        ActionTiming::SetUp();
        normal_ = SpriteFrame::create("sheet.png", Rect(0, 0, 50, 50));
        lit_ = SpriteFrame::create("sheet.png", Rect(50, 0, 50, 50));
        sprite_ = Sprite::createWithSpriteFrame(normal_);
        scene()->addChild(sprite_);
    }
    RefPtr<SpriteFrame> normal_, lit_;
    Sprite* sprite_ = nullptr;
};

// Looping can be set in the animation itself or by wrapping it in a repeating action, and both
// must behave alike. A picture lasts 0.4 s, or 24 frames, so the picture changes on frames 24, 48
// and 72.
TEST_F(FrameAnimation, RepeatingForeverRestoresTheFirstFrameWhenStoppedAndRestartsFromIt) {
    struct Variant {
        const char* name;
        bool loopsInAnimation;
    };
    for (const Variant& variant :
         {Variant{"animation loops forever", true}, Variant{"repeat-forever action", false}}) {
        SCOPED_TRACE(variant.name);
        sprite_->setSpriteFrame(normal_);
        Animation* animation = Animation::createWithSpriteFrames({normal_, lit_}, 0.4f, 1);
        animation->setRestoreOriginalFrame(true);
        // The reference keeps the action alive after it is stopped, so the same object can be
        // stopped again and restarted.
        RefPtr<Action> lit;
        if (variant.loopsInAnimation) {
            animation->setLoops(kAnimationLoopForever);
            lit = Animate::create(animation);
        } else {
            lit = RepeatForever::create(Animate::create(animation));
        }
        sprite_->runAction(lit);
        step();
        EXPECT_EQ(sprite_->getSpriteFrame(), normal_.get());
        step(23);
        EXPECT_EQ(sprite_->getSpriteFrame(), lit_.get()) << "lit from 0.4 s";
        step(24);
        EXPECT_EQ(sprite_->getSpriteFrame(), normal_.get()) << "back to normal at 0.8 s";
        // Frame 82 is about 1.37 s, within the second lit period from 1.2 to 1.6 s. Stopping while
        // lit is what makes the restored first picture observable.
        step(24 + 10);
        ASSERT_EQ(sprite_->getSpriteFrame(), lit_.get());
        EXPECT_EQ(sprite_->getNumberOfRunningActions(), 1u) << "repeats forever";

        sprite_->stopAction(lit);
        EXPECT_EQ(sprite_->getSpriteFrame(), normal_.get()) << "stopping puts the first frame back";
        lit->stop();  // a second stop, as the reel sprite does, is harmless
        EXPECT_EQ(sprite_->getSpriteFrame(), normal_.get());

        // The restart begins at time zero: the picture stays normal for 23 frames and is lit on
        // the 24th. Continuing from the old time would change it sooner.
        sprite_->runAction(lit);
        sprite_->runAction(lit);  // already running: not started twice
        EXPECT_EQ(sprite_->getNumberOfRunningActions(), 1u);
        step(23);
        EXPECT_EQ(sprite_->getSpriteFrame(), normal_.get()) << "the new run begins with the first frame";
        step();
        EXPECT_EQ(sprite_->getSpriteFrame(), lit_.get());
        sprite_->stopAllActions();
        EXPECT_EQ(sprite_->getSpriteFrame(), normal_.get());
    }
}

// Restoring also applies when the animation ends by itself, not just when it is stopped. Without
// it the sprite keeps the last picture.
TEST_F(FrameAnimation, OneLoopEndsOnItsLastFrameUnlessItRestores) {
    for (bool restore : {false, true}) {
        sprite_->setSpriteFrame(normal_);
        Animation* animation = Animation::createWithSpriteFrames({normal_, lit_}, 0.1f, 2);
        animation->setRestoreOriginalFrame(restore);
        sprite_->runAction(Animate::create(animation));
        EXPECT_EQ(framesUntilIdle(sprite_), 24) << "two loops of two 0.1 s frames";
        EXPECT_EQ(sprite_->getSpriteFrame(), restore ? normal_.get() : lit_.get());
    }
}

}  // namespace
}  // namespace scenetest
