#pragma once

#include <vector>

#include "engine/scene/ActionInterval.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

class Sprite;

/// Repeat count of an animation that loops until stopped.
inline constexpr int kAnimationLoopForever = -1;

/// One picture of an animation and how many delay units it stays.
struct AnimationFrame {
    RefPtr<SpriteFrame> spriteFrame;
    float delayUnits = 1.0f;
};

/// A list of frames shown one after another: each frame lasts its delay units × delayPerUnit.
class Animation : public Ref {
public:
    /// An animation of the frames, one unit each; loops times (kAnimationLoopForever: no end).
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             int loops = 1);
    static Animation* create();

    void addSpriteFrame(SpriteFrame* frame, float delayUnits = 1.0f);
    const std::vector<AnimationFrame>& getFrames() const { return frames_; }
    float getDelayPerUnit() const { return delayPerUnit_; }
    float getTotalDelayUnits() const;
    /// Duration of one loop.
    float getDuration() const { return getTotalDelayUnits() * delayPerUnit_; }
    void setLoops(int loops) { loops_ = loops; }
    int getLoops() const { return loops_; }
    /// Whether the sprite's frame from before the run comes back when the animation stops.
    void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }

private:
    std::vector<AnimationFrame> frames_;
    float delayPerUnit_ = 0.0f;
    int loops_ = 1;
    bool restoreOriginalFrame_ = false;
};

/// Shows an animation's frames on a sprite target. With a forever-looping animation it never
/// finishes. When the animation restores its original frame, stopping puts back the frame the
/// sprite showed when the run started.
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override;
    void stop() override;
    bool isDone() const override;

private:
    void showFrameAt(double timeInLoop);
    Sprite* sprite() const;

    RefPtr<Animation> animation_;
    RefPtr<SpriteFrame> originalFrame_;
    int shownIndex_ = -1;
};

}  // namespace engine
