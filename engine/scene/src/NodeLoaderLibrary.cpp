/*
 * Keeps one shared map from class name to loader; registering a name again replaces its loader, a
 * null loader is ignored, and looking up an unknown name gives null.
 */
#include "engine/scene/NodeLoaderLibrary.h"

namespace engine {

NodeLoaderLibrary& NodeLoaderLibrary::getInstance() {
    // Allocated once and not deleted, so it outlives static destruction.
    static NodeLoaderLibrary* library = new NodeLoaderLibrary();
    return *library;
}

void NodeLoaderLibrary::registerNodeLoader(const std::string& className, NodeLoader* loader) {
    if (loader) loaders_[className] = loader;
}

void NodeLoaderLibrary::unregisterNodeLoader(const std::string& className) {
    loaders_.erase(className);
}

NodeLoader* NodeLoaderLibrary::getNodeLoader(const std::string& className) const {
    auto it = loaders_.find(className);
    return it == loaders_.end() ? nullptr : it->second.get();
}

}  // namespace engine
