/*
 * Cycles through a list of sub-items, one step per activation, showing one as its child at a time.
 * subItems_ owns all of them, while shown_ is a bare pointer to the one in the child list.
 * Selection is passed on to the current sub-item, and enabling to the whole list.
 */
#include "engine/scene/MenuItemToggle.h"

namespace engine {

MenuItemToggle* MenuItemToggle::createWithCallback(MenuCallback callback,
                                                   const std::vector<MenuItem*>& items) {
    auto* toggle = new MenuItemToggle();
    if (!toggle->initWithCallback(std::move(callback), items)) {
        delete toggle;
        return nullptr;
    }
    toggle->autorelease();
    return toggle;
}

bool MenuItemToggle::initWithCallback(MenuCallback callback, const std::vector<MenuItem*>& items) {
    if (!MenuItem::initWithCallback(std::move(callback))) return false;
    for (MenuItem* item : items) addSubItem(item);
    return true;
}

void MenuItemToggle::addSubItem(MenuItem* item) {
    if (!item) return;
    subItems_.emplace_back(item);
    // The first item is shown at once; later ones wait for their index to be chosen.
    if (subItems_.size() == 1) setSelectedIndex(0);
}

MenuItem* MenuItemToggle::getSelectedItem() const {
    return selectedIndex_ < subItems_.size() ? subItems_[selectedIndex_].get() : nullptr;
}

void MenuItemToggle::setSelectedIndex(unsigned int index) {
    if (index >= subItems_.size()) return;
    MenuItem* next = subItems_[index].get();
    selectedIndex_ = index;
    // If the same item is listed under two indices, the index still moves but there is nothing to
    // swap.
    if (shown_ == next) return;
    // No cleanup, so the hidden sub-item keeps its actions and timers for when it is shown again.
    if (shown_) removeChild(shown_, false);
    shown_ = next;
    if (next->getParent()) next->removeFromParentAndCleanup(false);
    setContentSize(next->getContentSize());
    // Sub-items have a middle anchor by default, so half the size centres them: 80 x 40 gives (40,
    // 20).
    next->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
    addChild(next, 0);
}

// Steps to the next sub-item and wraps at the end: with three items, index 2 goes to (2 + 1) % 3 =
// 0. Menu calls unselected() first, so the outgoing sub-item loses its highlight while it is still
// the current one.
void MenuItemToggle::activate() {
    if (!enabled_) return;
    // The new sub-item is shown before the callback runs.
    if (!subItems_.empty())
        setSelectedIndex((selectedIndex_ + 1) % static_cast<unsigned int>(subItems_.size()));
    MenuItem::activate();
}

void MenuItemToggle::selected() {
    MenuItem::selected();
    if (MenuItem* item = getSelectedItem()) item->selected();
}

void MenuItemToggle::unselected() {
    MenuItem::unselected();
    if (MenuItem* item = getSelectedItem()) item->unselected();
}

void MenuItemToggle::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    for (auto& item : subItems_) item->setEnabled(enabled);
}

}  // namespace engine
