// What the lobby does with platform-side messages that lack their value or carry the wrong kind.

#include "AdsManager.h"
#include "LobbyFixture.h"
#include "UserData.h"
#include "engine/core/Log.h"
#include "engine/core/NativeBridge.h"
#include "support/BadBridgeMessages.h"

namespace lobbytest {
namespace {

using LobbyBridgeInputTest = ScreensTest;

TEST_F(LobbyBridgeInputTest, BadBridgeMessagesChangeNothingAndLogOneLine) {
    ASSERT_NE(showLobby(), nullptr);
    driver_.step();
    engine::NativeBridge& bridge = engine::NativeBridge::getInstance();
    UserData::getInstance()->setMyDeviceUDID("device-1");

    for (const bool available : {false, true}) {
        AdsManager::sharedManager()->videoAdsAvailable = available;
        for (const testsupport::BadBridgeMessage& message : testsupport::badBridgeMessages()) {
            SCOPED_TRACE(message.what);
            engine::LogCapture log;
            bridge.deliver(message.method, message.params);
            driver_.step();
            EXPECT_EQ(AdsManager::sharedManager()->videoAdsAvailable, available);
            EXPECT_EQ(UserData::getInstance()->getMyDeviceUDID(), "device-1");
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find("MainLobbyUI::"), std::string::npos) << log.lines()[0];
        }
    }
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

}  // namespace
}  // namespace lobbytest
