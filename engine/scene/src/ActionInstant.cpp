/*
 * Runs effects that happen at once when update is called: a stored function, a function given the
 * target, or the target's removal from its parent. Clones copy the stored function.
 */
#include "engine/scene/ActionInstant.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> function) {
    auto* action = new CallFunc();
    action->function_ = std::move(function);
    action->autorelease();
    return action;
}

CallFunc* CallFunc::clone() const {
    return create(function_);
}

void CallFunc::update(float) {
    if (function_) {
        // A copy, so the call survives whatever it does to this action.
        std::function<void()> call = function_;
        call();
    }
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> function) {
    auto* action = new CallFuncN();
    action->function_ = std::move(function);
    action->autorelease();
    return action;
}

CallFuncN* CallFuncN::clone() const {
    return create(function_);
}

void CallFuncN::update(float) {
    if (function_ && target_) {
        // Copied for the same reason as in CallFunc.
        std::function<void(Node*)> call = function_;
        call(target_);
    }
}

RemoveSelf* RemoveSelf::create() {
    auto* action = new RemoveSelf();
    action->autorelease();
    return action;
}
RemoveSelf* RemoveSelf::clone() const {
    return create();
}
void RemoveSelf::update(float) {
    // Nothing follows the call, since removing the node with cleanup can end this very action.
    if (target_) target_->removeFromParentAndCleanup(true);
}

}  // namespace engine
