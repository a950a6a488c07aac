#pragma once

// Touch and key dispatch. The backend queues raw events at any time on the main thread; the
// director's frame runs dispatchQueued() as its input step. Listener order for every event:
// fixed priorities below 0 (lowest first), then listeners registered for nodes — the top-most
// drawn node first, i.e. the reverse of the running scene's drawing order, several listeners of
// one node in the order they were added — then fixed priorities above 0 (lowest first). While a
// scene transition runs, queued events are dropped so nothing fades out or in under a finger.

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "engine/scene/EventKeyboard.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/EventListenerKeyboard.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/EventTouch.h"
#include "engine/scene/Node.h"
#include "engine/scene/Touch.h"

namespace engine {

/// Hands touches and keys to their listeners; one per process.
class EventDispatcher : public NodeObserver {
public:
    static EventDispatcher& getInstance();

    // --- listeners ------------------------------------------------------------
    /// Registers a listener for a node: it hears events while the node is in the running scene
    /// and is removed when the node exits or dies. A listener without its handlers, one already
    /// registered, or a null node is refused (logged).
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    /// Registers a listener by a fixed priority (not 0, which belongs to the scene graph).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    /// Unregisters one listener; its claimed touches are forgotten without a cancellation.
    void removeEventListener(EventListener* listener);
    /// Unregisters the listeners of a node (and of its descendants when recursive).
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    /// Unregisters every listener.
    void removeAllEventListeners();
    /// Number of listeners registered (of a node, when one is given).
    std::size_t listenerCount(const Node* node = nullptr) const;

    // --- events -----------------------------------------------------------------
    /// Queues a finger going down at a design point; ids tell simultaneous fingers apart.
    void queueTouchBegan(int id, const Vec2& location);
    void queueTouchMoved(int id, const Vec2& location);
    void queueTouchEnded(int id, const Vec2& location);
    void queueTouchCancelled(int id, const Vec2& location);
    void queueKeyPressed(EventKeyboard::KeyCode keyCode);
    void queueKeyReleased(EventKeyboard::KeyCode keyCode);
    /// Number of events waiting for the next input step.
    std::size_t pendingEventCount() const { return queue_.size(); }
    /// The input step: dispatches the events queued before this call, in order.
    void dispatchQueued();
    /// Dispatches one touch phase at once. A began for an id that is down cancels the old touch
    /// first; a move, end or cancellation of an id that is not down is ignored.
    void dispatchTouch(EventTouch::EventCode code, int id, const Vec2& location);
    /// Dispatches one key at once.
    void dispatchKey(EventKeyboard::KeyCode keyCode, bool pressed);
    /// Number of fingers down now.
    std::size_t activeTouchCount() const { return touches_.size(); }

    /// Makes dispatchQueued() the director's input step (again after Director::reset()).
    void attachToDirector();
    /// Drops every listener, queued event and finger down.
    void reset();

    // NodeObserver
    void nodeExited(Node& node) override;
    void nodeDestroyed(Node& node) override;

private:
    EventDispatcher();
    struct Queued {
        bool isKey = false;
        EventTouch::EventCode code = EventTouch::EventCode::BEGAN;
        int id = 0;
        Vec2 location;
        EventKeyboard::KeyCode keyCode = EventKeyboard::KeyCode::KEY_NONE;
        bool pressed = false;
    };
    void addListener(EventListener* listener);
    void unregister(EventListener* listener);
    /// Registered listeners of a type in dispatch order, each of them able to hear events now.
    std::vector<RefPtr<EventListener>> orderedListeners(EventListener::Type type) const;
    void dispatchTouchPhase(EventTouch::EventCode code, Touch* touch);
    void removeListenersOfNode(const Node& node);

    std::vector<RefPtr<EventListener>> listeners_;
    std::deque<Queued> queue_;
    std::map<int, RefPtr<Touch>> touches_;
    uint64_t nextOrder_ = 0;
};

}  // namespace engine
