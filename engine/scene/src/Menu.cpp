/*
 * Turns a single touch into a press on one of the menu's child items. A touch that begins on a
 * usable item is claimed and tracked, moves shift the highlight from item to item, and lifting
 * activates the item only if the finger is still over the highlighted one. The end of a touch, its
 * cancellation and leaving the scene while tracking all go through finishTouch, which resets the
 * shared tracking state before an item's callback can run.
 */
#include "engine/scene/Menu.h"

#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"

namespace engine {

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = new Menu();
    if (!menu->initWithArray(items)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool Menu::init() {
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    const Size win = Director::getInstance().getWinSize();
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    setContentSize(win);
    // With the bottom-left anchor this puts the menu's origin at half the window size, so an item
    // at (0, 0) lands in the middle: a 960 x 640 window gives (480, 320).
    setPosition(Vec2(win.width / 2, win.height / 2));
    for (MenuItem* item : items) {
        if (item) addChild(item);
    }
    return true;
}

void Menu::onEnter() {
    Layer::onEnter();
    // The dispatcher drops node listeners when their node exits, so every entry registers anew.
    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(listener_.get(), this);
}

void Menu::onExit() {
    // Without this, tracking_ would still be true after the next onEnter, and onTouchBegan would
    // refuse every touch.
    if (tracking_) finishTouch(false);
    EventDispatcher::getInstance().removeEventListener(listener_.get());
    listener_ = nullptr;
    Layer::onExit();
}

bool Menu::isShownInTree() const {
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

MenuItem* Menu::getItemAt(const Vec2& worldPoint) const {
    const auto& children = getChildren();
    // Children are sorted in drawing order, so going backwards finds the item drawn on top first
    // when several overlap.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (item && item->isVisible() && item->isEnabled() && item->containsWorldPoint(worldPoint))
            return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    if (tracking_ || !enabled_ || !isShownInTree()) return false;
    MenuItem* item = getItemAt(touch->getLocation());
    if (!item) return false;
    tracking_ = true;
    selectedItem_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
    if (!tracking_) return;
    MenuItem* item = getItemAt(touch->getLocation());
    // Also covers a finger moving over empty space, where both are null. Tracking goes on there,
    // so sliding back onto an item highlights it again.
    if (item == selectedItem_.get()) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = item;
    if (item) item->selected();
}

void Menu::onTouchEnded(Touch* touch, Event*) {
    if (!tracking_) return;
    // A finger may lift elsewhere without a move being reported: look again where it lifted.
    const bool onItem = selectedItem_ && getItemAt(touch->getLocation()) == selectedItem_.get();
    finishTouch(onItem);
}

void Menu::onTouchCancelled(Touch*, Event*) {
    if (tracking_) finishTouch(false);
}

void Menu::finishTouch(bool activate) {
    // The callback may release the menu or take it out of the scene. Both references keep the
    // objects alive until it returns, and with tracking_ already false a nested onExit does not
    // finish the touch twice.
    RefPtr<Menu> keep(this);
    RefPtr<MenuItem> item = selectedItem_;
    selectedItem_ = nullptr;
    tracking_ = false;
    if (!item) return;
    item->unselected();
    if (activate) item->activate();
}

}  // namespace engine
