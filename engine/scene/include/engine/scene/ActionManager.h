#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Action.h"

namespace engine {

class Action;
class Node;

/// Runs actions on their targets, one step per frame. An action added during a frame takes its
/// first step in the next frame. Finished actions are stopped and dropped.
class ActionManager {
public:
    /// Starts an action on a target (the action is retained while it runs). An action already
    /// running is left as it is (logged).
    void addAction(Action* action, Node* target, bool paused);
    /// Stops and drops one action (its stop step runs).
    void removeAction(Action* action);
    /// Stops and drops every action of the target.
    void removeAllActionsFromTarget(Node* target);
    /// Drops every action of the target without running their stop steps (for a dying target).
    void forgetTarget(Node* target);
    /// Stops the first action of the target with the tag.
    void removeActionByTag(int tag, Node* target);
    /// Stops every action of the target with the tag.
    void removeAllActionsByTag(int tag, Node* target);
    /// Stops everything everywhere.
    void removeAllActions();
    /// The first running action of the target with the tag, or null.
    Action* getActionByTag(int tag, const Node* target) const;
    /// Number of actions the target runs (paused ones included).
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    /// Whether the action is running on some target.
    bool isRunning(const Action* action) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    /// Steps every action of every unpaused target once.
    void update(float dt);

private:
    struct Entry {
        Node* target = nullptr;
        RefPtr<Action> action;
        uint64_t addedAt = 0;
        bool dead = false;
    };
    void compact();

    std::vector<Entry> entries_;
    std::unordered_set<const Node*> paused_;
    uint64_t updateCount_ = 0;
    int updating_ = 0;
};

}  // namespace engine
