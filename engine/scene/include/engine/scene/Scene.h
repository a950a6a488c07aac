#pragma once

#include "engine/scene/Node.h"

namespace engine {

/// The root of a node tree that the director runs; its content size is the window size.
class Scene : public Node {
public:
    /// A new, auto-released empty scene.
    static Scene* create();
    bool init() override;
    const char* kindName() const override { return "Scene"; }

    /// Whether the scene is on its way out: from the start of its exit (the transition that takes
    /// it out, or a replacement without one) on. Its nodes that go then return to nothing.
    bool isLeaving() const { return leaving_; }
    void onEnter() override;
    void onExitTransitionDidStart() override;

private:
    bool leaving_ = false;
};

}  // namespace engine
