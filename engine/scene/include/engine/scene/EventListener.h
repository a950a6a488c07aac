#pragma once

#include <cstdint>

#include "engine/base/Ref.h"

namespace engine {

class Node;

/// Something registered with the event dispatcher. A listener registered for a node (scene-graph
/// priority) hears events only while that node is in the running scene and goes away when the
/// node exits or dies; a fixed-priority listener stays until it is removed.
class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, KEYBOARD };

    Type getType() const { return type_; }
    /// Whether the dispatcher holds the listener now.
    bool isRegistered() const { return registered_; }
    /// The node it was registered for (null for a fixed-priority or unregistered listener).
    Node* getAssociatedNode() const { return node_; }
    /// Whether the listener has the handlers its type needs.
    virtual bool checkAvailable() const = 0;

protected:
    explicit EventListener(Type type) : type_(type) {}

private:
    friend class EventDispatcher;
    Type type_;
    bool registered_ = false;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    uint64_t order_ = 0;
};

}  // namespace engine
