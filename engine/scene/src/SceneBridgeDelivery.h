#pragma once

namespace engine {

/// Tag of the actions that carry bridge handlers.
inline constexpr int kBridgeDeliveryActionTag = 0x42524447;

/// Makes the native bridge run each handler as an instant action on its target node: the handler
/// runs in the action step of a later frame, and only while the node stays in the running scene.
/// A target that is not a node, or a node that is not running when the message arrives, drops the
/// message (logged); a node that leaves before its handler ran drops it too, even if it comes back.
/// The director installs it when first used, and every ScopedServices while it lives.
void installSceneBridgeDelivery();

}  // namespace engine
