/*
 * Runs per-frame callbacks and keyed timers for their targets. update first drains the main-thread
 * queue, then calls the update callbacks, then the timers, skipping paused targets. Callbacks may
 * schedule and unschedule freely meanwhile: removal just marks an entry dead, and compact erases
 * the dead ones once no update is running. Entries are stamped with the update counter, so one
 * added during an update waits for the next.
 */
#include "engine/scene/Scheduler.h"

#include <algorithm>

#include "engine/base/MainThreadQueue.h"

namespace engine {

Scheduler::Timer* Scheduler::findTimer(const std::string& key, const Ref* target) const {
    for (const auto& timer : timers_) {
        if (!timer->dead && timer->target == target && timer->key == key) return timer.get();
    }
    return nullptr;
}

// A live timer with the same key and target is rewritten in place and starts counting from zero.
// Passing paused as true pauses the whole target, including its other entries; passing false does
// not resume a target that is already paused.
void Scheduler::schedule(Callback callback, Ref* target, const std::string& key, float interval,
                         unsigned int repeat, float delay, bool paused) {
    if (!callback) return;
    if (paused) paused_.insert(target);
    Timer* timer = findTimer(key, target);
    std::shared_ptr<Timer> created;
    if (!timer) {
        created = std::make_shared<Timer>();
        created->target = target;
        created->key = key;
        timer = created.get();
    }
    timer->callback = std::move(callback);
    timer->interval = std::max(0.0f, interval);
    timer->delay = std::max(0.0f, delay);
    timer->useDelay = delay > 0.0f;
    timer->repeat = repeat;
    timer->timesFired = 0;
    timer->elapsed = 0.0;
    timer->addedAt = updateCount_;
    if (created) timers_.push_back(std::move(created));
}

void Scheduler::unschedule(const std::string& key, Ref* target) {
    if (Timer* timer = findTimer(key, target)) timer->dead = true;
    compact();
}

bool Scheduler::isScheduled(const std::string& key, const Ref* target) const {
    return findTimer(key, target);
}

void Scheduler::scheduleUpdate(Ref* target, Callback update, bool paused) {
    if (!update) return;
    if (paused) paused_.insert(target);
    for (auto& entry : updates_) {
        if (!entry->dead && entry->target == target) {
            entry->callback = std::move(update);
            return;
        }
    }
    auto entry = std::make_shared<Update>();
    entry->target = target;
    entry->callback = std::move(update);
    entry->addedAt = updateCount_;
    updates_.push_back(std::move(entry));
}

void Scheduler::unscheduleUpdate(Ref* target) {
    for (auto& entry : updates_) {
        if (entry->target == target) entry->dead = true;
    }
    compact();
}

void Scheduler::unscheduleAllForTarget(Ref* target) {
    for (auto& timer : timers_) {
        if (timer->target == target) timer->dead = true;
    }
    for (auto& entry : updates_) {
        if (entry->target == target) entry->dead = true;
    }
    paused_.erase(target);
    compact();
}

void Scheduler::unscheduleAll() {
    for (auto& timer : timers_) timer->dead = true;
    for (auto& entry : updates_) entry->dead = true;
    paused_.clear();
    compact();
}

void Scheduler::pauseTarget(Ref* target) {
    paused_.insert(target);
}
void Scheduler::resumeTarget(Ref* target) {
    paused_.erase(target);
}
// Catches up on missed firings: with interval 0.5 and dt 1.2 the callback runs twice with 0.5, and
// 0.2 is carried over. A delay replaces the interval for the first firing.
void Scheduler::runTimer(const std::shared_ptr<Timer>& timer, double dt) {
    timer->elapsed += dt;
    while (!timer->dead) {
        const double due = timer->useDelay ? timer->delay : timer->interval;
        if (timer->elapsed + kEpsilon < due) break;
        // An interval of 0 fires once per update with the time of that update.
        const double period = due > 0.0 ? due : timer->elapsed;
        timer->elapsed -= period;
        timer->useDelay = false;
        // repeat counts the firings after the first: with repeat 2, timesFired is 0, 1 and then 2,
        // so the third firing is the last.
        const bool last = timer->repeat != kRepeatForever && timer->timesFired >= timer->repeat;
        ++timer->timesFired;
        // Marked first, so that the callback may schedule the same key afresh.
        if (last) timer->dead = true;
        // Called through a copy, because the callback may reschedule its own key and so overwrite
        // timer->callback while it runs.
        Callback callback = timer->callback;
        const uint64_t generation = timer->addedAt;
        callback(static_cast<float>(period));
        // Without the first test a zero interval would stay due forever. A changed stamp means the
        // callback rescheduled this timer, so the time left over from the old schedule must not
        // fire it.
        if (due <= 0.0 || timer->addedAt != generation) break;
    }
}

void Scheduler::update(float dt) {
    ++updateCount_;
    ++updating_;
    MainThreadQueue::getInstance().drain();

    // The count is fixed before the loop, since callbacks may append. Nothing is erased while
    // updating_ is above zero, so the indexes stay valid.
    const std::size_t updateCount = updates_.size();
    for (std::size_t i = 0; i < updateCount; ++i) {
        // A shared copy, because an append may reallocate the vector during the callback.
        std::shared_ptr<Update> entry = updates_[i];
        if (entry->dead || entry->addedAt >= updateCount_ || paused_.count(entry->target)) continue;
        // Holds the target until its callback returns, even if the callback drops the last other
        // reference to it.
        RefPtr<Ref> keep(entry->target);
        Callback callback = entry->callback;
        callback(dt);
    }

    const std::size_t timerCount = timers_.size();
    for (std::size_t i = 0; i < timerCount; ++i) {
        std::shared_ptr<Timer> timer = timers_[i];
        if (timer->dead || timer->addedAt >= updateCount_ || paused_.count(timer->target)) continue;
        RefPtr<Ref> keep(timer->target);
        runTimer(timer, dt);
    }
    --updating_;
    compact();
}

void Scheduler::compact() {
    // With nested updates, erasing waits for the outermost one, whose loops still index these
    // vectors.
    if (updating_ > 0) return;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return t->dead; }),
                  timers_.end());
    updates_.erase(std::remove_if(updates_.begin(), updates_.end(), [](const auto& u) { return u->dead; }),
                   updates_.end());
}

}  // namespace engine
