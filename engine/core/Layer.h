#pragma once

#include "engine/core/Node.h"

namespace engine {

/// A full-screen container for a screen's nodes; its content size is the window size.
class Layer : public Node {
public:
    /// A new, auto-released layer.
    static Layer* create();
    bool init() override;
    const char* kindName() const override { return "Layer"; }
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
