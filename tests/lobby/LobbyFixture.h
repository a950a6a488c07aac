#pragma once

// Screens of the start-up and the lobby, driven headless from the built resources: a fresh
// settings store per test, the medium bucket's search paths over the build's resource folder,
// a recorded exit instead of the process ending, and helpers to set the player's progress.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LobbyUI/MainLobbyUI.h"
#include "engine/base/Log.h"
#include "engine/testing/TestDriver.h"
#include "support/GameFixtures.h"
#include "support/TestSupport.h"

namespace lobbytest {

class ScreensTest : public ::testing::Test {
protected:
    ScreensTest();
    ~ScreensTest() override;

    /// Spins counted so far (100 points each), which set the player's level.
    static void setTotalSpins(double spins) { testsupport::setTotalSpins(spins); }
    /// Runs a new lobby scene and hands back the lobby in it.
    MainLobbyUI* showLobby();
    /// The lobby of the shown scene, or null.
    MainLobbyUI* shownLobby() const;
    /// The texts of the "showToast" messages sent so far.
    std::vector<std::string> toasts() { return testsupport::toasts(driver_); }
    /// Methods sent to the platform side so far, in order.
    std::vector<std::string> sent() { return driver_.platform().methods(); }

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    engine::testing::TestDriver driver_;
    testsupport::FirstMachineGuard machine_;
    /// Status passed to the process exit, if the game asked for one.
    std::optional<int> exitStatus_;
};

}  // namespace lobbytest
