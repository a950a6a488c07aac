/*
 * Runs actions on nodes, stepping those that are live and not paused once per update. Removal
 * marks an entry dead and calls the action's stop, while compact erases dead entries later, so the
 * list keeps its positions while update is walking it. Callbacks from step and stop may add or
 * remove actions, and the other methods are written to survive that. The update counter tells new
 * entries from old ones, and paused targets sit in a set apart from the entries.
 */
#include "engine/scene/ActionManager.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

namespace engine {

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    if (isRunning(action)) {
        log("ActionManager: the action is already running; not started again");
        return;
    }
    // A false value leaves an earlier pause in place, so an action added to a paused target waits
    // until resumeTarget.
    if (paused) paused_.insert(target);
    // The entry is stored before the action starts, so isRunning already sees it if the start
    // calls back here. Stamped with the current count, an action added during update 7 is skipped
    // in 7 and first stepped in 8.
    entries_.push_back(Entry{target, RefPtr<Action>(action), updateCount_, false});
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    for (auto& entry : entries_) {
        if (!entry.dead && entry.action == action) {
            entry.dead = true;
            // The extra reference keeps the action alive if stop causes its entry to be erased.
            // The break afterwards matters too, since stop may have changed the vector and made
            // the loop's iterators invalid.
            RefPtr<Action> keep = entry.action;
            keep->stop();
            break;
        }
    }
    compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    std::vector<RefPtr<Action>> stopping;
    for (auto& entry : entries_) {
        if (!entry.dead && entry.target == target) {
            entry.dead = true;
            stopping.push_back(entry.action);
        }
    }
    // Stopping waits until the scan is over, because stop may add or remove entries, which would
    // break a loop over them.
    for (auto& action : stopping) action->stop();
    compact();
}

// Unlike the removal methods, this drops the entries without calling stop, so no action code runs
// against the target.
void ActionManager::forgetTarget(Node* target) {
    for (auto& entry : entries_) {
        if (!entry.dead && entry.target == target) {
            entry.dead = true;
            // Nothing may reach the dying target through the action afterwards.
            entry.action->target_ = nullptr;
        }
    }
    paused_.erase(target);
    compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (tag == kInvalidTag) return;
    for (auto& entry : entries_) {
        if (!entry.dead && entry.target == target && entry.action->getTag() == tag) {
            entry.dead = true;
            RefPtr<Action> keep = entry.action;
            keep->stop();
            break;
        }
    }
    compact();
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    if (tag == kInvalidTag) return;
    std::vector<RefPtr<Action>> stopping;
    for (auto& entry : entries_) {
        if (!entry.dead && entry.target == target && entry.action->getTag() == tag) {
            entry.dead = true;
            stopping.push_back(entry.action);
        }
    }
    // Reels stop their bounces on every row they pass; most of the time there is none to stop.
    if (stopping.empty()) return;
    for (auto& action : stopping) action->stop();
    compact();
}

void ActionManager::removeAllActions() {
    std::vector<RefPtr<Action>> stopping;
    for (auto& entry : entries_) {
        if (!entry.dead) {
            entry.dead = true;
            stopping.push_back(entry.action);
        }
    }
    for (auto& action : stopping) action->stop();
    // Pauses are cleared as well, so a target paused earlier runs actions added after this.
    paused_.clear();
    compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (tag == kInvalidTag) return nullptr;
    for (const auto& entry : entries_) {
        if (!entry.dead && entry.target == target && entry.action->getTag() == tag) return entry.action.get();
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [target](const Entry& e) {
        return !e.dead && e.target == target;
    }));
}

bool ActionManager::isRunning(const Action* action) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [action](const Entry& e) { return !e.dead && e.action == action; });
}

void ActionManager::pauseTarget(Node* target) {
    paused_.insert(target);
}
void ActionManager::resumeTarget(Node* target) {
    paused_.erase(target);
}
void ActionManager::update(float dt) {
    ++updateCount_;
    ++updating_;
    // Entries appended by callbacks lie beyond this count and are not visited in this pass.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The list may grow while actions run, so entries are looked up by index each time.
        if (entries_[i].dead || entries_[i].addedAt >= updateCount_ || paused_.count(entries_[i].target))
            continue;
        RefPtr<Action> action = entries_[i].action;
        // Holding the node keeps it alive even if the step drops the last other reference to it.
        RefPtr<Node> target(entries_[i].target);
        action->step(dt);
        // A step may remove its own action, and that removal has already called stop; the dead
        // check prevents a second stop.
        if (!entries_[i].dead && action->isDone()) {
            entries_[i].dead = true;
            action->stop();
        }
    }
    --updating_;
    compact();
}

void ActionManager::compact() {
    // A counter rather than a flag lets a nested update finish without erasing entries the outer
    // one still indexes.
    if (updating_ > 0) return;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.dead; }),
                   entries_.end());
}

}  // namespace engine
