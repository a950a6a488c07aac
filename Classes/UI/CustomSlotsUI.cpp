// Set-up, entry, reel building, labels and the controls other than spinning.

#include "UI/CustomSlotsUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AdsManager.h"
#include "GameUtils.h"
#include "LobbyUI/MainLobbyUI.h"
#include "NativeBridge/NativeMessages.h"
#include "SlotsDataManager.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TransitionFade.h"

using namespace engine;

namespace {

// Length in seconds of the fade to the lobby when Back leaves the machine.
constexpr float kSceneFade = 1.0f;
constexpr char kCountFont[] = "AgencyFB-Bold.ttf";
constexpr float kCountFontSize = 23.0f;
// Depth handed to applyPerspective for each sprite as the reels are built, before a reel has
// moved.
constexpr float kBuildDepth = 500.0f;

// The function name is spelled out because the log should point at onAssignMember and not at this
// helper; the line comes from the call for the same reason.
void logMemberKind(int line) {
    log("%s function:%s line:%d", __FILE__, "onAssignMember", line);
}

// A false result from assignMember is logged and the layout goes on loading. One bad node
// therefore doesn't stop the screen from being built, and code that uses a layout member has to
// test it for null first.
template <typename T>
void bind(RefPtr<T>& member, Node* node, int line) {
    if (!assignMember(member, node)) logMemberKind(line);
}

}  // namespace

CustomSlotsUI* CustomSlotsUI::create() {
    return createAutoreleased<CustomSlotsUI>();
}

// The layout is chosen by the slot prefix: a prefix of "Abc" would load "AbcUI". The prefix must
// be set in UserData before this is called, since it is read here once.
Node* CustomSlotsUI::createSlotsUI() {
    std::string layout =
        GameUtils::getStdStringWithFormat("%sUI", UserData::getInstance()->getSlotPrefix().c_str());
    return GameUtils::createLayoutNode("CustomSlotsUI", layout, CustomSlotsUIBuilderLoader::loader());
}

// Room for one target identifier per reel, so filling the list for a spin needs no further
// allocation.
CustomSlotsUI::CustomSlotsUI() {
    m_targetIds.reserve(kReelCount);
}

// The audio engine is shared and outlives the screen, so the screen's own effect and music have to
// be stopped here or they would play on.
CustomSlotsUI::~CustomSlotsUI() {
    AudioEngine& sound = audio();
    sound.stopEffect(m_effectSoundId);
    m_effectSoundId = 0;
    stopBackgroundMusic();
}

bool CustomSlotsUI::init() {
    if (!Layer::init()) return false;
    log("LOG : In Init");
    m_levelUpPending = false;
    // Without this the layer gets no key events, and Back, Space and B in onKeyReleased would do
    // nothing.
    setKeyboardEnabled(true);
    return true;
}

void CustomSlotsUI::onEnter() {
    Layer::onEnter();
    AdsManager::sharedManager()->showAdmobBanner();

    // The handlers capture this screen, so they may live only as long as it is entered: onExit
    // removes the whole group. A handler added here must use the CustomSlots group too, or it
    // would stay behind with a dangling pointer.
    NativeBridge& bridge = NativeBridge::getInstance();
    bridge.registerHandler(
        NativeGroups::CustomSlots, NativeMessages::VideoAdsStatusUpdate,
        [this](Ref* target, const Variant& params) {
            // The cast gives null when the target is not a Node, so videoAdsStatusUpdate must be
            // ready for a null target.
            videoAdsStatusUpdate(dynamic_cast<Node*>(target), params);
        },
        this);
    bridge.registerHandler(
        NativeGroups::CustomSlots, NativeMessages::GiveRewardForVideoAds,
        [this](Ref* target, const Variant& params) {
            giveRewardForVideoAds(dynamic_cast<Node*>(target), params);
        },
        this);
    bridge.registerHandler(
        NativeGroups::CustomSlots, NativeMessages::InterstitialClosed,
        [](Ref*, const Variant&) { AdsManager::sharedManager()->interstitialClosed(); }, this);
    bridge.registerHandler(
        NativeGroups::CustomSlots, NativeMessages::SetDeviceUDID,
        [this](Ref* target, const Variant& params) { setDeviceUDID(dynamic_cast<Node*>(target), params); },
        this);
    // Asked for only after the SetDeviceUDID handler is registered, so that an answer arriving at
    // once still finds it.
    if (!UserData::getInstance()->haveDeviceUDID()) bridge.send(NativeMessages::GetDeviceUDID, Variant());

    leaderboard_.reset();
    if (m_closeWebViewLabel) m_closeWebViewLabel->setVisible(false);

    // The sheet has to be in the frame cache before setupSlots makes the reel sprites. When it
    // cannot be added the screen still opens, and createReelItem puts placeholders where pictures
    // are missing.
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    std::string sheet = GameUtils::getStdStringWithFormat("%s_Slots.plist", rules->getSpinPrefix().c_str());
    if (Status added = SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet); !added)
        log("CustomSlotsUI: %s", added.error().c_str());

    m_touchListener = EventListenerTouchOneByOne::create();
    m_touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    m_touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    m_touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    // The listener is tied to this node in the scene graph, so touches reach it according to where
    // the screen is drawn.
    EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(m_touchListener.get(), this);

    // The label starts at 0, so the updateLabels call at the end of onEnter makes the credits
    // count up from 0 to the balance.
    m_creditCountLabel = CountLabel::createWithTTF(0.0, kCountFont, kCountFontSize, Size::ZERO,
                                                   TextHAlignment::CENTER, TextVAlignment::CENTER);
    if (!m_creditCountLabel) {
        log("CustomSlotsUI: the font %s cannot be used; the credits show as plain text", kCountFont);
    } else if (m_credit && m_credit->getParent()) {
        // The counting label joins the parent of the layout's credit display, so the copied
        // position means the same place in both. The old display is hidden but not removed, and
        // updateLabels still keeps its text current.
        m_credit->getParent()->addChild(m_creditCountLabel.get(), m_creditCountLabel->getLocalZOrder());
        m_credit->setVisible(false);
        m_creditCountLabel->setPosition(m_credit->getPosition());
        // The layout colours the credit display; the counting label takes its place.
        m_creditCountLabel->setColor(m_credit->getColor());
    } else {
        // The layout gave no credit display with a parent, so the label goes straight on the
        // screen, with no position or colour to copy.
        addChild(m_creditCountLabel.get(), m_creditCountLabel->getLocalZOrder());
    }

    m_currentCredits = UserData::getInstance()->getMyCredit();
    m_betIndex = 0;
    // The first bet step is the starting bet. With no steps the bet is 0, and changeBetSelector
    // returns early, so the index is never used on an empty list.
    const VariantList& bets = *rules->getBetsArray();
    m_currentBet = bets.empty() ? 0 : bets[0].asInt();
    if (bets.empty()) log("CustomSlotsUI: machine \"%s\" has no bet steps; spins are refused", sheet.c_str());
    m_lastWin = 0;
    m_nudgeCheckScheduled = false;

    // The pay-table labels keep their layout scale: text is laid out in points and drawn at the
    // window's pixel density, so scaling it by the bucket's content scale would draw it twice as
    // large on the large bucket (overlapping rows) and half as large on the small one.

    if (m_levelBarBG) {
        if (Sprite* filler = Sprite::createWithSpriteFrameName("LevelBar_Filler2.png")) {
            m_levelBar = ProgressTimer::create(filler);
            m_levelBar->setType(ProgressTimer::Type::BAR);
            const Size frame = m_levelBarBG->getContentSize();
            m_levelBar->setPosition(frame.width / 2, frame.height / 2);
            m_levelBar->setPercentage(100);
            // The midpoint at the left edge and a change rate along x only make the bar grow from
            // left to right at full height: at 40 percent the left two fifths show. The 100 set
            // above lasts only until updateLabels puts in the real progress.
            m_levelBar->setMidpoint(Vec2(0, 0.5f));
            m_levelBar->setBarChangeRate(Vec2(1, 0));
            m_levelBarBG->addChild(m_levelBar.get(), 1);
        }
        // The filler was added at order 1, so the level text is lifted to 100 to stay readable
        // over it. This is done only when the text is a child of the bar, because reorderChild
        // works on a node's own children.
        if (m_levelLabel && m_levelLabel->getParent() == m_levelBarBG.get())
            m_levelBarBG->reorderChild(m_levelLabel.get(), 100);
    }

    if (m_colorNode) m_colorNode->setVisible(false);
    // The order matters from here on. The info button must exist before updateLabels tints the
    // buttons, the reels must be built before a resumed free spin can run, and resumeFreeSpins
    // must come before updateLabels so that the message line shows the number of free spins
    // restored.
    addInfoButton();
    setupSlots();
    resumeFreeSpins();
    updateLabels();
    scheduleOnce(&CustomSlotsUI::checkForGiftBox, 1.0f);
    checkForSpinButton(0);
}

// The record is used only when it names this machine and the rules hold no free spins already;
// adding it on top of running ones would count them twice. The first spin waits two seconds and is
// started by processSpin, without a press. In the other cases an empty record replaces the stored
// one.
void CustomSlotsUI::resumeFreeSpins() {
    SpinJournal* journal = SpinJournal::getInstance();
    std::optional<PendingFreeSpins> pending = journal->pendingFreeSpins();
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    if (pending && pending->machine == rules->getSpinPrefix() && !rules->isFreeSpin()) {
        rules->addFreeSpins(pending->count, pending->special);
        log("CustomSlotsUI: %d %sfree spins the last game left on %s are played now", pending->count,
            pending->special ? "special " : "", pending->machine.c_str());
        scheduleOnce(&CustomSlotsUI::processSpin, 2.0f);
        return;
    }
    // Free spins of another machine ended when the player chose this one.
    (void)journal->recordFreeSpins({});
}

// Settling comes before the base call, so the spin is paid while the screen is still fully in
// place.
void CustomSlotsUI::onExitTransitionDidStart() {
    settleSpinOnLeave();
    Layer::onExitTransitionDidStart();
}

// Usually the spin was settled already when the transition began. The second call then finds
// m_spinId at 0 and pays nothing.
void CustomSlotsUI::onExit() {
    // The last chance: a screen taken away without a transition is paid here.
    settleSpinOnLeave();
    NativeBridge::getInstance().removeGroup(NativeGroups::CustomSlots);
    Layer::onExit();
}

void CustomSlotsUI::settleSpinOnLeave() {
    // Set first, so that whatever runs during the steps below already sees that the screen is
    // being left.
    m_isLeaving = true;
    // These three callbacks carry a spin forward: the start of a spin, the check for nudges, and
    // the wait for the store. One left scheduled could fire during the fade and act on a spin that
    // is already settled.
    unschedule(&CustomSlotsUI::processSpin);
    unschedule(&CustomSlotsUI::checkNudgesInReels);
    unschedule(&CustomSlotsUI::startReelsWhenKept);
    m_isAwaitingStore = false;
    // Read before the flags are cleared below; afterwards there would be no telling whether the
    // reel music had to be stopped.
    const bool wasMoving = m_isSpinRunning || m_isNudging;
    m_isSpinRunning = false;
    m_isNudging = false;
    m_nudgeCheckScheduled = false;
    for (int& steps : m_stepsToGo) steps = 0;
    m_reelsMoving = 0;
    if (wasMoving) stopBackgroundMusic();
    // Called after the movement state is cleared, so updateLabels inside it works with a screen
    // that has stopped spinning.
    settleSpinInFlightOnLeave();
    // Leaving a machine ends its free spins; a game that ends instead keeps them for the next start.
    if (!Director::getInstance().hasEnded()) (void)SpinJournal::getInstance()->recordFreeSpins({});
}

void CustomSlotsUI::settleSpinInFlightOnLeave() {
    // An id of 0 means no bet is waiting for its pay. This guard is what makes repeated calls
    // harmless, as the id is set to 0 further down.
    if (m_spinId == 0) return;

    // The pay is the one recorded with the spin and is not worked out again from the reels, which
    // may have been stopped halfway between rows.
    SettleResult settled =
        SpinJournal::getInstance()->settleSpin(m_spinId, m_recordedPay, SettleReason::LeftScreen);
    if (settled.status == SettleStatus::StoreFailed) {
        log("CustomSlotsUI: spin %lld cannot be paid as the screen is left; it is paid at the next start",
            static_cast<long long>(m_spinId));
    }
    // Cleared after a refused store as well. The journal keeps that spin for the next start, so
    // this screen must not try it a second time.
    m_spinId = 0;
    syncCredits();
    // The win display changes only when a pay above 0 was really credited; otherwise it keeps the
    // earlier win.
    if (settled.settled() && m_recordedPay > 0) m_lastWin = m_recordedPay;
    updateLabels();
}

// Called with each member name from the layout. The names are matched against two tables of member
// pointers and then three single members. True means that the name is known, even if the node was
// of the wrong kind and bind only logged it; false means that the name or the target is not this
// screen's. A new layout member needs an entry here, or it stays null.
bool CustomSlotsUI::onAssignMember(Ref* target, const char* name, Node* node) {
    if (target != this) return false;
    struct LabelMember {
        const char* name;
        RefPtr<Label> CustomSlotsUI::*member;
    };
    static const LabelMember labels[] = {
        {"m_winnerPaid", &CustomSlotsUI::m_winnerPaid},
        {"m_credit", &CustomSlotsUI::m_credit},
        {"m_bet", &CustomSlotsUI::m_bet},
        {"m_message", &CustomSlotsUI::m_message},
        {"m_closeWebViewLabel", &CustomSlotsUI::m_closeWebViewLabel},
        {"m_reward1", &CustomSlotsUI::m_reward1},
        {"m_reward2", &CustomSlotsUI::m_reward2},
        {"m_reward3", &CustomSlotsUI::m_reward3},
        {"m_reward4", &CustomSlotsUI::m_reward4},
        {"m_reward5", &CustomSlotsUI::m_reward5},
        {"m_reward6", &CustomSlotsUI::m_reward6},
        {"m_reward7", &CustomSlotsUI::m_reward7},
        {"m_levelLabel", &CustomSlotsUI::m_levelLabel},
    };
    struct ButtonMember {
        const char* name;
        RefPtr<MenuItemImage> CustomSlotsUI::*member;
    };
    static const ButtonMember buttons[] = {
        {"m_spinButton", &CustomSlotsUI::m_spinButton},
        {"m_changeBetButton", &CustomSlotsUI::m_changeBetButton},
        {"m_leaderBoardButton", &CustomSlotsUI::m_leaderBoardButton},
        {"m_optionButton", &CustomSlotsUI::m_optionButton},
    };
    for (const LabelMember& entry : labels) {
        if (std::strcmp(name, entry.name) == 0) {
            bind(this->*entry.member, node, __LINE__);
            return true;
        }
    }
    for (const ButtonMember& entry : buttons) {
        if (std::strcmp(name, entry.name) == 0) {
            bind(this->*entry.member, node, __LINE__);
            return true;
        }
    }
    if (std::strcmp(name, "m_slotsBG") == 0) {
        bind(m_slotsBG, node, __LINE__);
        return true;
    }
    if (std::strcmp(name, "m_levelBarBG") == 0) {
        bind(m_levelBarBG, node, __LINE__);
        return true;
    }
    if (std::strcmp(name, "m_colorNode") == 0) {
        bind(m_colorNode, node, __LINE__);
        return true;
    }
    return false;
}

// Maps the names used in the layout to button handlers. An unknown name or another target gives an
// empty callback, so renaming a handler in the layout means changing the string here too.
MenuCallback CustomSlotsUI::onResolveMenuItemSelector(Ref* target, const char* name) {
    if (target != this) return {};
    if (std::strcmp(name, "spinSelector") == 0) return menuCallback(this, &CustomSlotsUI::spinSelector);
    if (std::strcmp(name, "changeBetSelector") == 0)
        return menuCallback(this, &CustomSlotsUI::changeBetSelector);
    if (std::strcmp(name, "leaderBoardSelector") == 0)
        return menuCallback(this, &CustomSlotsUI::leaderBoardSelector);
    if (std::strcmp(name, "optionSelector") == 0) return menuCallback(this, &CustomSlotsUI::optionSelector);
    return {};
}

// --- reels -----------------------------------------------------------------------------------

SlotItem* CustomSlotsUI::createReelItem(int identifier, std::vector<int>& reported) {
    // The placeholder keeps the strip complete when a picture is missing, so positions and
    // identifiers still agree. The list of reported identifiers is shared by the three reels of
    // one build, so a picture missing in ten places is logged once.
    if (SlotItem* item = SlotItem::createWithSlotItemId(identifier)) return item;
    if (std::find(reported.begin(), reported.end(), identifier) == reported.end()) {
        reported.push_back(identifier);
        log("CustomSlotsUI: picture %s is not in %s_Slots.plist; a placeholder stands for identifier %d",
            SlotItem::normalFrameName(identifier).c_str(),
            SlotsDataManager::sharedManager()->getSpinPrefix().c_str(), identifier);
    }
    return SlotItem::createPlaceholder(identifier);
}

void CustomSlotsUI::setupSlots() {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // The strips are copied, so later lookups use this screen's own map. The compiled spin table
    // was made from the old strips and is dropped along with them.
    for (const auto& [reel, strip] : *rules->getRheelsSetupVector()) m_reelStrips[reel] = strip;
    m_spinTable.reset();

    m_paylineY = 382;
    m_itemSpacing = 55.0f;
    // Index 0 sits five rows under the pay line: 382 - 5 × 55 = 107. Index 5, the starting centre
    // index, is then at 107 + 5 × 55 = 382, exactly on the pay line.
    m_bottomY = static_cast<int>(m_paylineY - m_itemSpacing * 5);
    std::vector<int> reported;
    for (int reel = 0; reel < kReelCount; ++reel) {
        m_centreIndex[reel] = 5;
        m_reelLength[reel] = 0;
        m_reelMayBounce[reel] = false;
        for (SlotItem*& item : m_reelItems[reel]) {
            // The sprites belong to their parent, and the table holds plain pointers. Each slot is
            // set to null as its sprite goes, so that a second build never touches a freed one.
            if (item) item->removeFromParent();
            item = nullptr;
        }
        const std::vector<int>& strip = m_reelStrips[reel];
        const int length = static_cast<int>(strip.size());
        // The upper limit also guards the table: m_reelItems has 26 slots per reel, and a longer
        // strip would write past them. A reel missing from the rules has an empty strip here and
        // is caught by the lower limit.
        if (length < kMinReelPositions || length > kMaxReelPositions) {
            // Such a strip cannot be shown through the reel window; the reel stays empty.
            log("CustomSlotsUI: reel %d of machine \"%s\" has %d positions, not %d to %d; it is left empty",
                reel, rules->getSpinPrefix().c_str(), length, kMinReelPositions, kMaxReelPositions);
            continue;
        }
        // Without the reel background there is no parent for the sprites, so the reel keeps length
        // 0.
        if (!m_slotsBG) continue;
        for (int index = 0; index < length; ++index) {
            SlotItem* item = createReelItem(strip[index], reported);
            if (!item) continue;
            m_slotsBG->addChild(item, -1);
            // Rows go upwards with the index: index 7 is at 107 + 7 × 55 = 492. The height is cut
            // to a whole number so that sprites start on exact rows.
            const float y = static_cast<float>(static_cast<int>(m_bottomY + index * m_itemSpacing));
            item->setPosition(kReelX[reel], y);
            m_reelItems[reel][index] = item;
            item->setTag(strip[index]);
            applyPerspective(item, reel, y, kBuildDepth);
        }
        // A sprite that could not be made leaves a gap; the reel ends before it.
        while (m_reelLength[reel] < kMaxReelPositions && m_reelItems[reel][m_reelLength[reel]])
            ++m_reelLength[reel];
    }
    for (float& speed : m_reelSpeed) speed = 30.0f;
    // Done last, because placing the reels looks for the identifier among the sprites just built.
    setSlotCurrentPositions({kRestingIdentifier, kRestingIdentifier, kRestingIdentifier});
}

// Gives the count of sprites in a row from index 0, not the length of the machine's strip. The two
// differ when a sprite could not be made, and the length is 0 for a reel left empty or a reel
// number out of range.
int CustomSlotsUI::getReelLength(int reel) const {
    if (reel < 0 || reel >= kReelCount) return 0;
    return m_reelLength[reel];
}

// The index is checked against the table size, not the reel's length; slots past the end of the
// strip hold null, so the caller gets null there too.
SlotItem* CustomSlotsUI::getReelItem(int reel, int index) const {
    if (reel < 0 || reel >= kReelCount || index < 0 || index >= kMaxReelPositions) return nullptr;
    return m_reelItems[reel][index];
}

// --- labels ----------------------------------------------------------------------------------

void CustomSlotsUI::updateLabels() {
    updateMessage();
    if (m_bet) m_bet->setString(GameUtils::getFormattedStringFromNumber(m_currentBet));
    if (m_credit) m_credit->setString(GameUtils::getFormattedStringFromNumber(m_currentCredits));
    // Counts from the number shown now, so calling updateLabels again while a count is running
    // carries on from there without a jump.
    if (m_creditCountLabel) m_creditCountLabel->setCount(m_currentCredits, true);
    if (m_winnerPaid) m_winnerPaid->setString(GameUtils::getFormattedStringFromNumber(m_lastWin));
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    Label* rewards[] = {m_reward1.get(), m_reward2.get(), m_reward3.get(), m_reward4.get(),
                        m_reward5.get(), m_reward6.get(), m_reward7.get()};
    // The reward rows are keyed "1" to "7" while the array starts at 0. The texts depend on the
    // bet, so a change of bet has to come through here.
    for (int n = 0; n < 7; ++n) {
        if (rewards[n]) rewards[n]->setString(rules->getRewardLabel(std::to_string(n + 1), m_currentBet));
    }
    showRefusedButtons();
    const UserData::LevelProgress progress = UserData::getInstance()->getLevelProgress();
    if (m_levelLabel) m_levelLabel->setString(GameUtils::getStdStringWithFormat("Level %d", progress.level));
    if (m_levelBar) m_levelBar->setPercentage(progress.percent);
}

void CustomSlotsUI::updateMessage() {
    if (!m_message) return;
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    if (rules->isFreeSpin()) {
        m_message->setString(
            GameUtils::getStdStringWithFormat("Free Spins Remaining: %d", rules->getFreeSpinCount()));
    } else {
        m_message->setString("Good Luck!");
    }
}

// Only fetches the balance. The displays keep the old number until updateLabels is called.
void CustomSlotsUI::syncCredits() {
    m_currentCredits = UserData::getInstance()->getMyCredit();
}

void CustomSlotsUI::updateSpinButton() {
    checkForSpinButton(0);
}

// Keeps itself going while the double-earnings period lasts. With 90 seconds left it sets the 2x
// images and runs again after 90 seconds; by then the time is 0, so the plain images return and
// nothing more is scheduled. If the period was extended meanwhile, it simply waits for the new
// remainder. An image that cannot be made leaves the button's present one in place.
void CustomSlotsUI::checkForSpinButton(float /*elapsed*/) {
    const int remaining = UserData::getInstance()->getRemainingDoubleWinTime();
    const bool doubled = remaining > 0;
    if (m_spinButton) {
        if (Sprite* normal = Sprite::createWithSpriteFrameName(doubled ? "spin2x.png" : "spin.png"))
            m_spinButton->setNormalImage(normal);
        if (Sprite* selected = Sprite::createWithSpriteFrameName(doubled ? "spin2x_p.png" : "spin_p.png"))
            m_spinButton->setSelectedImage(selected);
        if (Sprite* disabled = Sprite::createWithSpriteFrameName(doubled ? "spin2x_p.png" : "spin_p.png"))
            m_spinButton->setDisabledImage(disabled);
    }
    if (doubled) scheduleOnce(&CustomSlotsUI::checkForSpinButton, static_cast<float>(remaining));
}

// --- controls --------------------------------------------------------------------------------

bool CustomSlotsUI::isBusy() const {
    // Each of these states refuses new spins, bet changes and the options popup. A new state that
    // must hold the screen belongs in this list, as the handlers and the button colours both rely
    // on it.
    return leaderboard_.isShown() || m_isAwaitingStore || m_isSpinRunning || m_isShowingWin || m_isNudging ||
           m_isMiniGamePending;
}

// Popups are recognised only by their local order among the screen's direct children. The
// refused-save banner lies one below kPopupZOrder, so it does not count and the keys still work
// under it.
bool CustomSlotsUI::hasOverlay() const {
    for (const RefPtr<Node>& child : getChildren()) {
        if (child->getLocalZOrder() >= kPopupZOrder) return true;
    }
    return false;
}

void CustomSlotsUI::showRefusedButtons() {
    const bool busy = isBusy();
    // During free spins the spin and bet buttons stay refused even between two spins, while the
    // other three open up as soon as the screen is not busy.
    const bool spinsRefused = busy || SlotsDataManager::sharedManager()->isFreeSpin();
    const std::pair<MenuItem*, bool> buttons[] = {
        {m_spinButton.get(), spinsRefused}, {m_changeBetButton.get(), spinsRefused},
        {m_leaderBoardButton.get(), busy},  {m_optionButton.get(), busy},
        {m_infoButton.get(), busy},
    };
    for (const auto& [button, refused] : buttons) {
        // A button skipped here keeps its old colour until the next call, because setting it now
        // would clash with the running animation.
        if (!button || button->getNumberOfRunningActions() > 0) continue;  // a press animation tints it
        button->setCascadeColorEnabled(true);
        button->setColor(refused ? kRefusedButtonColor : Color3B::WHITE);
    }
}

void CustomSlotsUI::changeBetSelector(Ref* sender) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // Refused before the button is animated, so a press that does nothing shows no reaction. The
    // bet is fixed during free spins.
    if (isBusy() || rules->isFreeSpin()) return;
    const VariantList& bets = *rules->getBetsArray();
    if (bets.empty()) return;
    GameUtils::animateButton(dynamic_cast<Node*>(sender));
    // Steps through the bets in a circle: with four steps, index 3 becomes 4 and wraps to 0. The
    // test for equality is enough because the index grows by one at a time and starts inside the
    // list.
    m_betIndex += 1;
    if (m_betIndex == static_cast<int>(bets.size())) m_betIndex = 0;
    m_currentBet = bets[m_betIndex].asInt();
    updateLabels();
}

void CustomSlotsUI::optionSelector(Ref* /*sender*/) {
    if (isBusy()) return;
    PopupUI* popup = PopupUI::createPopupUI();
    if (!popup) {
        log("CustomSlotsUI: the options popup cannot be built");
        return;
    }
    // At this order the popup counts as an overlay for hasOverlay, so Space, B and Back do not act
    // on the machine beneath it.
    addChild(popup, kPopupZOrder);
}

bool CustomSlotsUI::onTouchBegan(Touch* touch, Event* /*event*/) {
    // A touch outside the open leaderboard closes it. Returning true claims the touch, so its
    // later events come to this listener as well.
    leaderboard_.closeIfOutside(touch);
    return true;
}

void CustomSlotsUI::onTouchMoved(Touch* /*touch*/, Event* /*event*/) {}

void CustomSlotsUI::onTouchEnded(Touch* /*touch*/, Event* /*event*/) {}

void CustomSlotsUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* /*event*/) {
    switch (keyCode) {
        case EventKeyboard::KeyCode::KEY_BACK:
            // Back undoes one layer at a time: an open leaderboard is closed first, then an
            // overlay holds the screen, and only a bare screen leaves for the lobby.
            if (leaderboard_.isShown()) {
                leaderboard_.close();
            } else if (hasOverlay()) {
                // An overlay that does not handle Back itself keeps the screen where it is.
            } else {
                // Paid before the lobby is built, so the lobby shows the balance with this spin's pay.
                settleSpinOnLeave();
                Director::getInstance().replaceScene(
                    TransitionFade::create(kSceneFade, MainLobbyUI::createScene(), Color3B::BLACK));
            }
            break;
        case EventKeyboard::KeyCode::KEY_SPACE:
            // A touch could not reach a disabled button, nor the screen under a popup.
            if (!hasOverlay() && m_spinButton && m_spinButton->isEnabled() && m_spinButton->isVisible())
                spinSelector(m_spinButton.get());
            break;
        // The key goes through the same handler as the button, so the busy and free-spin checks in
        // changeBetSelector apply to it as well.
        case EventKeyboard::KeyCode::KEY_B:
            if (!hasOverlay() && m_changeBetButton && m_changeBetButton->isEnabled() &&
                m_changeBetButton->isVisible())
                changeBetSelector(m_changeBetButton.get());
            break;
        default:
            break;
    }
}
