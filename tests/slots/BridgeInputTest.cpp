// What the slot screen does with platform-side messages that lack their value or carry the wrong kind.

#include "AdsManager.h"
#include "SlotsFixture.h"
#include "UserData.h"
#include "engine/base/NativeBridge.h"
#include "support/BadBridgeMessages.h"

using slotstest::SlotScreenTest;

namespace {

TEST_F(SlotScreenTest, BadBridgeMessagesChangeNothingAndLogOneLine) {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    ASSERT_NE(openFixture(machine), nullptr);
    driver_.step();
    testsupport::expectBadBridgeMessagesIgnored(driver_, "CustomSlotsUI");
    engine::NativeBridge& bridge = engine::NativeBridge::getInstance();

    // Good messages still get through, a number counting as a flag.
    struct Good {
        engine::Variant value;
        bool expected;
    };
    const Good goods[] = {
        {engine::Variant(true), true}, {engine::Variant(0), false}, {engine::Variant(1), true}};
    for (const Good& good : goods) {
        bridge.deliver(NativeMessages::VideoAdsStatusUpdate,
                       engine::Variant(engine::VariantMap{{NativeParams::AdsAvailable, good.value}}));
        driver_.step();
        EXPECT_EQ(AdsManager::sharedManager()->videoAdsAvailable, good.expected);
    }
    bridge.deliver(NativeMessages::SetDeviceUDID,
                   engine::Variant(engine::VariantMap{{NativeParams::Udid, "device-2"}}));
    driver_.step();
    EXPECT_EQ(UserData::getInstance()->getMyDeviceUDID(), "device-2");
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

}  // namespace
