#pragma once

#include <functional>
#include <string>

#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrame.h"

namespace engine {

/// What a menu item calls when it is activated; the sender is the item.
using MenuCallback = std::function<void(Ref* sender)>;

/// A menu callback that calls a member function of an object: `menuCallback(this, &MyLayer::pressed)`.
template <typename T>
MenuCallback menuCallback(T* target, void (T::*method)(Ref*)) {
    return [target, method](Ref* sender) { (target->*method)(sender); };
}

/// A button of a menu. It is pressed through the menu that holds it: selected while a finger is
/// down on it, activated when the finger lifts on it. Its anchor point is the centre.
class MenuItem : public Node {
public:
    /// An item without a picture that calls the callback.
    static MenuItem* create(MenuCallback callback = {});
    bool init() override;
    bool initWithCallback(MenuCallback callback);
    const char* kindName() const override { return "MenuItem"; }

    /// Calls the callback with this item as sender (only when enabled).
    virtual void activate();
    /// A finger went down on the item (or came back onto it).
    virtual void selected();
    /// The finger lifted or left the item.
    virtual void unselected();
    bool isSelected() const { return selected_; }
    /// A disabled item ignores touches and activation.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setCallback(MenuCallback callback) { callback_ = std::move(callback); }
    const MenuCallback& getCallback() const { return callback_; }
    /// Whether a world point lies on the item's content rectangle.
    bool containsWorldPoint(const Vec2& worldPoint) const;

protected:
    bool selected_ = false;
    bool enabled_ = true;
    MenuCallback callback_;
};

/// A menu item drawn by up to three nodes: normal, selected (shown while pressed) and disabled.
/// Missing selected or disabled images fall back to the normal one. The item takes the normal
/// image's content size; the images sit at its bottom-left corner.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normalImage, Node* selectedImage, Node* disabledImage = nullptr,
                                  MenuCallback callback = {});
    static MenuItemSprite* create(Node* normalImage, Node* selectedImage, MenuCallback callback);
    bool initWithNormalSprite(Node* normalImage, Node* selectedImage, Node* disabledImage,
                              MenuCallback callback);
    const char* kindName() const override { return "MenuItemSprite"; }

    /// Replaces the normal image (null removes it); the item takes its content size.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_.get(); }
    Node* getSelectedImage() const { return selectedImage_.get(); }
    /// The image shown now (null when the item has none for its state).
    Node* getShownImage() const;

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

private:
    void replaceImage(RefPtr<Node>& slot, Node* image);
    void updateImagesVisibility();

    RefPtr<Node> normal_;
    RefPtr<Node> selectedImage_;
    RefPtr<Node> disabled_;
};

/// A sprite menu item made from picture files or sprite frames.
class MenuItemImage : public MenuItemSprite {
public:
    /// An item without images yet (give them with the set...SpriteFrame or set...Image calls).
    static MenuItemImage* create();
    /// An item from picture files found through the search paths; an empty name means none.
    /// Null (logged) when a named file cannot be shown.
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, MenuCallback callback = {});
    bool init() override;
    bool initWithNormalImage(const std::string& normalFile, const std::string& selectedFile,
                             const std::string& disabledFile, MenuCallback callback);
    const char* kindName() const override { return "MenuItemImage"; }

    /// Shows a sprite of the frame as the normal image (null is ignored).
    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
};

}  // namespace engine
