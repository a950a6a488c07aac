/*
 * Makes one recorder each for rendering, audio and web views and installs them over the given
 * services, whose other members pass through untouched.
 */
#include "engine/testing/RecordingBackend.h"

namespace engine::testing {

// withRecorders() reads the three recorders, so installed_ must stay declared after them: members
// are initialized in declaration order.
RecordingBackend::RecordingBackend(Services base)
    : renderer_(std::make_shared<RecordingRenderer>()),
      audio_(std::make_shared<RecordingAudio>()),
      webViews_(std::make_shared<RecordingWebViews>()),
      installed_(withRecorders(std::move(base))) {}

RecordingBackend::~RecordingBackend() = default;

Services RecordingBackend::withRecorders(Services base) const {
    base.renderBackend = renderer_;
    base.audio = audio_;
    base.webViews = webViews_;
    return base;
}

}  // namespace engine::testing
