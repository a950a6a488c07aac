/*
 * Swaps a set of engine services in for the lifetime of a ScopedServices object and puts the
 * earlier ones back when it ends. The constructor keeps both what it replaced and what it
 * installed. The destructor compares the latter with what is in place now, service by service, so
 * scopes that end out of order do not undo each other's services.
 */
#include "engine/scene/Services.h"

#include <utility>

#include "SceneBridgeDelivery.h"
#include "engine/base/Clock.h"
#include "engine/base/Random.h"
#include "engine/scene/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/RenderBackend.h"
#include "engine/scene/WebView.h"

namespace engine {

namespace {

// A seam that still holds what the scope put in gets back what it had; one that another scope has
// replaced since keeps that one.
template <typename T>
void giveBack(std::shared_ptr<T>& now, const std::shared_ptr<T>& put, const std::shared_ptr<T>& before) {
    // Compares pointer identity, not content. If scope B replaced the clock of scope A and A ends
    // first, now differs from put and B's clock stays.
    if (now == put) now = before;
}

}  // namespace

ScopedServices::ScopedServices(Services services)
    : previousDelivery_(NativeBridge::getInstance().setDelivery({})) {
    previous_ = exchange(std::move(services));
    // Read back from the seams, because the pointers in the argument have been moved away.
    installed_ = installed();
    installSceneBridgeDelivery();
}

ScopedServices::~ScopedServices() {
    NativeBridge::getInstance().setDelivery(std::move(previousDelivery_));
    Services now = installed();
    giveBack(now.renderBackend, installed_.renderBackend, previous_.renderBackend);
    giveBack(now.audio, installed_.audio, previous_.audio);
    giveBack(now.webViews, installed_.webViews, previous_.webViews);
    giveBack(now.platform, installed_.platform, previous_.platform);
    giveBack(now.clock, installed_.clock, previous_.clock);
    giveBack(now.random, installed_.random, previous_.random);
    // Writes all the seams, including those whose value did not change. The returned set is
    // discarded, which releases this scope's hold on the services it took out.
    exchange(std::move(now));
}

Services ScopedServices::installed() {
    Services now;
    now.renderBackend = Director::getInstance().renderBackend_;
    now.audio = AudioEngine::installed();
    now.webViews = WebView::installed();
    now.platform = NativeBridge::getInstance().platform_;
    now.clock = WallClock::installed();
    now.random = RandomSource::installed();
    return now;
}

Services ScopedServices::exchange(Services services) {
    Services replaced;
    // The platform first: nothing said while the rest changes reaches the one going.
    NativeBridge& bridge = NativeBridge::getInstance();
    replaced.platform = std::exchange(bridge.platform_, std::move(services.platform));
    Director& director = Director::getInstance();
    replaced.renderBackend = std::exchange(director.renderBackend_, std::move(services.renderBackend));
    replaced.webViews = WebView::exchangeInstalled(std::move(services.webViews));
    replaced.audio = AudioEngine::exchangeInstalled(std::move(services.audio));
    replaced.clock = WallClock::exchangeInstalled(std::move(services.clock));
    replaced.random = RandomSource::exchangeInstalled(std::move(services.random));
    return replaced;
}

}  // namespace engine
