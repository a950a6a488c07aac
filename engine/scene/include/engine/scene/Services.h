#pragma once

// A program chooses its backends once, in main() (a test in its fixture): it fills one Services
// and keeps one ScopedServices alive while the engine runs. A new backend is a folder with its
// classes and one function that builds its Services.

#include <memory>

#include "engine/base/NativeBridge.h"

namespace engine {

class AudioEngine;
class RandomSource;
class RenderBackend;
class WallClock;
class WebViewBackend;

/// What the engine draws, sounds, shows pages and talks to the platform through, and where it
/// reads time and random draws. A null member stands for the engine's default.
struct Services {
    /// Measures and draws (null: nothing is drawn; pictures are sized from their headers).
    std::shared_ptr<RenderBackend> renderBackend;
    /// Plays music and effects (null: a silent engine).
    std::shared_ptr<AudioEngine> audio;
    /// Shows the pages of web views (null: addresses go nowhere).
    std::shared_ptr<WebViewBackend> webViews;
    /// The platform side of the native bridge (null: the game's messages are dropped).
    std::shared_ptr<NativePlatform> platform;
    /// Wall-clock time (null: the system clock).
    std::shared_ptr<WallClock> clock;
    /// Random draws (null: the C library's generators).
    std::shared_ptr<RandomSource> random;
};

/// Installs a whole set while alive, and makes the native bridge deliver handlers through the
/// scene graph. When destroyed, every seam that still holds what this set put in gets back what it
/// had before. Scopes nest (a test replaces one member of its driver's set); ending them in the
/// reverse order always restores, and in any order when they replace different members.
class ScopedServices {
public:
    /// Installs the set; its null members install the defaults.
    explicit ScopedServices(Services services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

    /// The set in use now, defaults included: start from it to replace some members only.
    static Services installed();

private:
    /// Puts the set in and hands back the one it replaced.
    static Services exchange(Services services);

    NativeBridge::Delivery previousDelivery_;
    Services previous_;
    Services installed_;
};

}  // namespace engine
