#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/NativeBridge.h"

namespace engine::testing {

/// A platform side for tests: records every message the game sends and can answer them.
class RecordingPlatform : public NativePlatform {
public:
    struct Message {
        std::string method;
        Variant params;
    };
    /// Produces the answer to a message (method and params of the reply delivered back to the game).
    using Responder = std::function<void(const Variant& params)>;

    void onMessageFromGame(const std::string& method, const Variant& params) override;

    /// Every message sent so far, in order.
    const std::vector<Message>& messages() const { return messages_; }
    /// The methods sent so far, in order.
    std::vector<std::string> methods() const;
    /// How many messages of a method were sent.
    std::size_t count(const std::string& method) const;
    /// Runs the responder each time the game sends the method.
    void respondTo(const std::string& method, Responder responder);
    /// Forgets the recorded messages.
    void clear() { messages_.clear(); }

private:
    std::vector<Message> messages_;
    std::map<std::string, Responder> responders_;
};

}  // namespace engine::testing
