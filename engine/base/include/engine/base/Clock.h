#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class ScopedServices;

/// Source of wall-clock time, replaceable so tests can move time.
class WallClock {
public:
    virtual ~WallClock() = default;
    /// Microseconds since 1970-01-01 UTC.
    virtual int64_t nowMicroseconds() = 0;

private:
    friend class ScopedServices;
    /// Installs a clock (null: the system clock); returns the previous one.
    static std::shared_ptr<WallClock> exchangeInstalled(std::shared_ptr<WallClock> clock);
    static std::shared_ptr<WallClock> installed();
};

/// The system's real-time clock.
class SystemWallClock : public WallClock {
public:
    int64_t nowMicroseconds() override;
};

/// A clock that only moves when told to.
class ManualWallClock : public WallClock {
public:
    explicit ManualWallClock(int64_t seconds = 1'400'000'000) : micros_(seconds * 1'000'000) {}
    int64_t nowMicroseconds() override { return micros_; }
    /// Sets the time in whole seconds.
    void setSeconds(int64_t seconds) { micros_ = seconds * 1'000'000; }
    /// Sets the time in microseconds.
    void setMicroseconds(int64_t micros) { micros_ = micros; }
    /// Moves the time by whole seconds (negative moves it back).
    void advanceSeconds(int64_t seconds) { micros_ += seconds * 1'000'000; }

private:
    int64_t micros_;
};

/// The clock installed by the services in use (the system clock by default).
WallClock& wallClock();

}  // namespace engine
