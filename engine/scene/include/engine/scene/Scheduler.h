#pragma once

// Timing rules: a timer or per-frame update registered during a frame (or between frames)
// first counts time in the next update. Times accumulate in double precision and a timer fires on
// the update where its elapsed time reaches its delay or interval less 1e-5 s, so a 3.0 s one-shot
// at a fixed 1/60 s step fires on exactly the 180th update. A repeating timer whose interval is
// shorter than the step fires as often as the elapsed time allows (several times in one update);
// one with interval 0 fires once per update.

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

/// Per-frame updates and timers keyed by (target, key); drains the main-thread queue every update.
class Scheduler {
public:
    using Callback = std::function<void(float)>;

    /// Time under which an elapsed time counts as reached.
    static constexpr double kEpsilon = 1e-5;

    /// A timer: first call after `delay` (after `interval` when delay is 0), then every `interval`,
    /// `repeat` more times (kRepeatForever: until unscheduled). When (target, key) is pending its
    /// callback and timing are replaced, counted from now; no second timer is made.
    void schedule(Callback callback, Ref* target, const std::string& key, float interval, unsigned int repeat,
                  float delay, bool paused);
    void unschedule(const std::string& key, Ref* target);
    bool isScheduled(const std::string& key, const Ref* target) const;

    /// Calls `update` every update, from the next on (one per target; again replaces it).
    void scheduleUpdate(Ref* target, Callback update, bool paused);
    void unscheduleUpdate(Ref* target);

    /// Removes the target's timers and update; it is also forgotten as paused.
    void unscheduleAllForTarget(Ref* target);
    /// Removes everything.
    void unscheduleAll();

    /// Pauses the target's timers and update (scheduling more while paused keeps them paused).
    void pauseTarget(Ref* target);
    void resumeTarget(Ref* target);

    /// One update: drains the main-thread queue, then runs the per-frame updates in the order
    /// they were scheduled, then the timers in the order they were scheduled.
    void update(float dt);

private:
    struct Timer {
        Ref* target = nullptr;
        std::string key;
        Callback callback;
        double interval = 0.0;
        double delay = 0.0;
        unsigned int repeat = 0;
        unsigned int timesFired = 0;
        double elapsed = 0.0;
        bool useDelay = false;
        bool dead = false;
        uint64_t addedAt = 0;
    };
    struct Update {
        Ref* target = nullptr;
        Callback callback;
        bool dead = false;
        uint64_t addedAt = 0;
    };
    Timer* findTimer(const std::string& key, const Ref* target) const;
    void runTimer(const std::shared_ptr<Timer>& timer, double dt);
    void compact();

    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<std::shared_ptr<Update>> updates_;
    std::unordered_set<const Ref*> paused_;
    uint64_t updateCount_ = 0;
    int updating_ = 0;
};

}  // namespace engine
