/*
 * Turns frame time into progress. An interval's step adds up dt and passes update the fraction of
 * the duration gone, while an instant gets a single update(1). Without a target, step does
 * nothing, so startWithTarget comes first.
 */
#include "engine/scene/Action.h"

#include "engine/scene/Scheduler.h"

namespace engine {

void Action::startWithTarget(Node* target) {
    target_ = target;
    ++runCount_;
}

void Action::stop() {
    target_ = nullptr;
}

void Action::update(float) {}

bool ActionInterval::initWithDuration(float duration) {
    duration_ = duration > 0.0f ? duration : 0.0f;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0.0;
    done_ = false;
}

void ActionInterval::step(float dt) {
    if (done_ || !target_) return;
    elapsed_ += dt;
    // The tolerance absorbs rounding in the summed steps; a zero duration also ends here, before
    // the division below.
    if (elapsed_ + Scheduler::kEpsilon >= duration_) {
        done_ = true;
        update(1.0f);
    } else {
        update(static_cast<float>(elapsed_ / duration_));
    }
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float) {
    if (done_ || !target_) return;
    done_ = true;
    update(1.0f);
}

}  // namespace engine
