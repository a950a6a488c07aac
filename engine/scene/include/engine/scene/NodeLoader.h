#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

/// Makes the root object of a layout's custom class; registered in a NodeLoaderLibrary under the
/// class name that layouts give for their root.
class NodeLoader : public Ref {
public:
    /// A new, auto-released object of the class, or null when it cannot be made.
    virtual Node* createNode() = 0;
    bool init() { return true; }
};

/// The loader of a class whose `create()` makes it. A screen's loader is typically
/// `class MyUIBuilderLoader : public engine::NodeLoaderFor<MyUI> { public: static MyUIBuilderLoader*
/// loader() { return engine::createAutoreleased<MyUIBuilderLoader>(); } };`.
template <typename T>
class NodeLoaderFor : public NodeLoader {
public:
    Node* createNode() override { return T::create(); }
};

}  // namespace engine
