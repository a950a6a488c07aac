#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GiftBox/GiftBoxDelegate.h"
#include "Match3Game/Match3UIDelegate.h"
#include "RandomBoxGame/RandomBoxUIDelegate.h"
#include "SpinJournal.h"
#include "SpinTable.h"
#include "UI/CountLabel.h"
#include "UI/LeaderboardOverlay.h"
#include "UI/PopupZOrder.h"
#include "UI/SlotItem.h"
#include "UI/VideoAdsDelegate.h"
#include "WheelMiniGame/WheelMiniGameUIDelegate.h"
#include "engine/base/Variant.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/WebView.h"

/// The screen on which a machine is played: three reels of symbol sprites over the machine's reel
/// background, the credit, bet and win displays, the pay table, the level bar, the message line
/// and the spin, bet, leaderboard and options buttons. One class, split over several files by
/// concern: set-up and controls, the spin cycle, the nudges, the win presentation, the timed checks.
class CustomSlotsUI : public engine::Layer,
                      public engine::MemberAssigner,
                      public engine::SelectorResolver,
                      public GiftBoxDelegate,
                      public Match3UIDelegate,
                      public VideoAdsDelegate,
                      public RandomBoxUIDelegate,
                      public WheelMiniGameUIDelegate {
public:
    static constexpr int kReelCount = 3;
    /// Size of the per-reel sprite table: the longest strip a machine may have.
    static constexpr int kMaxReelPositions = 26;
    /// The shortest strip the reel window can show without gaps.
    static constexpr int kMinReelPositions = 6;
    /// Identifier every reel shows on the pay line when the screen is built.
    static constexpr int kRestingIdentifier = 12;
    /// The refused-save banner: over the reels and labels, under popups, so the screen stays free.
    static constexpr int kSaveRefusedZOrder = kPopupZOrder - 1;
    static constexpr const char* kSaveRefusedMessage = "Could not save \u2014 spins are paused";
    static constexpr float kReelX[kReelCount] = {85.0f, 240.0f, 395.0f};
    /// How often a free spin or a bonus game due looks again whether the interstitial has closed.
    static constexpr float kAdWaitSeconds = 0.25f;

    /// The screen with its set-up run, not yet built from a layout; null when the set-up fails.
    static CustomSlotsUI* create();
    /// The screen of the current slot prefix, built from its layout file ("%sUI").
    static engine::Node* createSlotsUI();

    CustomSlotsUI();
    ~CustomSlotsUI() override;

    // --- engine layer -----------------------------------------------------------------------
    bool init() override;
    void onEnter() override;
    /// A scene change has begun: the spin in flight is paid now and no spin starts again.
    void onExitTransitionDidStart() override;
    void onExit() override;
    /// Moves the reels while a spin, a placement or a nudge runs.
    void update(float dt) override;
    /// Back leaves for the lobby (or closes the leaderboard); Space spins; B changes the bet.
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;
    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    // --- delegate operations ------------------------------------------------------------------
    void updateLabels() override;
    void syncCredits() override;
    void updateSpinButton() override;
    void giveWheelReward(int amount, std::string type) override;
    void giveRandomBoxReward(int multiplier) override;
    void giveMatch3Reward(int multiplier) override;
    bool giftboxReward(int amount) override;
    void videoAdsStatusUpdate(engine::Node* target, const engine::Variant& params) override;
    void giveRewardForVideoAds(engine::Node* target, const engine::Variant& params) override;
    void setDeviceUDID(engine::Node* target, const engine::Variant& params);

    // --- set-up, labels and controls ----------------------------------------------------------
    /// Builds the reels from the machine's strips and places them on 12_12_12.
    void setupSlots();
    void updateMessage();
    /// Spin-button images for the double-earnings period; changes back when it ends.
    void checkForSpinButton(float elapsed);
    void changeBetSelector(engine::Ref* sender);
    void optionSelector(engine::Ref* sender);
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);

    // --- spin cycle ---------------------------------------------------------------------------
    void spinSelector(engine::Ref* sender);
    void processSpin(float elapsed);
    void doSpinSelector(std::string result);
    /// Starts the reels once the spin's record is persistent; checks again each frame until then.
    void startReelsWhenKept(float elapsed);
    /// Places the reels on one target identifier each, at once, without sound or bounce.
    void setSlotCurrentPositions(std::vector<int> targets);
    void playStopEffect(SlotItem* item);
    /// The pay line as shown: the centre identifiers of reels 0, 1 and 2.
    std::string getCurrentResultString();
    void startRandomBackgroundMusic();
    void stopBackgroundMusic();

    // --- nudges -------------------------------------------------------------------------------
    void checkNudgesInReels(float elapsed);
    bool hasDownNudgeAtTop(int reel);
    bool hasUpNudgeAtBottom(int reel);
    std::string getNudgedResultString(std::string result);
    int getItemInReelAbove(int reel, int identifier);
    int getItemInReelBelow(int reel, int identifier);

    // --- end of spin, wins, level-ups ---------------------------------------------------------
    void spinEnded();
    void animateWin(int unused);
    void stopWinAnimation();
    void showLevelUpAlert();
    /// Credits a prize through the journal; the win shown becomes it, or grows by it when `add`.
    /// False, with nothing shown, when the store refuses it.
    bool giveReward(int amount, bool add, PrizeKind kind);
    /// Shows or takes away the banner that says the store refuses writes and spins are paused.
    void showSaveRefused(bool refused);
    /// The banner's label while it is shown, else null.
    engine::Label* getSaveRefusedLabel() const;
    /// The win banner of variant 1 or 2 on the reel background, unless one is there already.
    void addWinAnimation(int kind);
    void removeWinAnimation(float elapsed);

    // --- timed checks and side features -------------------------------------------------------
    void checkForGiftBox(float elapsed);
    void checkForMiniGame(float elapsed);
    void checkForDoubleEraningPopup();
    void leaderBoardSelector(engine::Ref* sender);
    void closeLeaderBoard(engine::Ref* sender);
    /// Greys the buttons whose presses are refused now (all while busy, BET and SPIN also during
    /// free spins) and gives the others their colour back.
    void showRefusedButtons();
    static constexpr engine::Color3B kRefusedButtonColor{110, 110, 110};
    /// Opens the information screen over the machine (refused while the screen is busy).
    void infoSelector(engine::Ref* sender);
    /// The "i" button; every machine gets one beside its pay table.
    engine::MenuItem* getInfoButton() const { return m_infoButton.get(); }

    // --- leaving --------------------------------------------------------------------------------
    /// Pays the spin in flight at once with the pay recorded for the line it would show, and stops
    /// the spin cycle so nothing pays again while the screen fades out. Every way off the screen
    /// calls it; calling it again does nothing.
    void settleSpinOnLeave();
    /// Pays the spin in flight, if any, with its recorded pay.
    void settleSpinInFlightOnLeave();
    /// Plays the free spins an earlier game left on this machine.
    void resumeFreeSpins();

    // --- state, for tests and tools -----------------------------------------------------------
    /// Whether a spin, the win start, the nudges, a pending bonus game or the leaderboard hold the screen.
    bool isBusy() const;
    int getCurrentBet() const { return m_currentBet; }
    int getBetIndex() const { return m_betIndex; }
    double getCurrentCredits() const { return m_currentCredits; }
    int getLastWin() const { return m_lastWin; }
    const std::string& getResult() const { return m_result; }
    const std::string& getRewardKeyOfSpin() const { return m_rewardKey; }
    int getCentreIndex(int reel) const { return m_centreIndex[reel]; }
    int getStepsToGo(int reel) const { return m_stepsToGo[reel]; }
    int getReelLength(int reel) const;
    /// The sprite of a strip index of a reel (null outside the strip).
    SlotItem* getReelItem(int reel, int index) const;
    bool isSpinRunning() const { return m_isSpinRunning; }
    bool isNudging() const { return m_isNudging; }
    bool isShowingWin() const { return m_isShowingWin; }
    bool isSuspenseSpin() const { return m_isSuspenseSpin; }
    bool isMiniGamePending() const { return m_isMiniGamePending; }
    bool isLevelUpPending() const { return m_levelUpPending; }
    bool isLeaderBoardShown() const { return leaderboard_.isShown(); }
    engine::WebView* getLeaderBoardView() const { return leaderboard_.view(); }
    /// Whether the open leaderboard says its service cannot be reached.
    bool isLeaderBoardUnreachable() const { return leaderboard_.showsUnreachable(); }
    /// Whether the open leaderboard still waits for its service's answer.
    bool isLeaderBoardWaiting() const { return leaderboard_.isWaiting(); }
    CountLabel* getCreditCountLabel() const { return m_creditCountLabel.get(); }
    engine::ProgressTimer* getLevelBar() const { return m_levelBar.get(); }
    unsigned int getEffectSoundId() const { return m_effectSoundId; }
    /// Journal id of the spin whose bet is taken and whose pay is not yet credited; 0 when none.
    int64_t getSpinInFlightId() const { return m_spinId; }
    /// Whether the screen is being left: no spin starts any more.
    bool isLeaving() const { return m_isLeaving; }

private:
    /// Applies the drum perspective to a sprite of a reel at height y, with depth D.
    void applyPerspective(engine::Node* sprite, int reel, float y, float depth);
    /// Number of moves down from the centre index to the first index holding the identifier.
    int movesToIdentifier(int reel, int identifier) const;
    /// One frame of reel movement.
    void moveReels();
    void playReelStopSound(int reel);
    /// Puts every sprite of a reel exactly back on its row (after a move or a cut-short bounce).
    void snapReelToRows(int reel);
    /// Whether a popup or bonus screen lies over the screen and takes the touches.
    bool hasOverlay() const;
    /// Pay of a line at the current bet: reward amount × symbol multipliers, doubled while double
    /// earnings run.
    int payOfLine(const std::string& result);
    /// Adds the "i" button to the screen's menu.
    void addInfoButton();
    /// Builds one reel sprite, or a placeholder when its picture is missing.
    SlotItem* createReelItem(int identifier, std::vector<int>& reported);

    /// The machine shows the banner; the page hides it while open.
    LeaderboardOverlay leaderboard_{this, true};
    int m_winKind = 0;
    int m_paylineY = 382;
    unsigned int m_effectSoundId = 0;
    std::map<int, std::vector<int>> m_reelStrips;
    // The rules compiled for this screen's spins, rebuilt when the rules or the strips change.
    std::unique_ptr<SpinTable> m_spinTable;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
    engine::RefPtr<engine::Sprite> m_slotsBG;
    int m_betIndex = 0;
    int m_currentBet = 0;
    double m_currentCredits = 0;
    int m_lastWin = 0;
    std::string m_result;
    std::string m_rewardKey;

    engine::RefPtr<engine::Label> m_winnerPaid;
    engine::RefPtr<engine::Node> saveRefused_;
    engine::RefPtr<engine::Label> m_credit;
    engine::RefPtr<engine::Label> m_bet;
    engine::RefPtr<engine::Label> m_message;
    engine::RefPtr<engine::Label> m_closeWebViewLabel;
    engine::RefPtr<engine::Label> m_reward1;
    engine::RefPtr<engine::Label> m_reward2;
    engine::RefPtr<engine::Label> m_reward3;
    engine::RefPtr<engine::Label> m_reward4;
    engine::RefPtr<engine::Label> m_reward5;
    engine::RefPtr<engine::Label> m_reward6;
    engine::RefPtr<engine::Label> m_reward7;
    engine::RefPtr<engine::Label> m_levelLabel;
    engine::RefPtr<engine::Node> m_colorNode;
    engine::RefPtr<engine::Sprite> m_levelBarBG;
    engine::RefPtr<engine::ProgressTimer> m_levelBar;
    engine::RefPtr<CountLabel> m_creditCountLabel;

    engine::RefPtr<engine::MenuItemImage> m_spinButton;
    engine::RefPtr<engine::MenuItemImage> m_changeBetButton;
    engine::RefPtr<engine::MenuItemImage> m_leaderBoardButton;
    engine::RefPtr<engine::MenuItemImage> m_optionButton;
    engine::RefPtr<engine::MenuItem> m_infoButton;

    bool m_isMiniGamePending = false;
    int m_nudgeReel = -1;
    bool m_nudgePhaseOver = false;
    bool m_isSuspenseSpin = false;
    std::vector<int> m_targetIds;
    int m_centreIndex[kReelCount] = {5, 5, 5};
    SlotItem* m_reelItems[kReelCount][kMaxReelPositions] = {};
    // Sprites in a row from index 0 of each reel; fixed when the reels are built.
    int m_reelLength[kReelCount] = {0, 0, 0};
    // Whether a reel's sprites were given a bounce that has not been stopped since; stopping them on
    // every row the reel passes would look through every running action each time.
    bool m_reelMayBounce[kReelCount] = {false, false, false};
    int m_stepsToGo[kReelCount] = {0, 0, 0};
    float m_reelSpeed[kReelCount] = {30.0f, 30.0f, 30.0f};
    bool m_isSpinRunning = false;
    bool m_isPlacing = false;
    bool m_isShowingWin = false;
    bool m_isNudging = false;
    int m_bottomY = 107;
    float m_itemSpacing = 55.0f;
    int m_reelsMoving = 0;
    bool m_levelUpPending = false;
    int m_nudgeSoundIndex = 1;
    bool m_nudgeCheckScheduled = false;
    int64_t m_spinId = 0;
    int m_recordedPay = 0;
    // The spin's record is taken but not yet persistent: the reels wait for it.
    bool m_isAwaitingStore = false;
    uint64_t m_storeMark = 0;
    bool m_isLeaving = false;
};

class CustomSlotsUIBuilderLoader : public engine::NodeLoaderFor<CustomSlotsUI> {
public:
    static CustomSlotsUIBuilderLoader* loader() {
        return engine::createAutoreleased<CustomSlotsUIBuilderLoader>();
    }
};
