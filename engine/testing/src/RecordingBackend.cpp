#include "engine/testing/RecordingBackend.h"

#include "engine/scene/Director.h"

namespace engine::testing {

RecordingBackend::RecordingBackend()
    : renderer_(std::make_shared<RecordingRenderer>()),
      audio_(std::make_shared<RecordingAudio>()),
      webViews_(std::make_shared<RecordingWebViews>()) {
    Director::getInstance().setRenderBackend(renderer_);
    previousAudio_ = setAudioEngine(audio_);
    previousWebViews_ = WebView::setBackend(webViews_);
}

RecordingBackend::~RecordingBackend() {
    if (Director::getInstance().getRenderBackend() == renderer_.get())
        Director::getInstance().setRenderBackend(nullptr);
    setAudioEngine(previousAudio_);
    WebView::setBackend(previousWebViews_);
}

}  // namespace engine::testing
