/*
 * Fills the engine's service table for one run, moving in the renderer and platform it is given
 * and choosing sound and web views from the options.
 */
#include "DesktopServices.h"

#include "DesktopWebView.h"
#include "engine/base/Log.h"
#include "engine/scene/Audio.h"
#include "engine/scene/RenderBackend.h"
#include "engine/sdl/SdlAudio.h"

engine::Services desktopServices(const RunnerOptions& options,
                                 std::shared_ptr<engine::RenderBackend> renderer,
                                 std::shared_ptr<engine::NativePlatform> platform) {
    engine::Services services;
    services.renderBackend = std::move(renderer);
    // When this is skipped or the device does not open, audio keeps its default, so a machine
    // without sound costs a log line and not the run.
    if (!options.mute && options.screenshot.empty()) {
        if (auto audio = engine::sdl::SdlAudio::open()) {
            services.audio = audio.value();
        } else {
            engine::log("%s; playing without sound", audio.error().c_str());
        }
    }
    services.webViews = std::make_shared<DesktopWebView>(DesktopWebView::modeFor(options));
    services.platform = std::move(platform);
    return services;
}
