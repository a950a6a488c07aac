/*
 * Logs the messages the game sends and, where a test has registered a responder for that method,
 * answers on the spot.
 */
#include "engine/testing/RecordingPlatform.h"

namespace engine::testing {

// The message is logged before the responder runs, so a responder that reads the log already finds
// it there.
void RecordingPlatform::onMessageFromGame(const std::string& method, const Variant& params) {
    messages_.push_back({method, params});
    auto responder = responders_.find(method);
    if (responder != responders_.end()) responder->second(params);
}

std::vector<std::string> RecordingPlatform::methods() const {
    std::vector<std::string> result;
    for (const Message& message : messages_) result.push_back(message.method);
    return result;
}

std::size_t RecordingPlatform::count(const std::string& method) const {
    std::size_t result = 0;
    for (const Message& message : messages_) result += message.method == method ? 1 : 0;
    return result;
}

// A second responder for the same method replaces the first.
void RecordingPlatform::respondTo(const std::string& method, Responder responder) {
    responders_[method] = std::move(responder);
}

}  // namespace engine::testing
