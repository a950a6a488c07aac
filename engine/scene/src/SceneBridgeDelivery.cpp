#include "SceneBridgeDelivery.h"

#include "engine/base/Log.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

/// Drops the pending handlers of a node that leaves the scene: they hold the node, and a node
/// that never comes back would otherwise be kept alive by them.
class PendingHandlersOfLeavingNodes : public NodeObserver {
public:
    static void install() {
        // Never destroyed: nodes that die while the process ends still report to it.
        static PendingHandlersOfLeavingNodes* observer = [] {
            auto* made = new PendingHandlersOfLeavingNodes();
            Node::addObserver(made);
            return made;
        }();
        (void)observer;
    }
    void nodeExited(Node& node) override {
        if (node.getActionByTag(kBridgeDeliveryActionTag)) node.stopAllActionsByTag(kBridgeDeliveryActionTag);
    }
    void nodeDestroyed(Node&) override {}
};

}  // namespace

void installSceneBridgeDelivery() {
    PendingHandlersOfLeavingNodes::install();
    NativeBridge::getInstance().setDelivery([](Ref* target, std::function<void()> run) {
        auto* node = dynamic_cast<Node*>(target);
        if (!node || !node->isRunning()) {
            log("NativeBridge: a handler's target is not a node in the running scene; message dropped");
            return;
        }
        Action* action = CallFunc::create(std::move(run));
        action->setTag(kBridgeDeliveryActionTag);
        node->runAction(action);
    });
}

}  // namespace engine
