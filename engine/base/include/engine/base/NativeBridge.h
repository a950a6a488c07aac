#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Variant.h"

namespace engine {

class ScopedServices;

/// The platform side of the bridge: receives the game's messages (the desktop stand-in or a test double).
class NativePlatform {
public:
    virtual ~NativePlatform() = default;
    /// One message from the game; params is a map or null.
    virtual void onMessageFromGame(const std::string& method, const Variant& params) = 0;
};

/// Named messages between the game and the platform side.
class NativeBridge {
public:
    /// Runs a handler for its target; the target is retained until the handler has run.
    using Handler = std::function<void(Ref* target, const Variant& params)>;
    /// Decides when and whether a handler runs for its target. The scene graph installs one
    /// that runs it as an instant action on the target node (so only while it is in the running
    /// scene); the default runs it at the next drain of the main-thread queue.
    using Delivery = std::function<void(Ref* target, std::function<void()> run)>;

    /// The process-wide bridge.
    static NativeBridge& getInstance();

    /// Sends a message to the platform side; fire-and-forget.
    void send(const std::string& method, const Variant& params = Variant());
    /// Appends a handler for a method in a group; several may share a method.
    void registerHandler(const std::string& group, const std::string& method, Handler handler, Ref* target);
    /// Removes every handler of a group.
    void removeGroup(const std::string& group);
    /// An incoming message, on the main thread: every handler of the method is delivered.
    void deliver(const std::string& method, const Variant& params = Variant());
    /// An incoming message from any thread: delivered on the main thread at the next queue drain.
    void deliverFromAnyThread(const std::string& method, const Variant& params = Variant());
    /// Replaces how handlers are delivered (empty restores the default); returns the previous way.
    Delivery setDelivery(Delivery delivery);
    /// Number of handlers registered for a method.
    std::size_t handlerCount(const std::string& method) const;

private:
    // The platform side is one of the services; a ScopedServices installs it.
    friend class ScopedServices;
    NativeBridge() = default;
    struct Registration {
        std::string group;
        std::string method;
        Handler handler;
        RefPtr<Ref> target;
    };
    std::vector<Registration> registrations_;
    std::shared_ptr<NativePlatform> platform_;
    Delivery delivery_;
};

}  // namespace engine
