#include "LobbyFixture.h"

#include "GameApplication.h"
#include "NativeBridge/NativeMessages.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/core/FileUtils.h"
#include "engine/core/SettingsStore.h"

namespace lobbytest {

ResourcesGuard::ResourcesGuard()
    : previousRoot_(engine::FileUtils::getInstance().getResourceRoot()),
      previousPaths_(engine::FileUtils::getInstance().getSearchPaths()) {
    engine::FileUtils::getInstance().setResourceRoot(VANTORELLE_RESOURCES_DIR);
    engine::FileUtils::getInstance().setSearchPaths(GameApplication::searchPathsFor(mediumResource));
}

ResourcesGuard::~ResourcesGuard() {
    engine::FileUtils::getInstance().setResourceRoot(previousRoot_);
    engine::FileUtils::getInstance().setSearchPaths(previousPaths_);
}

ScreensTest::ScreensTest() {
    GameApplication::setExitHandler([this](int status) { exitStatus_ = status; });
    // The rules singleton outlives each test; every test starts on the first machine.
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->setSpinPrefix("Delux");
    EXPECT_TRUE(rules->loadSlots("Delux").ok());
    previousSlotPrefix_ = UserData::getInstance()->getSlotPrefix();
    UserData::getInstance()->setSlotPrefix("DeluxSlots");
}

ScreensTest::~ScreensTest() {
    GameApplication::setExitHandler({});
    UserData::getInstance()->setSlotPrefix(previousSlotPrefix_);
}

void ScreensTest::setTotalSpins(double spins) {
    engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, spins);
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

std::vector<std::string> ScreensTest::toasts() {
    std::vector<std::string> texts;
    for (const auto& message : driver_.platform().messages()) {
        if (message.method == NativeMessages::ShowToast)
            texts.push_back(engine::valueForKey(message.params.asMap(), NativeParams::Message).asString());
    }
    return texts;
}

}  // namespace lobbytest
