#pragma once

#include <memory>

#include "engine/testing/RecordingAudio.h"
#include "engine/testing/RecordingRenderer.h"
#include "engine/testing/RecordingWebViews.h"

namespace engine::testing {

/// Installs a recording renderer, audio engine and web-view backend while alive; when destroyed
/// the previous audio engine and web-view backend come back and the director has no renderer.
class RecordingBackend {
public:
    RecordingBackend();
    ~RecordingBackend();
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    RecordingRenderer& renderer() { return *renderer_; }
    RecordingAudio& audio() { return *audio_; }
    RecordingWebViews& webViews() { return *webViews_; }

private:
    std::shared_ptr<RecordingRenderer> renderer_;
    std::shared_ptr<RecordingAudio> audio_;
    std::shared_ptr<RecordingWebViews> webViews_;
    std::shared_ptr<AudioEngine> previousAudio_;
    std::shared_ptr<WebViewBackend> previousWebViews_;
};

}  // namespace engine::testing
