/*
 * Supplies the wall time in microseconds from one replaceable clock, held in a single shared slot
 * that starts out with the system's clock.
 */
#include "engine/base/Clock.h"

#include <sys/time.h>

namespace engine {
namespace {

std::shared_ptr<WallClock>& installedClock() {
    static std::shared_ptr<WallClock> clock = std::make_shared<SystemWallClock>();
    return clock;
}

}  // namespace

int64_t SystemWallClock::nowMicroseconds() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_usec;
}

std::shared_ptr<WallClock> WallClock::exchangeInstalled(std::shared_ptr<WallClock> clock) {
    std::shared_ptr<WallClock> previous = std::move(installedClock());
    // Null puts the system clock back, so the slot is filled again before wallClock() can
    // dereference it.
    installedClock() = clock ? std::move(clock) : std::make_shared<SystemWallClock>();
    return previous;
}

std::shared_ptr<WallClock> WallClock::installed() {
    return installedClock();
}

WallClock& wallClock() {
    return *installedClock();
}

}  // namespace engine
