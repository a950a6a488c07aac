/*
 * Queues touch and key events and later delivers them to listeners in priority order.
 * dispatchQueued takes events out in arrival order and passes them to dispatchTouch or
 * dispatchKey, which work on a sorted snapshot from orderedListeners. A touch id maps to one Touch
 * object in touches_ from its beginning to its end, and a listener that accepts the beginning
 * holds a claim that later phases require. Listeners tied to a node are dropped when it exits or
 * is destroyed, so they must be added again when it enters.
 */
#include "engine/scene/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/scene/Director.h"

namespace engine {
namespace {

void forgetClaim(std::vector<RefPtr<Touch>>& claimed, const Touch* touch) {
    claimed.erase(std::remove_if(claimed.begin(), claimed.end(),
                                 [touch](const RefPtr<Touch>& t) { return t == touch; }),
                  claimed.end());
}

}  // namespace

EventDispatcher& EventDispatcher::getInstance() {
    // Never destroyed: nodes that die while the process ends still report to it.
    static EventDispatcher* instance = new EventDispatcher();
    return *instance;
}

EventDispatcher::EventDispatcher() {
    // Registering as an observer is what brings in nodeExited and nodeDestroyed, which keep node_
    // from pointing at a dead node.
    Node::addObserver(this);
}

// --- listeners -------------------------------------------------------------------

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node) {
        log("EventDispatcher: a listener needs a listener object and a node; not added");
        return;
    }
    if (listener->registered_ || !listener->checkAvailable()) {
        log("EventDispatcher: listener already registered or missing its handlers; not added");
        return;
    }
    listener->node_ = node;
    // Zero marks a listener as ordered by its node's place in the scene, which is why the
    // fixed-priority method refuses 0.
    listener->fixedPriority_ = 0;
    addListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || priority == 0) {
        log("EventDispatcher: a fixed-priority listener needs a priority other than 0; not added");
        return;
    }
    // The registered check keeps a listener from being in the list twice, where it would receive
    // the same event twice.
    if (listener->registered_ || !listener->checkAvailable()) {
        log("EventDispatcher: listener already registered or missing its handlers; not added");
        return;
    }
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    addListener(listener);
}

void EventDispatcher::addListener(EventListener* listener) {
    listener->registered_ = true;
    // The growing number breaks ties in sorting, so listeners with equal priority are called in
    // the order they were added.
    listener->order_ = ++nextOrder_;
    listeners_.emplace_back(listener);
}

// Claims are cleared along with the node, so a listener that is added again does not receive the
// rest of a touch it took earlier. Dispatch loops check registered_ to skip listeners removed
// while they run.
void EventDispatcher::unregister(EventListener* listener) {
    listener->registered_ = false;
    listener->node_ = nullptr;
    if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE) {
        static_cast<EventListenerTouchOneByOne*>(listener)->claimed_.clear();
    }
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    // The list may hold the last reference, and the listener is still needed for unregister after
    // the erase.
    RefPtr<EventListener> keep = *it;
    listeners_.erase(it);
    unregister(keep.get());
}

void EventDispatcher::removeListenersOfNode(const Node& node) {
    std::vector<RefPtr<EventListener>> removed;
    // Stable partitioning keeps the remaining listeners in their order and gathers those of the
    // node at the end.
    auto keep = std::stable_partition(listeners_.begin(), listeners_.end(),
                                      [&node](const RefPtr<EventListener>& l) { return l->node_ != &node; });
    // The removed listeners move to a local list, so they stay alive and listeners_ is complete
    // again before their state is changed.
    std::move(keep, listeners_.end(), std::back_inserter(removed));
    listeners_.erase(keep, listeners_.end());
    for (auto& listener : removed) unregister(listener.get());
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node) return;
    if (recursive) {
        node->walkInDrawOrder([this](Node* n) { removeListenersOfNode(*n); });
    } else {
        removeListenersOfNode(*node);
    }
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<RefPtr<EventListener>> removed;
    // Swapping empties the list before the listeners are unregistered, so no half-cleared list is
    // visible if releasing one leads back here.
    removed.swap(listeners_);
    for (auto& listener : removed) unregister(listener.get());
}

std::size_t EventDispatcher::listenerCount(const Node* node) const {
    // A null node asks for the total, fixed-priority listeners included.
    if (!node) return listeners_.size();
    return static_cast<std::size_t>(
        std::count_if(listeners_.begin(), listeners_.end(),
                      [node](const RefPtr<EventListener>& l) { return l->node_ == node; }));
}

void EventDispatcher::nodeExited(Node& node) {
    removeListenersOfNode(node);
}
void EventDispatcher::nodeDestroyed(Node& node) {
    removeListenersOfNode(node);
}

// Builds a sorted copy that holds references, so handlers can add or remove listeners without
// disturbing the loop over it. For fixed priorities -5, -1 and 2 and nodes at draw positions 3 and
// 9, the order is -5, -1, position 9, position 3, 2.
std::vector<RefPtr<EventListener>> EventDispatcher::orderedListeners(EventListener::Type type) const {
    // Only the nodes that listen need their place in the drawing order: the scene holds many more.
    constexpr std::size_t kNotDrawn = static_cast<std::size_t>(-1);
    std::unordered_map<const Node*, std::size_t> drawIndex;
    for (const auto& listener : listeners_) {
        if (listener->getType() == type && listener->fixedPriority_ == 0 && listener->node_)
            drawIndex.emplace(listener->node_, kNotDrawn);
    }
    // Nodes outside the running scene keep the kNotDrawn mark and are left out below, as are
    // scene-graph listeners in general when no scene runs.
    Scene* scene = Director::getInstance().getRunningScene();
    if (scene && !drawIndex.empty()) {
        std::size_t index = 0;
        scene->walkInDrawOrder([&](Node* n) {
            if (auto found = drawIndex.find(n); found != drawIndex.end()) found->second = index;
            // The index counts nodes without listeners as well; gaps do no harm, since just the
            // relative order matters.
            ++index;
        });
    }
    struct Entry {
        RefPtr<EventListener> listener;
        int group;  // 0: fixed below 0, 1: scene graph, 2: fixed above 0
        long long key;
        uint64_t order;
    };
    std::vector<Entry> entries;
    for (const auto& listener : listeners_) {
        if (listener->getType() != type) continue;
        // Fixed listeners need no node and no running scene, so they take part even when nothing
        // is drawn.
        if (listener->fixedPriority_ != 0) {
            entries.push_back(
                {listener, listener->fixedPriority_ < 0 ? 0 : 2, listener->fixedPriority_, listener->order_});
            continue;
        }
        const Node* node = listener->node_;
        auto found = drawIndex.find(node);
        if (!node || !node->isRunning() || found == drawIndex.end() || found->second == kNotDrawn) continue;
        // Later drawn nodes first.
        entries.push_back({listener, 1, -static_cast<long long>(found->second), listener->order_});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.key != b.key) return a.key < b.key;
        return a.order < b.order;
    });
    std::vector<RefPtr<EventListener>> result;
    result.reserve(entries.size());
    for (auto& entry : entries) result.push_back(std::move(entry.listener));
    return result;
}

// --- events --------------------------------------------------------------------------

void EventDispatcher::queueTouchBegan(int id, const Vec2& location) {
    queue_.push_back({false, EventTouch::EventCode::BEGAN, id, location});
}
void EventDispatcher::queueTouchMoved(int id, const Vec2& location) {
    queue_.push_back({false, EventTouch::EventCode::MOVED, id, location});
}
void EventDispatcher::queueTouchEnded(int id, const Vec2& location) {
    queue_.push_back({false, EventTouch::EventCode::ENDED, id, location});
}
void EventDispatcher::queueTouchCancelled(int id, const Vec2& location) {
    queue_.push_back({false, EventTouch::EventCode::CANCELLED, id, location});
}
void EventDispatcher::queueKeyPressed(EventKeyboard::KeyCode keyCode) {
    Queued event;
    event.isKey = true;
    event.keyCode = keyCode;
    event.pressed = true;
    queue_.push_back(event);
}
void EventDispatcher::queueKeyReleased(EventKeyboard::KeyCode keyCode) {
    Queued event;
    event.isKey = true;
    event.keyCode = keyCode;
    event.pressed = false;
    queue_.push_back(event);
}

void EventDispatcher::dispatchQueued() {
    // Events queued by the listeners themselves wait for the next input step.
    std::size_t count = queue_.size();
    // The emptiness test is needed besides the count because a handler may call reset() and clear
    // the queue during the loop.
    while (count-- > 0 && !queue_.empty()) {
        Queued event = queue_.front();
        // The event is copied and removed before delivery, so handlers can change the queue
        // freely.
        queue_.pop_front();
        // During a transition events are consumed without reaching handlers. A touch that begins
        // then is not entered in touches_, so its later moves and end are ignored even after the
        // transition.
        if (Director::getInstance().isInTransition()) {
            // A finger that lifts during a transition is forgotten, claims and all.
            if (!event.isKey && (event.code == EventTouch::EventCode::ENDED ||
                                 event.code == EventTouch::EventCode::CANCELLED)) {
                auto it = touches_.find(event.id);
                if (it != touches_.end()) {
                    // The map's reference goes with the erase, so this one keeps the touch alive
                    // while claims are compared with it.
                    RefPtr<Touch> touch = it->second;
                    touches_.erase(it);
                    for (auto& listener : listeners_) {
                        if (listener->getType() != EventListener::Type::TOUCH_ONE_BY_ONE) continue;
                        auto& l = static_cast<EventListenerTouchOneByOne&>(*listener);
                        forgetClaim(l.claimed_, touch.get());
                    }
                }
            }
            continue;
        }
        if (event.isKey) {
            dispatchKey(event.keyCode, event.pressed);
        } else {
            dispatchTouch(event.code, event.id, event.location);
        }
    }
}

void EventDispatcher::dispatchTouch(EventTouch::EventCode code, int id, const Vec2& location) {
    auto it = touches_.find(id);
    if (code == EventTouch::EventCode::BEGAN) {
        // A repeated begin for an id still in use cancels the old touch first, so its claimers get
        // an ending before the id is reused.
        if (it != touches_.end()) {
            RefPtr<Touch> old = it->second;
            dispatchTouchPhase(EventTouch::EventCode::CANCELLED, old.get());
            // Erased by id rather than through the iterator, which the cancel handlers may have
            // invalidated by changing touches_.
            touches_.erase(id);
        }
        RefPtr<Touch> touch(Touch::create(id, location));
        // Stored before delivery, so the touch is already known if a handler queues or dispatches
        // more for the same id.
        touches_[id] = touch;
        dispatchTouchPhase(code, touch.get());
        return;
    }
    // Moves and ends without a known beginning are dropped; this covers unknown ids, touches begun
    // during a transition and those cleared by reset().
    if (it == touches_.end()) return;
    RefPtr<Touch> touch = it->second;
    touch->moveTo(location);
    // The entry goes before the handlers run, leaving the id free for a new touch, while the local
    // reference keeps this one valid for them.
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) touches_.erase(id);
    dispatchTouchPhase(code, touch.get());
}

void EventDispatcher::dispatchTouchPhase(EventTouch::EventCode code, Touch* touch) {
    EventTouch event;
    const bool finishing = code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED;
    for (const RefPtr<EventListener>& entry : orderedListeners(EventListener::Type::TOUCH_ONE_BY_ONE)) {
        auto& listener = static_cast<EventListenerTouchOneByOne&>(*entry);
        if (!listener.isRegistered()) continue;  // removed by an earlier handler of this event
        // The node stays alive through its handler even if the handler removes it.
        RefPtr<Node> node(listener.node_);
        if (code == EventTouch::EventCode::BEGAN) {
            // Copies: a handler may replace the listener's handlers while it runs.
            const auto began = listener.onTouchBegan;
            const bool claimed = began(touch, &event);
            // A handler can return true and also remove its own listener; no claim is stored then,
            // as unregister has already cleared them.
            if (claimed && listener.isRegistered()) listener.claimed_.emplace_back(touch);
            // Swallowing takes effect just for a listener that claimed the touch, whereas stopping
            // the event ends delivery whatever the handler returned.
            if ((claimed && listener.isSwallowTouches()) || event.isStopped()) break;
            continue;
        }
        // Later phases go to claimers alone. A listener added after the touch began, or one that
        // declined it, does not see its moves or end.
        if (!listener.hasClaimed(touch)) continue;
        // Released before the handler runs, so the listener no longer holds the touch if the
        // handler inspects it or removes the listener.
        if (finishing) forgetClaim(listener.claimed_, touch);
        const EventListenerTouchOneByOne::Handler handler =
            code == EventTouch::EventCode::MOVED   ? listener.onTouchMoved
            : code == EventTouch::EventCode::ENDED ? listener.onTouchEnded
                                                   : listener.onTouchCancelled;
        if (handler) handler(touch, &event);
        // A swallowing claimer also hides moves and ends from claimers further down, such as one
        // that accepted the touch earlier in a different draw order.
        if (listener.isSwallowTouches() || event.isStopped()) break;
    }
    if (finishing) {
        // No claim outlives its touch, even one that a swallowing claimer above kept from its listener.
        for (auto& listener : listeners_) {
            if (listener->getType() != EventListener::Type::TOUCH_ONE_BY_ONE) continue;
            auto& l = static_cast<EventListenerTouchOneByOne&>(*listener);
            forgetClaim(l.claimed_, touch);
        }
    }
}

void EventDispatcher::dispatchKey(EventKeyboard::KeyCode keyCode, bool pressed) {
    EventKeyboard event;
    for (const RefPtr<EventListener>& entry : orderedListeners(EventListener::Type::KEYBOARD)) {
        auto& listener = static_cast<EventListenerKeyboard&>(*entry);
        if (!listener.isRegistered()) continue;
        // The node stays alive through its handler even if the handler removes it.
        RefPtr<Node> node(listener.getAssociatedNode());
        // The copy keeps the function alive if the handler replaces itself. A listener may have
        // one of the two set, so an empty one is skipped.
        const EventListenerKeyboard::Handler handler =
            pressed ? listener.onKeyPressed : listener.onKeyReleased;
        if (handler) handler(keyCode, &event);
        if (event.isStopped()) break;
    }
}

void EventDispatcher::attachToDirector() {
    // Installs the same call that mainLoop makes when no handler is set, replacing whatever input
    // handler was there.
    Director::getInstance().setInputHandler([] { EventDispatcher::getInstance().dispatchQueued(); });
}

// Touches in progress are forgotten without cancel events, since the listeners are already gone
// when touches_ is cleared.
void EventDispatcher::reset() {
    removeAllEventListeners();
    queue_.clear();
    touches_.clear();
}

}  // namespace engine
