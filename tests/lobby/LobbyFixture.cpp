/*
 * Installs an exit handler that records the status for the fixture's lifetime, and finds the lobby
 * among the direct children of the driver's scene, so a shown lobby must sit directly under it.
 */
#include "LobbyFixture.h"

#include "GameApplication.h"

namespace lobbytest {

ScreensTest::ScreensTest() {
    GameApplication::setExitHandler([this](int status) { exitStatus_ = status; });
}

ScreensTest::~ScreensTest() {
    // The installed handler captures this, so it must go before the fixture does.
    GameApplication::setExitHandler({});
}

MainLobbyUI* ScreensTest::showLobby() {
    driver_.runScene(MainLobbyUI::createScene());
    driver_.step();
    return shownLobby();
}

MainLobbyUI* ScreensTest::shownLobby() const {
    engine::Scene* scene = driver_.scene();
    if (!scene) return nullptr;
    for (const auto& child : scene->getChildren()) {
        if (auto* lobby = dynamic_cast<MainLobbyUI*>(child.get())) return lobby;
    }
    return nullptr;
}

}  // namespace lobbytest
