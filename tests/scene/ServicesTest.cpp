/*
 * Checks that ScopedServices puts six engine-wide services in place for its lifetime and
 * afterwards gives back what it replaced. The tests take snapshots as plain pointers: seamsNow()
 * reads what the engine uses, seamsOf() what a set holds, so a match means the very same objects.
 * Scopes are nested, left empty, changed in part and ended out of order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/base/Clock.h"
#include "engine/base/NativeBridge.h"
#include "engine/base/Random.h"
#include "engine/scene/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/Services.h"
#include "engine/scene/WebView.h"
#include "engine/testing/RecordingAudio.h"
#include "engine/testing/RecordingPlatform.h"
#include "engine/testing/RecordingRenderer.h"
#include "engine/testing/RecordingWebViews.h"

namespace scenetest {
namespace {

using namespace engine;

/// A full set of distinct objects, none of them a default.
Services fullSet(int64_t seconds, uint64_t seed) {
    // All six members are filled on purpose: one left null would install a default instead of a
    // recording object.
    Services services;
    services.renderBackend = std::make_shared<engine::testing::RecordingRenderer>();
    services.audio = std::make_shared<engine::testing::RecordingAudio>();
    services.webViews = std::make_shared<engine::testing::RecordingWebViews>();
    services.platform = std::make_shared<engine::testing::RecordingPlatform>();
    services.clock = std::make_shared<ManualWallClock>(seconds);
    services.random = std::make_shared<SeededRandomSource>(seed);
    return services;
}

/// What the engine reaches through each seam right now.
struct Seams {
    RenderBackend* renderer;
    AudioEngine* audio;
    WebViewBackend* webViews;
    NativePlatform* platform;
    WallClock* clock;
    RandomSource* random;
    // Compares addresses, so two separate clocks showing the same time still count as different.
    bool operator==(const Seams&) const = default;
};

Seams seamsNow() {
    // The platform is read from the installed set, while the other five come from the accessors
    // the engine itself uses.
    return {Director::getInstance().getRenderBackend(), &engine::audio(), WebView::getBackend(),
            ScopedServices::installed().platform.get(), &wallClock(),     &randomSource()};
}

Seams seamsOf(const Services& services) {
    return {services.renderBackend.get(), services.audio.get(), services.webViews.get(),
            services.platform.get(),      services.clock.get(), services.random.get()};
}

TEST(ScopedServices, EverySeamServesTheSetAndGetsItsPreviousBack) {
    const Seams before = seamsNow();
    const Services outer = fullSet(1'500'000'000, 3);
    {
        ScopedServices installedOuter(outer);
        EXPECT_EQ(seamsNow(), seamsOf(outer));
        // What the engine's free functions and the bridge reach is the set's.
        EXPECT_EQ(wallClock().nowMicroseconds(), 1'500'000'000LL * 1'000'000);
        // Equal seeds give equal sequences, so a matching first number shows that the engine draws
        // from the set's source. Nothing may draw from that source before this point.
        SeededRandomSource reference(3);
        EXPECT_EQ(engine::arc4random(), reference.arc4random());
        NativeBridge::getInstance().send("showBannerAd");
        // The cast holds because fullSet() always puts a RecordingPlatform there.
        EXPECT_EQ(static_cast<engine::testing::RecordingPlatform&>(*outer.platform).count("showBannerAd"),
                  1u);

        const Services inner = fullSet(1'600'000'000, 4);
        {
            ScopedServices installedInner(inner);
            EXPECT_EQ(seamsNow(), seamsOf(inner));
        }
        EXPECT_EQ(seamsNow(), seamsOf(outer)) << "the inner set gave the outer one back";
    }
    EXPECT_EQ(seamsNow(), before);
}

TEST(ScopedServices, MissingMembersInstallTheDefaults) {
    const Services outer = fullSet(1'500'000'000, 3);
    // Installed first so that the empty set has something to replace: a null member must bring the
    // default, not leave the outer service in place.
    ScopedServices installedOuter(outer);
    {
        // The braces matter: with Services() this line would declare a function and install
        // nothing. Renderer, web views and platform have no default object and become null, while
        // audio, clock and random fall back to real ones.
        ScopedServices defaults(Services{});
        EXPECT_EQ(Director::getInstance().getRenderBackend(), nullptr);
        EXPECT_NE(dynamic_cast<SilentAudioEngine*>(&engine::audio()), nullptr);
        EXPECT_EQ(WebView::getBackend(), nullptr);
        EXPECT_EQ(ScopedServices::installed().platform, nullptr);
        EXPECT_NE(dynamic_cast<SystemWallClock*>(&wallClock()), nullptr);
        EXPECT_NE(dynamic_cast<SystemRandomSource*>(&randomSource()), nullptr);
        // Nothing reaches the outer platform while none is installed.
        NativeBridge::getInstance().send("showBannerAd");
    }
    EXPECT_EQ(seamsNow(), seamsOf(outer));
    // The message sent while no platform was installed is dropped, not kept for the platform that
    // returns.
    EXPECT_EQ(static_cast<engine::testing::RecordingPlatform&>(*outer.platform).count("showBannerAd"), 0u);
}

TEST(ScopedServices, ASetBuiltFromTheInstalledOneReplacesOnlyWhatItChanges) {
    const Services outer = fullSet(1'500'000'000, 3);
    ScopedServices installedOuter(outer);
    // A copy that shares the installed objects. Changing its clock leaves the installed set as it
    // is until the copy is installed itself.
    Services clockOnly = ScopedServices::installed();
    EXPECT_EQ(seamsOf(clockOnly), seamsOf(outer));
    auto clock = std::make_shared<ManualWallClock>(1'700'000'000);
    clockOnly.clock = clock;
    {
        ScopedServices installedClock(clockOnly);
        Seams expected = seamsOf(outer);
        expected.clock = clock.get();
        EXPECT_EQ(seamsNow(), expected);
    }
    EXPECT_EQ(seamsNow(), seamsOf(outer));
}

TEST(ScopedServices, ScopesEndingOutOfOrderRestoreTheSeamsEachReplaced) {
    const Seams before = seamsNow();
    // The first replaces all but the clock, the second only the clock.
    Services allButClock = fullSet(1'500'000'000, 3);
    // Passing on the clock already in place means that the first scope does not replace it.
    allButClock.clock = ScopedServices::installed().clock;
    // An optional can be emptied at any point, which lets the first scope end before the second;
    // plain locals would end in reverse order.
    std::optional<ScopedServices> first;
    first.emplace(allButClock);
    // Taken while the first scope is active, so this set also carries the first's five other
    // services. Since the second scope finds them already in place, they are not its to keep when
    // the first ends.
    Services clockOnly = ScopedServices::installed();
    auto clock = std::make_shared<ManualWallClock>(1'700'000'000);
    clockOnly.clock = clock;
    std::optional<ScopedServices> second;
    second.emplace(clockOnly);

    // The first ends while the second still holds the clock: the clock stays the second's.
    first.reset();
    Seams expected = before;
    expected.clock = clock.get();
    EXPECT_EQ(seamsNow(), expected);
    // The second returns the clock it found, which is the one from before both scopes.
    second.reset();
    EXPECT_EQ(seamsNow(), before);
}

}  // namespace
}  // namespace scenetest
