#pragma once

#include <map>
#include <string>

#include "engine/scene/NodeLoader.h"

namespace engine {

/// Loaders by custom class name.
class NodeLoaderLibrary {
public:
    /// The process-wide library that screens register their loaders in.
    static NodeLoaderLibrary& getInstance();
    NodeLoaderLibrary() = default;

    /// Registers (or replaces) the loader of a class; the library retains it. Null is ignored.
    void registerNodeLoader(const std::string& className, NodeLoader* loader);
    void unregisterNodeLoader(const std::string& className);
    /// The loader of a class, or null.
    NodeLoader* getNodeLoader(const std::string& className) const;

private:
    std::map<std::string, RefPtr<NodeLoader>> loaders_;
};

}  // namespace engine
