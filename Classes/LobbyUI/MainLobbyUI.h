#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SlotsDataManager.h"
#include "UI/LeaderboardOverlay.h"
#include "UI/VideoAdsDelegate.h"
#include "engine/base/Variant.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/WebView.h"

/// The machine-selection screen: five machine buttons with their locks, the player's credit,
/// points and level, the online leaderboard and the options button. Built anew on every visit.
class MainLobbyUI : public engine::Layer,
                    public engine::MemberAssigner,
                    public engine::SelectorResolver,
                    public VideoAdsDelegate {
public:
    /// Text of the notice shown when a machine's file is refused.
    static constexpr const char* kMachineUnavailableMessage = "This machine cannot be opened";
    /// Points from a locked card's padlock down to the level that opens the machine.
    static constexpr float kUnlockLevelBelowLock = 52.0f;
    /// The "LEVEL N" under a locked machine's padlock; null when the machine is open.
    engine::Label* getUnlockLevelLabel(SlotGame game) const;

    static MainLobbyUI* create() { return engine::createAutoreleased<MainLobbyUI>(); }
    /// A new scene holding a new lobby.
    static engine::Scene* createScene();
    /// Builds the lobby from its layout and fills its labels and locks; null when the layout cannot be read.
    static engine::Node* createMainLobbyUI();

    bool init() override;
    void onEnter() override;
    void onExit() override;
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;

    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    /// Handler of all seven buttons, told apart by their tags.
    void mainLobbyButtonselector(engine::Ref* sender);
    /// Closes the leaderboard page (close button, Back key, touches outside it).
    void closeLeaderBoard(engine::Ref* sender);

    // Bridge handlers of the group "MainLobbyUI".
    void videoAdsStatusUpdate(engine::Node* target, const engine::Variant& params) override;
    void giveRewardForVideoAds(engine::Node* target, const engine::Variant& params) override;
    void setDeviceUDID(engine::Node* target, const engine::Variant& params);

    bool isLeaderBoardShown() const { return leaderboard_.isShown(); }
    engine::WebView* getLeaderBoardView() const { return leaderboard_.view(); }
    /// Whether the open leaderboard says its service cannot be reached.
    bool isLeaderBoardUnreachable() const { return leaderboard_.showsUnreachable(); }
    /// Whether the open leaderboard still waits for its service's answer.
    bool isLeaderBoardWaiting() const { return leaderboard_.isWaiting(); }

    /// Button tags of the layout.
    enum ButtonTag {
        kTagDelux = 31,
        kTagSuperSpin = 32,
        kTagFlerySpin = 33,
        kTagTenGrand = 34,
        kTagTripleHundred = 35,
        kTagLeaderBoard = 36,
        kTagSettings = 37,
    };

private:
    void addUnlockLevelLabel(SlotGame game, engine::Sprite* lock, int level);
    /// Whether a popup lies over the lobby.
    bool hasOverlay() const;
    /// Fills locks and labels from the player record, right after the layout was read.
    void fillLobby();
    void openMachine(engine::Ref* sender, int tag);
    /// The options popup without its Lobby button.
    void openOptions();
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);

    /// The lobby keeps the banner hidden.
    LeaderboardOverlay leaderboard_{this, false};
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;

    engine::RefPtr<engine::MenuItemImage> m_deluxSlotsButton;
    engine::RefPtr<engine::MenuItemImage> m_superSpinButton;
    engine::RefPtr<engine::MenuItemImage> m_flerySpinButton;
    engine::RefPtr<engine::MenuItemImage> m_tenGrandButton;
    engine::RefPtr<engine::MenuItemImage> m_tripeHundredButton;
    engine::RefPtr<engine::MenuItemImage> m_leaderBoardButton;
    engine::RefPtr<engine::MenuItemImage> m_settingButton;
    engine::RefPtr<engine::Label> m_coinsLabel;
    engine::RefPtr<engine::Label> m_levelLabel;
    engine::RefPtr<engine::Label> m_pointsLabel;
    engine::RefPtr<engine::Node> m_colorNode;
    engine::RefPtr<engine::Sprite> m_super_lock;
    std::vector<std::pair<SlotGame, engine::RefPtr<engine::Label>>> m_unlockLevelLabels;
    engine::RefPtr<engine::Sprite> m_flery_lock;
    engine::RefPtr<engine::Sprite> m_tenGrand_lock;
    engine::RefPtr<engine::Sprite> m_triplehundred_lock;
};

class MainLobbyUIBuilderLoader : public engine::NodeLoaderFor<MainLobbyUI> {
public:
    static MainLobbyUIBuilderLoader* loader() {
        return engine::createAutoreleased<MainLobbyUIBuilderLoader>();
    }
};
