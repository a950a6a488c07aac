// What the lobby does with platform-side messages that lack their value or carry the wrong kind.

#include "AdsManager.h"
#include "LobbyFixture.h"
#include "support/BadBridgeMessages.h"

namespace lobbytest {
namespace {

using LobbyBridgeInputTest = ScreensTest;

TEST_F(LobbyBridgeInputTest, BadBridgeMessagesChangeNothingAndLogOneLine) {
    ASSERT_NE(showLobby(), nullptr);
    driver_.step();
    testsupport::expectBadBridgeMessagesIgnored(driver_, "MainLobbyUI");
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

}  // namespace
}  // namespace lobbytest
