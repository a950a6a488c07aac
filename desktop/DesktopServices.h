#pragma once

#include <memory>

#include "RunnerOptions.h"
#include "engine/scene/Services.h"

namespace engine {
class RenderBackend;
}

/// The desktop game's services: drawing through the renderer given (a window's or an offscreen
/// target's), SDL sound (silent when muted, for a screenshot, or without a sound device), pages in
/// panels that a game in a window also sends to the system browser, and the platform given.
/// Clock and random draws are the system's.
engine::Services desktopServices(const RunnerOptions& options,
                                 std::shared_ptr<engine::RenderBackend> renderer,
                                 std::shared_ptr<engine::NativePlatform> platform);
