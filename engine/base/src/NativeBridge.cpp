/*
 * Passes named messages between the game and a platform object. Outgoing ones go straight to the
 * platform, or nowhere when there is none. Incoming ones are matched by method name against the
 * registrations, and each match goes to the delivery hook or, without one, to the main-thread
 * queue.
 */
#include "engine/base/NativeBridge.h"

#include <algorithm>

#include "engine/base/MainThreadQueue.h"

namespace engine {

NativeBridge& NativeBridge::getInstance() {
    static NativeBridge bridge;
    return bridge;
}

void NativeBridge::send(const std::string& method, const Variant& params) {
    // Keep the platform alive through the call even if a reply replaces it.
    std::shared_ptr<NativePlatform> platform = platform_;
    if (platform) platform->onMessageFromGame(method, params);
}

// The registration holds a reference to the target, which keeps it alive at least until its group
// is removed.
void NativeBridge::registerHandler(const std::string& group, const std::string& method, Handler handler,
                                   Ref* target) {
    registrations_.push_back({group, method, std::move(handler), RefPtr<Ref>(target)});
}

void NativeBridge::removeGroup(const std::string& group) {
    // Releasing a target may run its destructor, which may touch the bridge: erase first.
    std::vector<Registration> removed;
    // The stable form keeps the remaining handlers in registration order, the order in which
    // deliver() hands them over.
    auto keep = std::stable_partition(registrations_.begin(), registrations_.end(),
                                      [&](const Registration& r) { return r.group != group; });
    std::move(keep, registrations_.end(), std::back_inserter(removed));
    registrations_.erase(keep, registrations_.end());
}

void NativeBridge::deliver(const std::string& method, const Variant& params) {
    // A handler may register or remove handlers; work on a snapshot of the matches.
    std::vector<Registration> matches;
    for (const Registration& registration : registrations_) {
        if (registration.method == method) matches.push_back(registration);
    }
    for (Registration& match : matches) {
        RefPtr<Ref> target = match.target;
        Handler handler = match.handler;
        // Captures copies, so a handler already posted still runs, with its target alive, even if
        // its group is removed before the drain.
        auto run = [target, handler, params]() { handler(target.get(), params); };
        if (delivery_) {
            delivery_(target.get(), std::move(run));
        } else {
            MainThreadQueue::getInstance().post(std::move(run));
        }
    }
}

// deliver() reads the registrations without a lock, so the call itself is posted. Without a
// delivery hook the handlers are then posted from inside that drain and run in the next one.
void NativeBridge::deliverFromAnyThread(const std::string& method, const Variant& params) {
    MainThreadQueue::getInstance().post([this, method, params]() { deliver(method, params); });
}

NativeBridge::Delivery NativeBridge::setDelivery(Delivery delivery) {
    Delivery previous = std::move(delivery_);
    delivery_ = std::move(delivery);
    return previous;
}

std::size_t NativeBridge::handlerCount(const std::string& method) const {
    return static_cast<std::size_t>(std::count_if(registrations_.begin(), registrations_.end(),
                                                  [&](const Registration& r) { return r.method == method; }));
}

}  // namespace engine
