#pragma once

#include <memory>

#include "engine/scene/Services.h"
#include "engine/testing/RecordingAudio.h"
#include "engine/testing/RecordingRenderer.h"
#include "engine/testing/RecordingWebViews.h"

namespace engine::testing {

/// Installs a recording renderer, audio engine and web-view backend while alive, over the rest of
/// a set (by default the one in use); when destroyed every seam gets back what it had before.
class RecordingBackend {
public:
    /// The recorders replace base's renderer, audio and web views; base's other members are kept.
    explicit RecordingBackend(Services base = ScopedServices::installed());
    ~RecordingBackend();
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    RecordingRenderer& renderer() { return *renderer_; }
    RecordingAudio& audio() { return *audio_; }
    RecordingWebViews& webViews() { return *webViews_; }

private:
    Services withRecorders(Services base) const;

    std::shared_ptr<RecordingRenderer> renderer_;
    std::shared_ptr<RecordingAudio> audio_;
    std::shared_ptr<RecordingWebViews> webViews_;
    ScopedServices installed_;
};

}  // namespace engine::testing
