#pragma once

#include <optional>
#include <string>

#include "engine/base/Variant.h"

// Checked readers of what the platform side sends. A message that lacks its value or carries it
// as the wrong kind is refused with one log line naming the handler, so the caller changes nothing.
namespace BridgeParams {

/// The "ads_availables" flag of a video-status message: a bool, or a number read as non-zero.
std::optional<bool> readAdsAvailable(const engine::Variant& params, const char* handler);

/// The non-empty "udid" text of a device-identifier message.
std::optional<std::string> readUdid(const engine::Variant& params, const char* handler);

}  // namespace BridgeParams
