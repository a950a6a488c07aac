#pragma once

#include <functional>
#include <vector>

#include "engine/scene/EventListener.h"
#include "engine/scene/EventTouch.h"
#include "engine/scene/Touch.h"

namespace engine {

/// Hears touches one at a time. onTouchBegan returns true to claim the touch; only the claimer
/// hears its moves, end or cancellation. A swallowing listener that claims a touch keeps it from
/// every listener below it.
class EventListenerTouchOneByOne : public EventListener {
public:
    using BeganHandler = std::function<bool(Touch*, Event*)>;
    using Handler = std::function<void(Touch*, Event*)>;

    /// A new, auto-released listener without handlers; onTouchBegan must be set before it is added.
    static EventListenerTouchOneByOne* create();

    BeganHandler onTouchBegan;
    Handler onTouchMoved;
    Handler onTouchEnded;
    Handler onTouchCancelled;

    /// Whether a claimed touch stops here (off by default).
    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }
    /// Whether the listener holds the touch now.
    bool hasClaimed(const Touch* touch) const;
    bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }

    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}
    bool init() { return true; }

private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<RefPtr<Touch>> claimed_;
};

}  // namespace engine
