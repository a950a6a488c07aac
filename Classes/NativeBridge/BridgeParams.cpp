/*
 * Turns loosely typed platform messages into values the game can use. Both readers fetch their
 * value through one shared lookup, which refuses a message that is no dictionary or lacks the key,
 * and then check the kind themselves. An empty optional means "refused, already logged", so
 * callers need no log line of their own.
 */
#include "NativeBridge/BridgeParams.h"

#include "NativeBridge/NativeMessages.h"
#include "engine/base/Log.h"

using engine::Variant;

namespace BridgeParams {

namespace {

// The value under key, or null with the refusal logged when the message is not a dictionary.
const Variant* findValue(const Variant& params, const char* key, const char* handler) {
    if (params.getType() != Variant::Type::Map) {
        engine::log("%s: message is a %s, not a dictionary; ignored", handler,
                    Variant::typeName(params.getType()));
        return nullptr;
    }
    const Variant& value = engine::valueForKey(params.asMap(), key);
    // A key that is present but holds null is treated like a missing one.
    if (value.isNull()) {
        engine::log("%s: message without \"%s\" ignored", handler, key);
        return nullptr;
    }
    return &value;
}

}  // namespace

std::optional<bool> readAdsAvailable(const Variant& params, const char* handler) {
    const Variant* value = findValue(params, NativeParams::AdsAvailable, handler);
    if (!value) return std::nullopt;
    // Text such as "true" is refused, not converted. A refusal stays distinct from false, which is
    // a genuine status.
    if (value->getType() == Variant::Type::Bool || value->isNumber()) return value->asBool();
    engine::log("%s: \"%s\" is a %s, not a bool; ignored", handler, NativeParams::AdsAvailable,
                Variant::typeName(value->getType()));
    return std::nullopt;
}

std::optional<std::string> readUdid(const Variant& params, const char* handler) {
    const Variant* value = findValue(params, NativeParams::Udid, handler);
    if (!value) return std::nullopt;
    if (value->getType() != Variant::Type::String) {
        engine::log("%s: \"%s\" is a %s, not text; ignored", handler, NativeParams::Udid,
                    Variant::typeName(value->getType()));
        return std::nullopt;
    }
    // An empty identifier is refused too, so a returned value can be used without a further length
    // check.
    if (value->asString().empty()) {
        engine::log("%s: \"%s\" is empty; ignored", handler, NativeParams::Udid);
        return std::nullopt;
    }
    return value->asString();
}

}  // namespace BridgeParams
