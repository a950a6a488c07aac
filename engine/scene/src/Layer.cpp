/*
 * Provides a window-sized node that can listen to the keyboard, and a colored one that draws
 * itself as a solid quad. The keyboard listener is held only while the keyboard is enabled and
 * forwards its events to the layer's own key methods. The ways to create a colored layer all end
 * in one initializer, which sets up the plain layer first and then applies color, opacity and
 * size.
 */
#include "engine/scene/Layer.h"

#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/RenderBackend.h"

namespace engine {

Layer* Layer::create() {
    return createAutoreleased<Layer>();
}

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(Director::getInstance().getWinSize());
    return true;
}

void Layer::setKeyboardEnabled(bool enabled) {
    if (enabled == isKeyboardEnabled()) return;
    EventDispatcher& dispatcher = EventDispatcher::getInstance();
    if (!enabled) {
        // Must come before the pointer is cleared, since the dispatcher needs it to find the
        // listener.
        dispatcher.removeEventListener(keyboardListener_.get());
        keyboardListener_ = nullptr;
        return;
    }
    keyboardListener_ = EventListenerKeyboard::create();
    // The handlers hold a bare this and no reference, so they may run only while the layer lives.
    keyboardListener_->onKeyPressed = [this](EventKeyboard::KeyCode code, Event* event) {
        onKeyPressed(code, event);
    };
    keyboardListener_->onKeyReleased = [this](EventKeyboard::KeyCode code, Event* event) {
        onKeyReleased(code, event);
    };
    dispatcher.addEventListenerWithSceneGraphPriority(keyboardListener_.get(), this);
}

void Layer::onKeyPressed(EventKeyboard::KeyCode, Event*) {}
void Layer::onKeyReleased(EventKeyboard::KeyCode, Event*) {}

LayerColor* LayerColor::create() {
    return createAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* layer = new LayerColor();
    if (layer->initWithColor(color)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    if (layer->initWithColor(color, width, height)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool LayerColor::init() {
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool LayerColor::initWithColor(const Color4B& color) {
    const Size visible = Director::getInstance().getVisibleSize();
    return initWithColor(color, visible.width, visible.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // Named with Layer:: because a plain init() would lead back here through LayerColor::init()
    // without end. It sets the window size, so the wanted size has to follow it.
    if (!Layer::init()) return false;
    setColor(color.rgb());
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(const DrawContext& context) {
    if (!context.backend) return;
    const Size& size = getContentSize();
    SolidQuadCommand quad;
    quad.node = this;
    quad.kind = kindName();
    // Each corner is transformed by itself, since rotation or skew leaves no upright rectangle.
    quad.corners[0] = context.nodeToWorld.apply(Vec2(0, 0));
    quad.corners[1] = context.nodeToWorld.apply(Vec2(size.width, 0));
    quad.corners[2] = context.nodeToWorld.apply(Vec2(size.width, size.height));
    quad.corners[3] = context.nodeToWorld.apply(Vec2(0, size.height));
    quad.color = context.displayedColor;
    quad.opacity = context.displayedOpacity;
    context.backend->drawSolidQuad(quad);
}

}  // namespace engine
