/*
 * Changes a node's properties over time and combines actions into larger ones. The simple actions
 * record the node's state in startWithTarget, compute values from the progress t, and land on the
 * exact end value at t = 1. Sequence, Spawn and Repeat turn t back into seconds and drive their
 * children through update, while RepeatForever steps its child with real time. A child's update or
 * stop may stop or restart the composite around it, so composites save runCount_ first and leave
 * once stillRunning fails. Clones take over settings, not progress.
 */
#include "engine/scene/ActionInterval.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/Scheduler.h"

namespace engine {
namespace {

template <typename T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}

// Returns `to` itself at the end, because from + (to - from) can round to a slightly different
// float.
float lerp(float from, float to, float t) {
    return t >= 1.0f ? to : from + (to - from) * t;
}

uint8_t lerpByte(uint8_t from, uint8_t to, float t) {
    if (t >= 1.0f) return to;
    // Works in float so that a falling value keeps its negative difference, then rounds to the
    // nearest: 255 to 0 at t = 0.25 gives 191.25, stored as 191.
    return static_cast<uint8_t>(std::lround(from + (static_cast<float>(to) - from) * t));
}

}  // namespace

// --- moves ---------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* action = new MoveBy();
    action->initWithDuration(duration);
    action->delta_ = delta;
    return autoreleased(action);
}

MoveBy* MoveBy::clone() const {
    return create(duration_, delta_);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startPosition_ = previousPosition_ = target->getPosition();
}

void MoveBy::update(float t) {
    if (!target_) return;
    // Moves made by others since the last step are kept.
    const Vec2 current = target_->getPosition();
    // Shifts the start by whatever others moved the node. With a delta of 100 from x = 0, t = 0.5
    // puts it at 50; if other code then moves it to 60, the start becomes 10 and the move ends at
    // 110. This lets two moves run on one node together.
    startPosition_ += current - previousPosition_;
    const Vec2 next = t >= 1.0f ? startPosition_ + delta_ : startPosition_ + delta_ * t;
    target_->setPosition(next);
    previousPosition_ = next;
}

// --- scales and turns ------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* action = new ScaleTo();
    action->initWithDuration(duration);
    action->endX_ = scaleX;
    action->endY_ = scaleY;
    return autoreleased(action);
}

ScaleTo* ScaleTo::clone() const {
    return create(duration_, endX_, endY_);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at the start of a run, not at creation, so inside a sequence the scaling begins where
    // the earlier actions left the node.
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (target_) target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t));
}

RotateBy* RotateBy::create(float duration, float deltaAngle) {
    auto* action = new RotateBy();
    action->initWithDuration(duration);
    action->delta_ = deltaAngle;
    return autoreleased(action);
}

RotateBy* RotateBy::clone() const {
    return create(duration_, delta_);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Fixed for the whole run, unlike the start in MoveBy: a rotation set by other code meanwhile
    // is overwritten by the next update.
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_) target_->setRotation(t >= 1.0f ? start_ + delta_ : start_ + delta_ * t);
}

// --- colour, opacity and visibility --------------------------------------------------

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    return create(duration, Color3B(red, green, blue));
}

TintTo* TintTo::create(float duration, const Color3B& color) {
    auto* action = new TintTo();
    action->initWithDuration(duration);
    action->end_ = color;
    return autoreleased(action);
}

TintTo* TintTo::clone() const {
    return create(duration_, end_);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getColor();
}

void TintTo::update(float t) {
    if (target_) {
        target_->setColor(Color3B(lerpByte(start_.r, end_.r, t), lerpByte(start_.g, end_.g, t),
                                  lerpByte(start_.b, end_.b, t)));
    }
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = new FadeTo();
    action->initWithDuration(duration);
    action->end_ = opacity;
    return autoreleased(action);
}

FadeTo* FadeTo::clone() const {
    return create(duration_, end_);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (target_) target_->setOpacity(lerpByte(start_, end_, t));
}

FadeIn* FadeIn::create(float duration) {
    auto* action = new FadeIn();
    action->initWithDuration(duration);
    // Only the end is fixed. The fade begins at the node's current opacity, so a node already at
    // 255 shows no change.
    action->end_ = 255;
    return autoreleased(action);
}

FadeIn* FadeIn::clone() const {
    return create(duration_);
}

FadeOut* FadeOut::create(float duration) {
    auto* action = new FadeOut();
    action->initWithDuration(duration);
    action->end_ = 0;
    return autoreleased(action);
}

FadeOut* FadeOut::clone() const {
    return create(duration_);
}

Blink* Blink::create(float duration, int times) {
    auto* action = new Blink();
    action->initWithDuration(duration);
    // At least one, because update divides by it.
    action->times_ = times > 0 ? times : 1;
    return autoreleased(action);
}

Blink* Blink::clone() const {
    return create(duration_, times_);
}

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    originalVisible_ = target->isVisible();
}

void Blink::update(float t) {
    if (!target_) return;
    if (t >= 1.0f) {
        target_->setVisible(originalVisible_);
        return;
    }
    const double slice = 1.0 / times_;
    const double within = std::fmod(static_cast<double>(t), slice);
    // Each slice is hidden in its first half and shown in its second. With 2 blinks a slice is
    // 0.5, so t = 0.6 leaves 0.1 and hides the node, and t = 0.8 leaves 0.3 and shows it.
    target_->setVisible(within > slice / 2.0);
}

void Blink::stop() {
    // A stop can come in a hidden half, so visibility is restored first, while target_ is still
    // set.
    if (target_) target_->setVisible(originalVisible_);
    ActionInterval::stop();
}

DelayTime* DelayTime::create(float duration) {
    auto* action = new DelayTime();
    action->initWithDuration(duration);
    return autoreleased(action);
}

DelayTime* DelayTime::clone() const {
    return create(duration_);
}

// --- composites ------------------------------------------------------------------

Sequence* Sequence::createWithActions(const std::vector<FiniteTimeAction*>& actions) {
    auto* sequence = new Sequence();
    double total = 0.0;
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        sequence->actions_.emplace_back(action);
        total += action->getDuration();
        // Holds the end time of each child from the sequence's start: children of 1, 0 and 2
        // seconds give 1, 1 and 3.
        sequence->ends_.push_back(total);
    }
    if (sequence->actions_.empty()) {
        // Not autoreleased yet, so it can be deleted directly.
        delete sequence;
        log("Sequence: no actions given");
        return nullptr;
    }
    sequence->initWithDuration(static_cast<float>(total));
    return autoreleased(sequence);
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    // Children are cloned as well, since each holds the state of its own run and cannot serve two
    // sequences at once.
    for (const auto& action : actions_) copies.push_back(action->clone());
    Sequence* copy = createWithActions(copies);
    if (copy) copy->setTag(tag_);
    return copy;
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No child is started here. The update starts each one when its turn comes, so it records the
    // node as its predecessors left it.
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::update(float t) {
    if (!target_) return;
    // Identifies this run. If a child's callback restarts the sequence, the checks below end this
    // outdated pass before it advances current_ of the new run.
    const unsigned int run = runCount_;
    const bool finishing = t >= 1.0f;
    const double total = ends_.back();
    const double now = finishing ? total : static_cast<double>(t) * duration_;
    // One update may finish several children. With ends 1, 1 and 3 and now = 1.5, the first two
    // get update(1) and the third gets (1.5 - 1) / 2 = 0.25.
    while (current_ < actions_.size()) {
        FiniteTimeAction* action = actions_[current_].get();
        const double start = current_ == 0 ? 0.0 : ends_[current_ - 1];
        const double end = ends_[current_];
        if (!currentStarted_) {
            action->startWithTarget(target_);
            currentStarted_ = true;
        }
        if (finishing || now + Scheduler::kEpsilon >= end) {
            action->update(1.0f);
            if (!stillRunning(run)) return;
            action->stop();
            if (!stillRunning(run)) return;
            ++current_;
            currentStarted_ = false;
            continue;
        }
        // A child of zero length has been finished above, so the divisor is not zero.
        action->update(static_cast<float>((now - start) / (end - start)));
        return;
    }
}

void Sequence::stop() {
    // Only the child in progress needs stopping: finished ones were stopped by update and later
    // ones have not started.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

Spawn* Spawn::createWithActions(const std::vector<FiniteTimeAction*>& actions) {
    auto* spawn = new Spawn();
    float longest = 0.0f;
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        spawn->actions_.emplace_back(action);
        // The longest child sets the duration; shorter ones finish early and are then skipped.
        longest = std::max(longest, action->getDuration());
    }
    if (spawn->actions_.empty()) {
        delete spawn;
        log("Spawn: no actions given");
        return nullptr;
    }
    spawn->initWithDuration(longest);
    return autoreleased(spawn);
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& action : actions_) copies.push_back(action->clone());
    Spawn* copy = createWithActions(copies);
    if (copy) copy->setTag(tag_);
    return copy;
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    for (auto& action : actions_) action->startWithTarget(target);
}

void Spawn::update(float t) {
    if (!target_) return;
    const unsigned int run = runCount_;
    const bool finishing = t >= 1.0f;
    const double now = static_cast<double>(t) * duration_;
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* action = actions_[i].get();
        const double length = action->getDuration();
        if (finishing || now + Scheduler::kEpsilon >= length) {
            // Marked before the child runs, so a Spawn::stop called from inside it passes over
            // this child.
            finished_[i] = true;
            action->update(1.0f);
            if (!stillRunning(run)) return;
            action->stop();
        } else {
            // Progress is relative to the child's own length: with children of 1 and 4 seconds, t
            // = 0.125 means 0.5 seconds, which gives 0.5 and 0.125.
            action->update(static_cast<float>(now / length));
        }
        if (!stillRunning(run)) return;
    }
}

void Spawn::stop() {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (i < finished_.size() && !finished_[i]) {
            // Marked before the call, so a nested stop does not stop the same child again.
            finished_[i] = true;
            actions_[i]->stop();
        }
    }
    ActionInterval::stop();
}

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) return nullptr;
    auto* repeat = new Repeat();
    repeat->inner_ = action;
    repeat->times_ = times > 0 ? times : 1;
    repeat->initWithDuration(action->getDuration() * static_cast<float>(repeat->times_));
    return autoreleased(repeat);
}

Repeat* Repeat::clone() const {
    Repeat* copy = create(inner_->clone(), times_);
    copy->setTag(tag_);
    return copy;
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    completed_ = 0;
    inner_->startWithTarget(target);
}

void Repeat::update(float t) {
    if (!target_) return;
    const unsigned int run = runCount_;
    const bool finishing = t >= 1.0f;
    const double length = inner_->getDuration();
    const double now = static_cast<double>(t) * duration_;
    while (completed_ < times_) {
        const double loopEnd = (completed_ + 1) * length;
        // A child of zero length runs all its remaining loops in one update and never reaches the
        // division below. For a 2-second child repeated 3 times, t = 0.5 is second 3: the first
        // loop ends at 2, and the second gets (3 - 2) / 2 = 0.5.
        if (finishing || length <= 0.0 || now + Scheduler::kEpsilon >= loopEnd) {
            inner_->update(1.0f);
            if (!stillRunning(run)) return;
            inner_->stop();
            if (!stillRunning(run)) return;
            ++completed_;
            // A restart makes the child record new start values, so a repeated MoveBy continues
            // from where the last loop ended. After the last loop the child stays stopped.
            if (completed_ < times_) inner_->startWithTarget(target_);
            continue;
        }
        inner_->update(static_cast<float>((now - completed_ * length) / length));
        return;
    }
}

void Repeat::stop() {
    if (completed_ < times_) inner_->stop();
    // Marks all loops as done, so a second stop leaves the child alone.
    completed_ = times_;
    ActionInterval::stop();
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* repeat = new RepeatForever();
    repeat->inner_ = action;
    return autoreleased(repeat);
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::step(float dt) {
    if (!target_) return;
    const unsigned int run = runCount_;
    // An endless action has no total to take a fraction of, so the child keeps its own time, which
    // also shows how far a loop overran.
    inner_->step(dt);
    while (stillRunning(run) && inner_->isDone()) {
        // Time past the end of one loop starts the next.
        const double over = inner_->getElapsed() - inner_->getDuration();
        inner_->stop();
        if (!stillRunning(run)) return;
        inner_->startWithTarget(target_);
        // A child of zero length would finish again with the same time left over and loop without
        // end, so it gets no further step here. Otherwise the rest carries on: a 1-second child at
        // 0.75 stepped by 0.5 starts its next loop at 0.25, and a long step can pass through
        // several loops.
        if (inner_->getDuration() <= 0.0f || over <= 0.0) break;
        inner_->step(static_cast<float>(over));
    }
}

void RepeatForever::stop() {
    if (target_) inner_->stop();
    Action::stop();
}

}  // namespace engine
