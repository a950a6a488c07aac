#include "PopupsFixture.h"

#include "GameApplication.h"
#include "LobbyUI/MainLobbyUI.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerTouchOneByOne.h"
#include "engine/core/FileUtils.h"

namespace popupstest {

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

PopupsTest::PopupsTest() {
    GameApplication::setExitHandler([this](int status) { exitStatus_ = status; });
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->setSpinPrefix("Delux");
    EXPECT_TRUE(rules->loadSlots("Delux").ok());
    previousSlotPrefix_ = UserData::getInstance()->getSlotPrefix();
    UserData::getInstance()->setSlotPrefix("DeluxSlots");
}

PopupsTest::~PopupsTest() {
    GameApplication::setExitHandler({});
    UserData::getInstance()->setSlotPrefix(previousSlotPrefix_);
}

engine::Layer* PopupsTest::showPlainScreen() {
    engine::Layer* screen = engine::Layer::create();
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](engine::Touch*, engine::Event*) {
        ++screenTouches_;
        return true;
    };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(listener, screen);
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
