/*
 * Provides the pressable items a Menu works with: a base item holding a callback and the enabled
 * and selected flags, one that shows up to three child nodes as its looks, and one that builds
 * those nodes from image files or sprite frames. Menu hit-tests an item, calls selected() and
 * unselected() as the finger moves, then activate(). In the sprite item each change of state or
 * image ends in updateImagesVisibility, which leaves at most one of the images visible.
 */
#include "engine/scene/MenuItem.h"

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

namespace engine {

// --- MenuItem ----------------------------------------------------------------------

MenuItem* MenuItem::create(MenuCallback callback) {
    auto* item = new MenuItem();
    if (!item->initWithCallback(std::move(callback))) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItem::init() {
    return initWithCallback({});
}

bool MenuItem::initWithCallback(MenuCallback callback) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    callback_ = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove the item, or replace its own callback.
    RefPtr<MenuItem> keep(this);
    // Calls a copy, because assigning to callback_ from inside the call would otherwise destroy
    // the function object that is still running.
    MenuCallback callback = callback_;
    callback(this);
}

void MenuItem::selected() {
    selected_ = true;
}
void MenuItem::unselected() {
    selected_ = false;
}
void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
}

bool MenuItem::containsWorldPoint(const Vec2& worldPoint) const {
    // Testing in the item's own space lets the plain rectangle from (0, 0) to the content size
    // hold for rotated, scaled or skewed items too.
    const Vec2 local = convertToNodeSpace(worldPoint);
    return Rect(Vec2::ZERO, getContentSize()).containsPoint(local);
}

// --- MenuItemSprite ------------------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normalImage, Node* selectedImage, Node* disabledImage,
                                       MenuCallback callback) {
    auto* item = new MenuItemSprite();
    if (!item->initWithNormalSprite(normalImage, selectedImage, disabledImage, std::move(callback))) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

MenuItemSprite* MenuItemSprite::create(Node* normalImage, Node* selectedImage, MenuCallback callback) {
    return create(normalImage, selectedImage, nullptr, std::move(callback));
}

bool MenuItemSprite::initWithNormalSprite(Node* normalImage, Node* selectedImage, Node* disabledImage,
                                          MenuCallback callback) {
    if (!MenuItem::initWithCallback(std::move(callback))) return false;
    setNormalImage(normalImage);
    setSelectedImage(selectedImage);
    setDisabledImage(disabledImage);
    return true;
}

// Puts an image into one of the three slots and makes it a child, so that it is drawn with the
// item. A refused image leaves the slot as it was, while null empties it. Since a node can have
// just one parent, passing the same node as normal and selected image fills only the normal slot;
// the second call is logged and ignored.
void MenuItemSprite::replaceImage(RefPtr<Node>& slot, Node* image) {
    // Must come before the parent check: an image already in this slot has the item as its parent
    // and would be reported as an error.
    if (slot == image) return;
    if (image && image->getParent()) {
        log("MenuItemSprite: an image that already has a parent cannot be used; ignored");
        return;
    }
    if (slot) removeChild(slot.get(), true);
    slot = image;
    if (image) {
        // Bottom-left anchor at the origin makes the image's corner coincide with the item's,
        // which is where containsWorldPoint starts its rectangle.
        image->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        image->setPosition(Vec2::ZERO);
        addChild(image, 0);
    }
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normal_, image);
    // The normal image alone decides the touch area; the selected and disabled images may have
    // other sizes without changing it. Setting null keeps the previous size.
    if (normal_) setContentSize(normal_->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selectedImage_, image);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image);
    updateImagesVisibility();
}

Node* MenuItemSprite::getShownImage() const {
    for (Node* image : {normal_.get(), selectedImage_.get(), disabled_.get()}) {
        if (image && image->isVisible()) return image;
    }
    return nullptr;
}

// Picks the image for the current state and falls back to the normal one if the state has none of
// its own. A disabled item without a disabled image shows the normal image even while selected_ is
// true, because the selected look also requires enabled_. If the chosen slot is empty, all images
// are hidden.
void MenuItemSprite::updateImagesVisibility() {
    Node* shown = normal_.get();
    if (!enabled_ && disabled_) {
        shown = disabled_.get();
    } else if (enabled_ && selected_ && selectedImage_) {
        shown = selectedImage_.get();
    }
    for (Node* image : {normal_.get(), selectedImage_.get(), disabled_.get()}) {
        if (image) image->setVisible(image == shown);
    }
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// --- MenuItemImage ------------------------------------------------------------------

MenuItemImage* MenuItemImage::create() {
    return createAutoreleased<MenuItemImage>();
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, MenuCallback callback) {
    auto* item = new MenuItemImage();
    if (!item->initWithNormalImage(normalFile, selectedFile, disabledFile, std::move(callback))) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItemImage::init() {
    return initWithNormalSprite(nullptr, nullptr, nullptr, {});
}

bool MenuItemImage::initWithNormalImage(const std::string& normalFile, const std::string& selectedFile,
                                        const std::string& disabledFile, MenuCallback callback) {
    Sprite* images[3] = {nullptr, nullptr, nullptr};
    const std::string* files[3] = {&normalFile, &selectedFile, &disabledFile};
    for (int i = 0; i < 3; ++i) {
        // An empty file name leaves that slot null, so an item can be made with a normal image
        // only.
        if (files[i]->empty()) continue;
        images[i] = Sprite::create(*files[i]);
        if (!images[i]) {
            log("MenuItemImage: %s cannot be shown; no item made", files[i]->c_str());
            // One file that fails to load makes the whole item fail; create() then deletes it and
            // returns null.
            return false;
        }
    }
    return initWithNormalSprite(images[0], images[1], images[2], std::move(callback));
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) {
    // A null frame changes nothing, so an image cannot be cleared this way;
    // setNormalImage(nullptr) does that.
    if (frame) setNormalImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
    if (frame) setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

}  // namespace engine
