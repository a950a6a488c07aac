/*
 * Plays a list of timed sprite frames on a Sprite as an action. Animation holds the frames, their
 * delays and the loop count; Animate turns elapsed time into a position within one loop, and
 * showFrameAt picks the frame for it. Finite animations go through the interval timing and update,
 * while a negative loop count bypasses it and keeps its own wrapped clock in step.
 */
#include "engine/scene/Animation.h"

#include <cmath>

#include "engine/scene/Scheduler.h"
#include "engine/scene/Sprite.h"

namespace engine {

Animation* Animation::create() {
    auto* animation = new Animation();
    animation->autorelease();
    return animation;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             int loops) {
    Animation* animation = create();
    for (SpriteFrame* frame : frames) animation->addSpriteFrame(frame);
    animation->delayPerUnit_ = delayPerUnit;
    animation->loops_ = loops;
    return animation;
}

void Animation::addSpriteFrame(SpriteFrame* frame, float delayUnits) {
    // Null frames are skipped, so the list can be shorter than the one passed in and indexes may
    // shift.
    if (frame) frames_.push_back(AnimationFrame{RefPtr<SpriteFrame>(frame), delayUnits});
}

float Animation::getTotalDelayUnits() const {
    float total = 0.0f;
    for (const auto& frame : frames_) total += frame.delayUnits;
    return total;
}

Animate* Animate::create(Animation* animation) {
    if (!animation) return nullptr;
    auto* animate = new Animate();
    animate->animation_ = animation;
    const int loops = animation->getLoops();
    // The action lasts for all loops together: a 0.5 second animation with 3 loops takes 1.5
    // seconds. Zero or negative counts are given one loop's length.
    animate->initWithDuration(animation->getDuration() * static_cast<float>(loops > 0 ? loops : 1));
    animate->autorelease();
    return animate;
}

Animate* Animate::clone() const {
    Animate* copy = create(animation_.get());
    copy->setTag(tag_);
    return copy;
}

Sprite* Animate::sprite() const {
    return dynamic_cast<Sprite*>(target_);
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No frame has index -1, so the first showFrameAt sets a frame even when it picks index 0.
    shownIndex_ = -1;
    originalFrame_ = nullptr;
    if (animation_->getRestoreOriginalFrame()) {
        if (Sprite* s = sprite()) originalFrame_ = s->getSpriteFrame();
    }
}

bool Animate::isDone() const {
    return animation_->getLoops() >= 0 && ActionInterval::isDone();
}

void Animate::step(float dt) {
    if (animation_->getLoops() >= 0) {
        ActionInterval::step(dt);
        return;
    }
    if (!target_) return;
    const double loop = animation_->getDuration();
    if (loop <= 0.0) return;
    // Kept within one loop so the time never loses precision.
    elapsed_ = std::fmod(elapsed_ + dt, loop);
    // A time within the tolerance of the loop's end counts as the next start, so rounding does not
    // hold the last frame for an extra step.
    if (loop - elapsed_ <= Scheduler::kEpsilon) elapsed_ = 0.0;
    showFrameAt(elapsed_);
}

void Animate::update(float t) {
    const double loop = animation_->getDuration();
    // The end is handled apart because fmod would wrap it to 0 and leave the first frame showing
    // instead of the last.
    if (t >= 1.0f || loop <= 0.0) {
        showFrameAt(loop);
        return;
    }
    const double now = static_cast<double>(t) * duration_;
    double within = std::fmod(now, loop);
    if (loop - within <= Scheduler::kEpsilon) within = 0.0;
    showFrameAt(within);
}

void Animate::showFrameAt(double timeInLoop) {
    Sprite* s = sprite();
    const auto& frames = animation_->getFrames();
    if (!s || frames.empty()) return;
    const double unit = animation_->getDelayPerUnit();
    int index = 0;
    double start = 0.0;
    // The last frame whose start has been reached wins. With three frames of 1 unit and 0.1
    // seconds per unit, the starts are 0, 0.1 and 0.2, so 0.15 picks index 1 and 0.3 stays on
    // index 2.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (timeInLoop + Scheduler::kEpsilon >= start) index = static_cast<int>(i);
        start += frames[i].delayUnits * unit;
    }
    // The sprite is asked too, so a frame set by other code in the meantime is replaced even if
    // the index is unchanged.
    if (index != shownIndex_ ||
        !s->isFrameDisplayed(frames[static_cast<std::size_t>(index)].spriteFrame.get())) {
        shownIndex_ = index;
        s->setSpriteFrame(frames[static_cast<std::size_t>(index)].spriteFrame.get());
    }
}

void Animate::stop() {
    // The frame is put back before the base class stops, since sprite() depends on target_.
    if (Sprite* s = sprite()) {
        if (animation_->getRestoreOriginalFrame() && originalFrame_) s->setSpriteFrame(originalFrame_.get());
    }
    originalFrame_ = nullptr;
    ActionInterval::stop();
}

}  // namespace engine
