/*
 * Puts the screens under the popups in place, running one frame each so that lookups find a scene
 * already entered, and records a requested exit instead of letting it happen.
 */
#include "PopupsFixture.h"

#include "GameApplication.h"
#include "LobbyUI/MainLobbyUI.h"
#include "UI/CustomSlotsUI.h"
#include "support/CountingScreen.h"

namespace popupstest {

PopupsTest::PopupsTest() {
    GameApplication::setExitHandler([this](int status) { exitStatus_ = status; });
}

PopupsTest::~PopupsTest() {
    // The handler captures this, so it must be gone before the fixture is.
    GameApplication::setExitHandler({});
}

engine::Layer* PopupsTest::showPlainScreen() {
    engine::Layer* screen = testsupport::countingScreen(screenTouches_);
    driver_.runNode(screen);
    driver_.step();
    return screen;
}

engine::Node* PopupsTest::showSlotScreen() {
    engine::Node* slots = CustomSlotsUI::createSlotsUI();
    if (!slots) return nullptr;
    driver_.runNode(slots);
    driver_.step();
    return slots;
}

engine::Node* PopupsTest::showLobby() {
    driver_.runScene(MainLobbyUI::createScene());
    driver_.step();
    return shown<MainLobbyUI>();
}

}  // namespace popupstest
