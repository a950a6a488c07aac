#pragma once

#include "engine/scene/EventKeyboard.h"
#include "engine/scene/EventListenerKeyboard.h"
#include "engine/scene/Node.h"

namespace engine {

/// A full-screen container for a screen's nodes; its content size is the window size.
class Layer : public Node {
public:
    /// A new, auto-released layer.
    static Layer* create();
    bool init() override;
    const char* kindName() const override { return "Layer"; }

    /// Turns the layer's key listener on or off; it calls onKeyPressed and onKeyReleased. Like every
    /// node listener it hears keys while the layer is in the running scene and goes when it exits.
    void setKeyboardEnabled(bool enabled);
    /// Whether the key listener is registered now.
    bool isKeyboardEnabled() const { return keyboardListener_ && keyboardListener_->isRegistered(); }
    /// A key went down (the default does nothing).
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    /// A key came up (the default does nothing).
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);

private:
    RefPtr<EventListenerKeyboard> keyboardListener_;
};

/// A layer filled with one colour; its opacity is the colour's alpha.
class LayerColor : public Layer {
public:
    /// A colour layer of the visible size.
    static LayerColor* create(const Color4B& color);
    /// A colour layer of the given size.
    static LayerColor* create(const Color4B& color, float width, float height);
    /// A transparent black colour layer of the visible size.
    static LayerColor* create();
    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);
    const char* kindName() const override { return "LayerColor"; }
    void draw(const DrawContext& context) override;
};

}  // namespace engine
