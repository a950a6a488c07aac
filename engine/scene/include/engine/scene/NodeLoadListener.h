#pragma once

#include "engine/scene/Node.h"
#include "engine/scene/NodeLoader.h"

namespace engine {

/// Implemented by a layout's root class that wants to hear when its whole tree has been read.
class NodeLoadListener {
public:
    virtual ~NodeLoadListener() = default;
    /// Every node of the layout is built, bound and added; `node` is the root.
    virtual void onNodeLoaded(Node* node, NodeLoader* loader) = 0;
};

}  // namespace engine
