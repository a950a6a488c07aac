/*
 * Shows the lobby with the player's credits, points and level, and turns its buttons into a
 * machine start, the leaderboard or the options. createMainLobbyUI reads the layout, which binds
 * the nodes through onAssignMember, and then calls fillLobby, which works on those nodes. While
 * the lobby is on stage, onEnter's handlers receive native messages; onExit removes them. Starting
 * a machine changes state shared through UserData and SlotsDataManager before the new screen
 * exists, so openMachine has to put it back when a step fails.
 */
#include "LobbyUI/MainLobbyUI.h"

#include <cstring>

#include "AdsManager.h"
#include "GameApplication.h"
#include "GameUtils.h"
#include "NativeBridge/BridgeParams.h"
#include "NativeBridge/NativeMessages.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UI/PopupUI.h"
#include "UI/PopupZOrder.h"
#include "UI/StoreNotice.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/NativeBridge.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TransitionFade.h"

using namespace engine;

namespace {

constexpr float kSceneFade = 1.0f;

/// What a machine button opens.
struct MachineEntry {
    int tag;
    // Goes to UserData, while machinePrefix selects the tables SlotsDataManager loads. The two can
    // differ, as "FlerySpin" and "Flery" do.
    const char* slotPrefix;
    const char* machinePrefix;
    bool lockable;
    // Read only when lockable is true. The Delux row names SlotGameSuperSpin too, but is not bound
    // by that machine's lock.
    SlotGame game;
};

constexpr MachineEntry kMachines[] = {
    {MainLobbyUI::kTagDelux, "DeluxSlots", "Delux", false, SlotGameSuperSpin},
    {MainLobbyUI::kTagSuperSpin, "SuperSpin", "SuperSpin", true, SlotGameSuperSpin},
    {MainLobbyUI::kTagFlerySpin, "FlerySpin", "Flery", true, SlotGameFlerySpin},
    {MainLobbyUI::kTagTenGrand, "TenGrand", "TenGrand", true, SlotGameTenGrand},
    {MainLobbyUI::kTagTripleHundred, "TripleHundred", "TripleHundred", true, SlotGameTripleHundred},
};

// Null means that the tag is no machine's; mainLobbyButtonselector uses this to tell machine
// buttons from the others.
const MachineEntry* machineForTag(int tag) {
    for (const MachineEntry& entry : kMachines) {
        if (entry.tag == tag) return &entry;
    }
    return nullptr;
}

bool isUnlocked(SlotGame game) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    switch (game) {
        case SlotGameSuperSpin:
            return rules->isSuperSpinUnlocked();
        case SlotGameFlerySpin:
            return rules->isFlerySpinUnlocked();
        case SlotGameTenGrand:
            return rules->isTenGrandUnlocked();
        case SlotGameTripleHundred:
            return rules->isTripleHundredUnlocked();
    }
    // Reached only by a value without a case, which then counts as locked.
    return false;
}

void showToast(const std::string& message) {
    VariantMap params;
    params[NativeParams::Message] = message;
    NativeBridge::getInstance().send(NativeMessages::ShowToast, Variant(std::move(params)));
}

void logMemberKind() {
    log("%s function:%s line:%d", __FILE__, "onAssignMember", __LINE__);
}

}  // namespace

Scene* MainLobbyUI::createScene() {
    Scene* scene = Scene::create();
    // If the layout gives no node, the caller still gets a scene to switch to, only without a
    // lobby in it.
    if (Node* lobby = createMainLobbyUI()) scene->addChild(lobby);
    return scene;
}

Node* MainLobbyUI::createMainLobbyUI() {
    Node* node = GameUtils::createLayoutNode("MainLobbyUI", "LobbyUI", MainLobbyUIBuilderLoader::loader());
    // Must follow the layout read, because fillLobby skips members that are still null. A root of
    // another class is returned unfilled.
    if (auto* lobby = dynamic_cast<MainLobbyUI*>(node)) lobby->fillLobby();
    return node;
}

bool MainLobbyUI::init() {
    if (!Layer::init()) return false;
    m_colorNode = nullptr;
    setKeyboardEnabled(true);
    return true;
}

// Takes a snapshot of the player and the locks at build time; no other method here writes these
// labels again, so changed values show when a new lobby is built.
void MainLobbyUI::fillLobby() {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const std::pair<SlotGame, Sprite*> locks[] = {
        {SlotGameSuperSpin, m_super_lock.get()},
        {SlotGameFlerySpin, m_flery_lock.get()},
        {SlotGameTenGrand, m_tenGrand_lock.get()},
        {SlotGameTripleHundred, m_triplehundred_lock.get()},
    };
    for (const auto& [game, lock] : locks) {
        if (!lock) continue;
        if (isUnlocked(game)) {
            lock->setVisible(false);
            continue;
        }
        addUnlockLevelLabel(game, lock, rules->levelReuireToUnlockSlot(game));
    }
    // Stays hidden until the leaderboard, which is given this node, is opened.
    if (m_colorNode) m_colorNode->setVisible(false);

    UserData* player = UserData::getInstance();
    if (m_coinsLabel) m_coinsLabel->setString(GameUtils::getFormattedStringFromNumber(player->getMyCredit()));
    if (m_pointsLabel)
        m_pointsLabel->setString(GameUtils::getFormattedStringFromNumber(player->getCurrentPoints()));
    if (m_levelLabel)
        m_levelLabel->setString("LVL " + GameUtils::getFormattedStringFromNumber(player->getCurrentLevel()));
}

// Expects a lock that is not null. The pill becomes a sibling of the lock, so both positions are
// in the card's coordinates.
void MainLobbyUI::addUnlockLevelLabel(SlotGame game, Sprite* lock, int level) {
    Node* card = lock->getParent();
    if (!card || level <= 0) return;
    // Under the small padlock and over the machine's names, which stay readable.
    Label* label =
        Label::createWithTTF(GameUtils::getStdStringWithFormat("LEVEL %d", level), "AgencyFB-Bold.ttf", 18,
                             Size::ZERO, TextHAlignment::CENTER, TextVAlignment::CENTER);
    if (!label) return;
    label->setColor(Color3B(255, 214, 80));
    // A dark pill keeps it readable over the bright parts of the card pictures.
    const Size text = label->getContentSize();
    LayerColor* pill = LayerColor::create(Color4B(20, 6, 30, 190), text.width + 16, text.height + 4);
    // Half the pill's size is taken off to centre it on a point below the lock. Text 50 by 20
    // gives a pill of 66 by 24; with the lock at x 100 it starts at x 67, and the label sits at
    // 33, 12, the pill's middle.
    pill->setPosition(lock->getPositionX() - (text.width + 16) / 2,
                      lock->getPositionY() - kUnlockLevelBelowLock - (text.height + 4) / 2);
    label->setPosition((text.width + 16) / 2, (text.height + 4) / 2);
    pill->addChild(label);
    // One step above the lock, so that the lock does not cover the pill.
    card->addChild(pill, lock->getLocalZOrder() + 1);
    m_unlockLevelLabels.emplace_back(game, label);
}

// Null for a machine that was already unlocked when the lobby was filled, since only locked ones
// get a label.
Label* MainLobbyUI::getUnlockLevelLabel(SlotGame game) const {
    for (const auto& [locked, label] : m_unlockLevelLabels) {
        if (locked == game) return label.get();
    }
    return nullptr;
}

void MainLobbyUI::onEnter() {
    Layer::onEnter();
    // The leaderboard's close button comes from this sheet.
    if (Status added = SpriteFrameCache::getInstance().addSpriteFramesWithFile("Popup.plist"); !added)
        log("MainLobbyUI: %s", added.error().c_str());

    NativeBridge& bridge = NativeBridge::getInstance();
    // These handlers use this lobby through a plain pointer, so each must be registered under
    // NativeGroups::MainLobby, the one group onExit removes. A handler put in another group could
    // be called after the lobby is gone.
    bridge.registerHandler(
        NativeGroups::MainLobby, NativeMessages::VideoAdsStatusUpdate,
        [this](Ref* target, const Variant& params) {
            videoAdsStatusUpdate(dynamic_cast<Node*>(target), params);
        },
        this);
    bridge.registerHandler(
        NativeGroups::MainLobby, NativeMessages::InterstitialClosed,
        [](Ref*, const Variant&) { AdsManager::sharedManager()->interstitialClosed(); }, this);
    bridge.registerHandler(
        NativeGroups::MainLobby, NativeMessages::GiveRewardForVideoAds,
        [this](Ref* target, const Variant& params) {
            giveRewardForVideoAds(dynamic_cast<Node*>(target), params);
        },
        this);
    bridge.registerHandler(
        NativeGroups::MainLobby, NativeMessages::SetDeviceUDID,
        [this](Ref* target, const Variant& params) { setDeviceUDID(dynamic_cast<Node*>(target), params); },
        this);
    // Asked only after the SetDeviceUDID handler is in place, because the answer comes back as
    // that message.
    if (!UserData::getInstance()->haveDeviceUDID()) bridge.send(NativeMessages::GetDeviceUDID);

    leaderboard_.reset();
    AdsManager::sharedManager()->hideAdmobBanner();

    m_touchListener = EventListenerTouchOneByOne::create();
    m_touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    m_touchListener->onTouchMoved = [](Touch*, Event*) {};
    m_touchListener->onTouchEnded = [](Touch*, Event*) {};
    EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(m_touchListener.get(), this);

    // One setting drives both music and effects, and counts as on until the player has saved a
    // choice.
    const float volume = SettingsStore::getInstance().getBoolForKey(SettingsKeys::Sounds, true) ? 1.0f : 0.0f;
    audio().setBackgroundMusicVolume(volume);
    audio().setEffectsVolume(volume);
    // A save that could not be opened, or was damaged, is told before anything is played.
    StoreNotice::showPending(this);
}

void MainLobbyUI::onExit() {
    NativeBridge::getInstance().removeGroup(NativeGroups::MainLobby);
    Layer::onExit();
}

bool MainLobbyUI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this) return false;
    auto bind = [&](auto& member, const char* memberName) {
        if (std::strcmp(name, memberName) != 0) return false;
        if (!assignMember(member, node)) logMemberKind();
        return true;
    };
    // Names are compared letter for letter with those the layout sends, so a string changed on one
    // side only leaves its member null. fillLobby checks each node for null before using it.
    return bind(m_deluxSlotsButton, "m_deluxSlotsButton") || bind(m_superSpinButton, "m_superSpinButton") ||
           bind(m_flerySpinButton, "m_flerySpinButton") || bind(m_tenGrandButton, "m_tenGrandButton") ||
           bind(m_tripeHundredButton, "m_tripeHundredButton") ||
           bind(m_leaderBoardButton, "m_leaderBoardButton") || bind(m_settingButton, "m_settingButton") ||
           bind(m_coinsLabel, "m_coinsLabel") || bind(m_levelLabel, "m_levelLabel") ||
           bind(m_pointsLabel, "m_pointsLabel") || bind(m_colorNode, "m_colorNode") ||
           bind(m_super_lock, "m_super_lock") || bind(m_flery_lock, "m_flery_lock") ||
           bind(m_tenGrand_lock, "m_tenGrand_lock") || bind(m_triplehundred_lock, "m_triplehundred_lock");
}

MenuCallback MainLobbyUI::onResolveMenuItemSelector(Ref* target, const char* name) {
    if (target == this && std::strcmp(name, "mainLobbyButtonselector") == 0)
        return menuCallback(this, &MainLobbyUI::mainLobbyButtonselector);
    return {};
}

void MainLobbyUI::mainLobbyButtonselector(Ref* sender) {
    // While the leaderboard is up, the buttons beneath it must not start anything.
    if (leaderboard_.isShown()) return;
    auto* button = dynamic_cast<Node*>(sender);
    if (!button) return;
    const int tag = button->getTag();
    if (machineForTag(tag)) {
        // No play before the player has read what became of their saved game.
        if (!StoreNotice::confirmed()) {
            // The press is used up by showing the notice again; the player has to confirm and then
            // press the machine once more. The leaderboard and the options are not held back by
            // this.
            StoreNotice::showPending(this);
            return;
        }
        openMachine(sender, tag);
    } else if (tag == kTagLeaderBoard) {
        leaderboard_.open(sender, m_colorNode.get());
    } else if (tag == kTagSettings) {
        openOptions();
    }
}

// The tag must be one machineForTag knows, as its result is dereferenced unchecked;
// mainLobbyButtonselector tests that before calling. A failure at any step leaves the player in
// the lobby with a toast.
void MainLobbyUI::openMachine(Ref* sender, int tag) {
    const MachineEntry& machine = *machineForTag(tag);
    GameUtils::animateButton(dynamic_cast<Node*>(sender));
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    if (machine.lockable && !isUnlocked(machine.game)) {
        const int level = rules->levelReuireToUnlockSlot(machine.game);
        showToast(GameUtils::getStdStringWithFormat("Requires level %d", level));
        return;
    }

    UserData* player = UserData::getInstance();
    // Read before the next lines overwrite them, as they are the only copy to go back to.
    const std::string previousSlotPrefix = player->getSlotPrefix();
    const std::string previousMachinePrefix = rules->getSpinPrefix();
    player->setSlotPrefix(machine.slotPrefix);
    rules->setSpinPrefix(machine.machinePrefix);
    Status loaded = rules->loadSlots(machine.machinePrefix);
    // Null for a refused machine as well as for a screen that could not be built; loaded tells the
    // two apart below.
    Node* slots = loaded ? CustomSlotsUI::createSlotsUI() : nullptr;
    if (!slots) {
        if (loaded) {
            log("MainLobbyUI: the screen of %s cannot be built", machine.machinePrefix);
        } else {
            log("MainLobbyUI: machine %s refused: %s", machine.machinePrefix, loaded.error().c_str());
        }
        player->setSlotPrefix(previousSlotPrefix);
        rules->setSpinPrefix(previousMachinePrefix);
        // Coming from Delux, suppose TenGrand loads but its screen fails: the prefixes return to
        // Delux and the Delux tables are loaded again. Had TenGrand been refused, restoring the
        // prefixes would be enough. Trying the same machine again needs no reload either.
        if (loaded && previousMachinePrefix != machine.machinePrefix) {
            // The new machine's tables replaced the old ones; the slot screen must find the old machine
            // again.
            if (Status back = rules->loadSlots(previousMachinePrefix); !back)
                log("MainLobbyUI: machine %s cannot be loaded again: %s", previousMachinePrefix.c_str(),
                    back.error().c_str());
        }
        showToast(kMachineUnavailableMessage);
        return;
    }
    Scene* scene = Scene::create();
    scene->addChild(slots);
    // Reached only with a finished screen, so the lobby is never given up for a machine that
    // failed.
    Director::getInstance().replaceScene(TransitionFade::create(kSceneFade, scene));
}

void MainLobbyUI::openOptions() {
    PopupUI* popup = PopupUI::createPopupUI();
    if (!popup) {
        log("MainLobbyUI: the options popup cannot be built");
        return;
    }
    // hasOverlay looks for this z order, which is how Back knows that the lobby is covered.
    addChild(popup, kPopupZOrder);
    // Over the lobby the popup has no way back to it.
    popup->updatePopupUI();
}

void MainLobbyUI::closeLeaderBoard(Ref* /*sender*/) {
    leaderboard_.close();
}

bool MainLobbyUI::onTouchBegan(Touch* touch, Event* /*event*/) {
    // Closes an open leaderboard when the touch falls outside it; the touch is claimed in either
    // case.
    leaderboard_.closeIfOutside(touch);
    return true;
}

// Judges by z order alone: a child added below kPopupZOrder would not count, and Back would quit
// the game beneath it.
bool MainLobbyUI::hasOverlay() const {
    for (const RefPtr<Node>& child : getChildren()) {
        if (child->getLocalZOrder() >= kPopupZOrder) return true;
    }
    return false;
}

void MainLobbyUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* /*event*/) {
    if (keyCode == EventKeyboard::KeyCode::KEY_BACK) {
        // Asked first, so that one press closes the leaderboard and only a later one can quit.
        if (leaderboard_.isShown()) {
            leaderboard_.close();
        } else if (hasOverlay()) {
            // Only Back on the bare lobby quits.
        } else {
            Director::getInstance().end();
            GameApplication::exitProcess(0);
            return;
        }
    }
    log("came here");
}

void MainLobbyUI::videoAdsStatusUpdate(Node* /*target*/, const Variant& params) {
    std::optional<bool> available =
        BridgeParams::readAdsAvailable(params, "MainLobbyUI::videoAdsStatusUpdate");
    // Tests whether a value was read, not what it is: a readable "not available" is still stored,
    // while unreadable params leave the last known status as it was.
    if (!available) return;
    AdsManager::sharedManager()->videoAdsAvailable = *available;
    log("MainLobbyUI::videoAdsStatusUpdate: %d", AdsManager::sharedManager()->videoAdsAvailable ? 1 : 0);
}

void MainLobbyUI::giveRewardForVideoAds(Node* /*target*/, const Variant& /*params*/) {
    // Video rewards are granted on the slot screen only.
}

void MainLobbyUI::setDeviceUDID(Node* /*target*/, const Variant& params) {
    // An unreadable answer stores nothing, and onEnter asks again next time if there is still no
    // ID.
    if (std::optional<std::string> udid = BridgeParams::readUdid(params, "MainLobbyUI::setDeviceUDID"))
        UserData::getInstance()->setMyDeviceUDID(*udid);
}
