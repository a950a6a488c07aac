#include "engine/base/Random.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

std::shared_ptr<RandomSource>& installedSource() {
    static std::shared_ptr<RandomSource> source = std::make_shared<SystemRandomSource>();
    return source;
}

}  // namespace

// The system's entropy in blocks, so a draw is rarely a call into the system; getentropy is in
// every C library the game builds with, arc4random is not. Each thread has its own block.
uint32_t SystemRandomSource::arc4random() {
    thread_local unsigned char block[256];
    thread_local std::size_t used = sizeof(block);
    if (used + sizeof(uint32_t) > sizeof(block)) {
        if (::getentropy(block, sizeof(block)) != 0) std::abort();  // no source of chance at all
        used = 0;
    }
    uint32_t value;
    std::memcpy(&value, block + used, sizeof(value));
    used += sizeof(value);
    return value;
}

long SystemRandomSource::lrand48() {
    return ::lrand48();
}

namespace {

// min + unit * (max - min) can round up to max itself; keep the range half-open.
double belowMax(double value, double min, double max) {
    return max > min && value >= max ? std::nextafter(max, min) : value;
}

}  // namespace

double SystemRandomSource::randomReal(double min, double max) {
    return belowMax(min + ::drand48() * (max - min), min, max);
}

SeededRandomSource::SeededRandomSource(uint64_t seed) : state_(seed) {}

// splitmix64: tiny, fast and statistically sound for game draws.
uint64_t SeededRandomSource::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t SeededRandomSource::arc4random() {
    return static_cast<uint32_t>(next() >> 32);
}

long SeededRandomSource::lrand48() {
    return static_cast<long>(next() >> 33);
}

double SeededRandomSource::randomReal(double min, double max) {
    double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
    return belowMax(min + unit * (max - min), min, max);
}

std::shared_ptr<RandomSource> RandomSource::exchangeInstalled(std::shared_ptr<RandomSource> source) {
    std::shared_ptr<RandomSource> previous = std::move(installedSource());
    installedSource() = source ? std::move(source) : std::make_shared<SystemRandomSource>();
    return previous;
}

std::shared_ptr<RandomSource> RandomSource::installed() {
    return installedSource();
}

RandomSource& randomSource() {
    return *installedSource();
}

}  // namespace engine
