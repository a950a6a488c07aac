/*
 * Checks the seeded and system random sources, and the free functions that draw from whichever
 * source is installed. Sources built from one seed are stepped side by side, so a comparison holds
 * only while both make the same calls in the same order. Other tests draw in bulk to check ranges
 * and spread, and the last one nests scoped services to see the free functions follow the
 * installed source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/Random.h"
#include "engine/scene/Services.h"
#include "support/TestSupport.h"

namespace {

using engine::SeededRandomSource;

TEST(SeededRandom, SameSeedSameSequenceOnEveryMachine) {
    SeededRandomSource a(42);
    SeededRandomSource b(42);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(a.arc4random(), b.arc4random());
        ASSERT_EQ(a.lrand48(), b.lrand48());
        ASSERT_EQ(a.randomReal(0.0, 1.0), b.randomReal(0.0, 1.0));
    }
    // Pinned values: a change of generator would silently change every seeded game test.
    SeededRandomSource zero(0);
    EXPECT_EQ(zero.arc4random(), 0xE220A839u);
    EXPECT_EQ(zero.arc4random(), 0x6E789E6Au);
    SeededRandomSource other(43);
    SeededRandomSource again(42);
    EXPECT_NE(other.arc4random(), again.arc4random());
}

TEST(SeededRandom, DrawsStayInTheirRanges) {
    SeededRandomSource source(7);
    for (int i = 0; i < 100000; ++i) {
        long value = source.lrand48();
        ASSERT_GE(value, 0);
        // The bound needs a long wider than 32 bits, since 1L << 31 does not fit a 32-bit one.
        ASSERT_LT(value, 1L << 31);
        double real = source.randomReal(-3.0, 5.0);
        ASSERT_GE(real, -3.0);
        ASSERT_LT(real, 5.0);
    }
}

TEST(SeededRandom, RangeStaysHalfOpenWhereRoundingWouldReachTheTop) {
    // At this magnitude min + unit * 2 rounds to max for about half the draws.
    const double min = 1e16;
    // Doubles near 1e16 are 2 apart, so no value lies between min and max and each draw has to
    // come back as min.
    const double max = 1e16 + 2;
    SeededRandomSource seeded(1);
    engine::SystemRandomSource system;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_LT(seeded.randomReal(min, max), max);
        ASSERT_LT(system.randomReal(min, max), max);
    }
    EXPECT_EQ(seeded.randomReal(2.0, 2.0), 2.0);
}

TEST(SeededRandom, UniformWithinBinomialTolerance) {
    SeededRandomSource source(20240611);
    constexpr int kDraws = 200000;
    constexpr int kBuckets = 10;
    std::vector<int> realBuckets(kBuckets), arcBuckets(kBuckets), lrandBuckets(kBuckets);
    for (int i = 0; i < kDraws; ++i) {
        // A draw of 0.37 lands in bucket 3. A draw of exactly 1.0 would index bucket 10, past the
        // end, so this relies on the half-open range.
        ++realBuckets[static_cast<int>(source.randomReal(0.0, 1.0) * kBuckets)];
        ++arcBuckets[source.arc4random() % kBuckets];
        ++lrandBuckets[source.lrand48() % kBuckets];
    }
    const double p = 1.0 / kBuckets;
    // With 200000 draws and p = 0.1 this is sqrt(18000), about 134, so a bucket may stray about
    // 671 from 20000.
    const double sigma = std::sqrt(kDraws * p * (1 - p));
    for (int b = 0; b < kBuckets; ++b) {
        EXPECT_NEAR(realBuckets[b], kDraws * p, 5 * sigma) << "randomReal bucket " << b;
        EXPECT_NEAR(arcBuckets[b], kDraws * p, 5 * sigma) << "arc4random bucket " << b;
        EXPECT_NEAR(lrandBuckets[b], kDraws * p, 5 * sigma) << "lrand48 bucket " << b;
    }
    // The top bit of arc4random is set half the time.
    SeededRandomSource bits(99);
    int high = 0;
    for (int i = 0; i < kDraws; ++i) high += (bits.arc4random() >> 31) & 1;
    EXPECT_NEAR(high, kDraws / 2.0, 5 * std::sqrt(kDraws * 0.25));
}

TEST(RandomFacade, InstalledSourceServesTheFreeFunctionsUntilRestored) {
    engine::RandomSource* before = &engine::randomSource();
    {
        engine::ScopedServices seeded(testsupport::withRandom(std::make_shared<SeededRandomSource>(5)));
        SeededRandomSource reference(5);
        EXPECT_EQ(engine::arc4random(), reference.arc4random());
        EXPECT_EQ(engine::lrand48(), reference.lrand48());
        EXPECT_EQ(engine::randomReal(1.0, 2.0), reference.randomReal(1.0, 2.0));
        {
            // A null source makes the facade fall back to the system source; leaving this scope
            // brings the seeded one back.
            engine::ScopedServices unset(testsupport::withRandom(nullptr));
            EXPECT_NE(dynamic_cast<engine::SystemRandomSource*>(&engine::randomSource()), nullptr);
        }
        EXPECT_NE(dynamic_cast<SeededRandomSource*>(&engine::randomSource()), nullptr);
    }
    EXPECT_EQ(&engine::randomSource(), before);
}

}  // namespace
