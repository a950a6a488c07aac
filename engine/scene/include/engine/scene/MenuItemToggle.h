#pragma once

#include <vector>

#include "engine/scene/MenuItem.h"

namespace engine {

/// A menu item that shows one of its sub-items and steps to the next one when activated. The
/// switch happens before the callback runs, so the callback sees the new selected index. The
/// sub-items' own callbacks are not called.
class MenuItemToggle : public MenuItem {
public:
    /// A toggle of the items (index 0 shown first); null items are skipped.
    static MenuItemToggle* createWithCallback(MenuCallback callback, const std::vector<MenuItem*>& items);
    template <typename... Items>
    static MenuItemToggle* createWithCallback(MenuCallback callback, MenuItem* first, Items*... rest) {
        return createWithCallback(std::move(callback), std::vector<MenuItem*>{first, rest...});
    }
    bool initWithCallback(MenuCallback callback, const std::vector<MenuItem*>& items);
    const char* kindName() const override { return "MenuItemToggle"; }

    /// Appends a sub-item.
    void addSubItem(MenuItem* item);
    const std::vector<RefPtr<MenuItem>>& getSubItems() const { return subItems_; }
    /// Shows the sub-item at the index; an index out of range is ignored.
    void setSelectedIndex(unsigned int index);
    unsigned int getSelectedIndex() const { return selectedIndex_; }
    /// The sub-item shown (null without sub-items).
    MenuItem* getSelectedItem() const;

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

private:
    std::vector<RefPtr<MenuItem>> subItems_;
    unsigned int selectedIndex_ = 0;
    MenuItem* shown_ = nullptr;
};

}  // namespace engine
