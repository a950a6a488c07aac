#pragma once

namespace engine {

/// Makes the native bridge run each handler as an instant action on its target node: the handler
/// runs in the action step of a later frame, and only while the node is in the running scene. A
/// target that is not a node, or a node that is not running when the message arrives, drops the
/// message (logged). Call once the director is in use (the test driver does).
void installSceneBridgeDelivery();

}  // namespace engine
