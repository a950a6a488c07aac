#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class ScopedServices;

/// The game's three random sources behind one replaceable object.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    /// Uniform unsigned 32-bit number.
    virtual uint32_t arc4random() = 0;
    /// Uniform non-negative number below 2^31.
    virtual long lrand48() = 0;
    /// Uniform real number in [min, max).
    virtual double randomReal(double min, double max) = 0;

private:
    friend class ScopedServices;
    /// Installs a source (null: the system one); returns the previous one.
    static std::shared_ptr<RandomSource> exchangeInstalled(std::shared_ptr<RandomSource> source);
    static std::shared_ptr<RandomSource> installed();
};

/// Draws from the C library's own generators.
class SystemRandomSource : public RandomSource {
public:
    uint32_t arc4random() override;
    long lrand48() override;
    double randomReal(double min, double max) override;
};

/// Reproducible source: the same seed gives the same sequence on every machine.
class SeededRandomSource : public RandomSource {
public:
    explicit SeededRandomSource(uint64_t seed);
    uint32_t arc4random() override;
    long lrand48() override;
    double randomReal(double min, double max) override;

private:
    uint64_t next();
    uint64_t state_;
};

/// The source installed by the services in use (the system one by default).
RandomSource& randomSource();

/// Uniform unsigned 32-bit number from the current source.
inline uint32_t arc4random() {
    return randomSource().arc4random();
}
/// Uniform number in [0, 2^31) from the current source.
inline long lrand48() {
    return randomSource().lrand48();
}
/// Uniform real number in [min, max) from the current source.
inline double randomReal(double min, double max) {
    return randomSource().randomReal(min, max);
}

}  // namespace engine
