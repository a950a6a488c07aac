#include "engine/base/Clock.h"

#include <sys/time.h>

namespace engine {
namespace {

std::unique_ptr<WallClock>& installedClock() {
    static std::unique_ptr<WallClock> clock = std::make_unique<SystemWallClock>();
    return clock;
}

}  // namespace

int64_t SystemWallClock::nowMicroseconds() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_usec;
}

std::unique_ptr<WallClock> setWallClock(std::unique_ptr<WallClock> clock) {
    std::unique_ptr<WallClock> previous = std::move(installedClock());
    installedClock() = clock ? std::move(clock) : std::make_unique<SystemWallClock>();
    return previous;
}

WallClock& wallClock() {
    return *installedClock();
}

}  // namespace engine
