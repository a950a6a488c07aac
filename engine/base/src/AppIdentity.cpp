#include "engine/base/AppIdentity.h"

#include <mutex>

namespace engine {
namespace {

struct Installed {
    std::mutex mutex;
    AppIdentity identity{"App", "app", "APP"};
};

// Never destroyed: stores closed while the process ends still name their scratch folders.
Installed& installed() {
    static auto* state = new Installed();
    return *state;
}

}  // namespace

void setAppIdentity(AppIdentity identity) {
    Installed& state = installed();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.identity = std::move(identity);
}

AppIdentity appIdentity() {
    Installed& state = installed();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.identity;
}

}  // namespace engine
