#pragma once

// Base classes of actions. Durations are in seconds. Interval actions accumulate their elapsed
// time in double precision and finish on the step where it reaches the duration less 1e-5 s, with
// exactly their final value. An action object can be run again after it stopped: each run starts
// from the target's state at that moment.

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

/// Something that changes a node over time.
class Action : public Ref {
public:
    /// Binds the action to a target and takes its start values; called when it is run.
    virtual void startWithTarget(Node* target);
    /// Ends the action early or at its end; the action lets go of the target.
    virtual void stop();
    /// Advances by dt seconds.
    virtual void step(float dt) = 0;
    /// Applies progress t in 0 … 1.
    virtual void update(float t);
    virtual bool isDone() const { return true; }

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Action() = default;
    /// Whether the run that `run` names is still going (not stopped or restarted since).
    bool stillRunning(unsigned int run) const { return target_ && run == runCount_; }
    Node* target_ = nullptr;
    int tag_ = kInvalidTag;
    /// Counts the runs; composites compare it around calls that may stop or restart them.
    unsigned int runCount_ = 0;

private:
    friend class ActionManager;
};

/// An action with a known duration.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    /// A fresh copy that has not run.
    virtual FiniteTimeAction* clone() const = 0;

protected:
    float duration_ = 0.0f;
};

/// An action that lasts its duration.
class ActionInterval : public FiniteTimeAction {
public:
    ActionInterval* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }
    /// Seconds run so far in this run.
    double getElapsed() const { return elapsed_; }

protected:
    bool initWithDuration(float duration);
    double elapsed_ = 0.0;
    bool done_ = false;
};

/// An action that happens at once, at its first step.
class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }

protected:
    bool done_ = false;
};

}  // namespace engine
