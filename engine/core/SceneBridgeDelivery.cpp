#include "engine/core/SceneBridgeDelivery.h"

#include "engine/core/ActionInstant.h"
#include "engine/core/Log.h"
#include "engine/core/NativeBridge.h"
#include "engine/core/Node.h"

namespace engine {

void installSceneBridgeDelivery() {
    NativeBridge::getInstance().setDelivery([](Ref* target, std::function<void()> run) {
        auto* node = dynamic_cast<Node*>(target);
        if (!node || !node->isRunning()) {
            log("NativeBridge: a handler's target is not a node in the running scene; message dropped");
            return;
        }
        // Actions of a node that leaves the scene pause with it and stop at its clean-up, so the
        // handler never runs while the node is away.
        node->runAction(CallFunc::create(std::move(run)));
    });
}

}  // namespace engine
