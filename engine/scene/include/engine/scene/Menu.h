#pragma once

#include <vector>

#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"

namespace engine {

/// A layer of menu items that takes touches through the event dispatcher with the priority of
/// its place in the scene. A touch that begins on an enabled, visible item is claimed and
/// swallowed; the item is selected while the finger stays on it and activated when the finger
/// lifts on it. Touches elsewhere pass on. A hidden menu, or one below a hidden node, takes
/// nothing. The menu's own point (0, 0) is its position (anchor at the bottom left); by default it
/// stands at the centre of the window and is as large as the window.
class Menu : public Layer {
public:
    /// An empty menu.
    static Menu* create();
    /// A menu of the items (null items are skipped).
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    static Menu* createWithItem(MenuItem* item) { return createWithArray({item}); }
    bool init() override;
    bool initWithArray(const std::vector<MenuItem*>& items);
    const char* kindName() const override { return "Menu"; }

    /// A disabled menu takes no touches.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    /// The enabled, visible item under a world point, the top-most first; null when none.
    MenuItem* getItemAt(const Vec2& worldPoint) const;

    void onEnter() override;
    void onExit() override;

protected:
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

private:
    bool isShownInTree() const;
    void finishTouch(bool activate);

    bool enabled_ = true;
    bool tracking_ = false;
    RefPtr<MenuItem> selectedItem_;
    RefPtr<EventListenerTouchOneByOne> listener_;
};

}  // namespace engine
