#pragma once

#include "engine/core/Node.h"

namespace engine {

/// The root of a node tree that the director runs; its content size is the window size.
class Scene : public Node {
public:
    /// A new, auto-released empty scene.
    static Scene* create();
    bool init() override;
    const char* kindName() const override { return "Scene"; }
};

}  // namespace engine
