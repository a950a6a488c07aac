/*
 * A node sized to the director's window when initialised; leaving_ is set before the base class
 * handles the exit transition and cleared before it handles entering.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/Director.h"

namespace engine {

Scene* Scene::create() {
    return createAutoreleased<Scene>();
}

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(Director::getInstance().getWinSize());
    return true;
}

void Scene::onEnter() {
    leaving_ = false;
    Node::onEnter();
}

void Scene::onExitTransitionDidStart() {
    leaving_ = true;
    Node::onExitTransitionDidStart();
}

}  // namespace engine
