#pragma once

// Platform-side messages a screen must refuse: the value missing, of the wrong kind, or the
// message not a dictionary at all. Shared by the screens that listen to the bridge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsManager.h"
#include "NativeBridge/NativeMessages.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/NativeBridge.h"
#include "engine/base/Variant.h"
#include "engine/testing/TestDriver.h"

namespace testsupport {

struct BadBridgeMessage {
    const char* what;
    const char* method;
    engine::Variant params;
};

inline std::vector<BadBridgeMessage> badBridgeMessages() {
    using engine::Variant;
    using engine::VariantList;
    using engine::VariantMap;
    const char* video = NativeMessages::VideoAdsStatusUpdate;
    const char* device = NativeMessages::SetDeviceUDID;
    return {
        {"video status without a value", video, Variant(VariantMap{})},
        {"video status with other keys only", video, Variant(VariantMap{{"udid", "x"}})},
        {"video status as text", video, Variant(VariantMap{{NativeParams::AdsAvailable, "true"}})},
        {"video status as a list", video,
         Variant(VariantMap{{NativeParams::AdsAvailable, Variant(VariantList{})}})},
        {"video status as a dictionary", video,
         Variant(VariantMap{{NativeParams::AdsAvailable, Variant(VariantMap{})}})},
        {"video status message empty", video, Variant()},
        {"video status message a list", video, Variant(VariantList{Variant(true)})},
        {"device without a value", device, Variant(VariantMap{})},
        {"device empty", device, Variant(VariantMap{{NativeParams::Udid, ""}})},
        {"device as a number", device, Variant(VariantMap{{NativeParams::Udid, 42}})},
        {"device as a bool", device, Variant(VariantMap{{NativeParams::Udid, true}})},
        {"device as a list", device, Variant(VariantMap{{NativeParams::Udid, Variant(VariantList{})}})},
        {"device message text", device, Variant("abc")},
        {"device message empty", device, Variant()},
    };
}

/// Delivers every bad message to the shown screen, from both video-availability states, and
/// expects each to change nothing and log one line naming a handler of `screen`.
inline void expectBadBridgeMessagesIgnored(engine::testing::TestDriver& driver, const std::string& screen) {
    engine::NativeBridge& bridge = engine::NativeBridge::getInstance();
    UserData::getInstance()->setMyDeviceUDID("device-1");
    for (const bool available : {false, true}) {
        AdsManager::sharedManager()->videoAdsAvailable = available;
        for (const BadBridgeMessage& message : badBridgeMessages()) {
            SCOPED_TRACE(message.what);
            engine::LogCapture log;
            bridge.deliver(message.method, message.params);
            driver.step();
            EXPECT_EQ(AdsManager::sharedManager()->videoAdsAvailable, available);
            EXPECT_EQ(UserData::getInstance()->getMyDeviceUDID(), "device-1");
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find(screen + "::"), std::string::npos) << log.lines()[0];
        }
    }
}

}  // namespace testsupport
