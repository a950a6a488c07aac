/*
 * Plays the game through its own input queue, like a person who looks at the screen and then
 * presses something. Before a frame, beforeFrame takes a view of the screen, observe updates the
 * bot's memory, the ledger and the report from it, and act may begin one press, whose release
 * follows a frame later. Choices come from one seeded dice, so adding, removing or reordering a
 * draw changes the rest of a run. Plans for popups are made when they are first seen and carried
 * out later by the act methods.
 */
#include "autoplay/AutoplayBot.h"

#include <algorithm>
#include <climits>

#include "DesktopOverlay.h"
#include "DoubleEarning/DoubleEarningUI.h"
#include "GiftBox/GiftBoxUI.h"
#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "LobbyUI/MainLobbyUI.h"
#include "Match3Game/Match3UI.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "WheelMiniGame/WheelMiniGameUI.h"
#include "autoplay/AutoplayLedger.h"
#include "autoplay/AutoplayReport.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"

using autoplay::OverlayKind;
using autoplay::ScreenKind;
using autoplay::ScreenView;
using engine::EventKeyboard;

namespace {

// How a player paces: frames between seeing something and acting on it.
constexpr int kQuickLow = 3, kQuickHigh = 12;
constexpr int kReadLow = 10, kReadHigh = 40;

constexpr double kLeaveMidSpin = 1.0 / 60.0;   // of paid spins
constexpr double kLeaveAfterSpin = 1.0 / 120;  // of settled spins
constexpr double kOpenOptions = 1.0 / 150;     // of idle moments on a machine
constexpr double kNewTargetBet = 1.0 / 25;     // of idle moments
constexpr double kReckless = 0.1;              // of bet choices: the highest bet the credits allow
// The chances from here down to kTapLockedMachine are drawn once for a popup, an ad or a lobby
// visit and then remembered. Drawn anew in each frame, they would add up to near certainty.
constexpr double kAcceptVideo = 0.5;
constexpr double kLevelPopupToLobby = 0.15;
constexpr double kOptionsToLobby = 0.3;
constexpr double kToggleSound = 0.15;
constexpr double kTapInterstitial = 0.7;
constexpr double kLobbyOptions = 0.05;
constexpr double kTapLockedMachine = 0.04;
constexpr std::size_t kActionsKept = 40;
// Gift boxes waited for in a row without one showing up: there is no other way to get credits.
constexpr int kBrokeVisitsAllowed = 3;

// prefix has to equal what getSpinPrefix returns on that machine: enterMachine counts visits under
// the one and actLobby looks them up under the other.
struct LobbyMachine {
    int tag;
    const char* lockMember;  ///< null: always open
    const char* prefix;
};
// At least one entry must have no lock. actLobby picks from the open machines without testing for
// an empty list.
constexpr LobbyMachine kMachines[] = {
    {MainLobbyUI::kTagDelux, nullptr, "Delux"},
    {MainLobbyUI::kTagSuperSpin, "m_super_lock", "SuperSpin"},
    {MainLobbyUI::kTagFlerySpin, "m_flery_lock", "Flery"},
    {MainLobbyUI::kTagTenGrand, "m_tenGrand_lock", "TenGrand"},
    {MainLobbyUI::kTagTripleHundred, "m_triplehundred_lock", "TripleHundred"},
};

// Folds a value into the hash so that the order of the values counts as well. The unsigned
// arithmetic may wrap.
uint64_t mix(uint64_t hash, uint64_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash;
}

uint64_t pointerValue(const void* p) {
    // Stands for the identity of an object within this run. Addresses differ between runs, so a
    // digest made from them cannot be compared across runs.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

int labelNumber(engine::Node* node) {
    auto* label = dynamic_cast<engine::Label*>(node);
    long long value = 0;
    // A missing node, a node that is no label and an unreadable text all give 0, and a number too
    // large is held at INT_MAX.
    if (!label || !autoplay::readShownNumber(label->getString(), value)) return 0;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// "You have been awarded 1234 credits!": the number in the text.
int firstNumberIn(const std::string& text) {
    // Stays -1 while no number is found, which keeps "none" apart from an award of 0. A result too
    // large for an int is also reported as -1.
    long long value = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') continue;
        std::size_t end = i;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ',')) ++end;
        // Commas inside the run of digits belong to the number, so "1,234" is read in one piece
        // instead of stopping at 1.
        if (autoplay::readShownNumber(text.substr(i, end - i), value)) break;
        i = end;
    }
    return value < 0 || value > INT_MAX ? -1 : static_cast<int>(value);
}

bool shownMember(engine::Node* root, const char* member) {
    engine::Node* node = autoplay::findMember(root, member);
    return node && autoplay::isShown(node);
}

}  // namespace

// --- dice -------------------------------------------------------------------------------------

uint64_t AutoplayDice::next() {
    // splitmix64: the same numbers on every machine and library.
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

int AutoplayDice::below(int n) {
    // Gives 0 without using up a draw, and keeps the remainder below from dividing by zero.
    // Callers that use the result as an index still have to make sure their list is not empty.
    if (n < 1) return 0;
    return static_cast<int>(next() % static_cast<uint64_t>(n));
}

bool AutoplayDice::chance(double p) {
    // The top 53 bits scaled by 2^-53 give a number from 0 up to but not including 1. So a chance
    // of 0 never comes true and a chance of 1 always does.
    return static_cast<double>(next() >> 11) * 0x1.0p-53 < p;
}

// --- the bot ------------------------------------------------------------------------------------

AutoplayBot::AutoplayBot(uint64_t seed, AutoplayHost& host, AutoplayLedger& ledger, AutoplayReport& report)
    : dice_(seed ^ 0x5bd1e9955bd1e995ull), host_(host), ledger_(ledger), report_(report) {}

void AutoplayBot::note(const std::string& action) {
    actions_.push_back("frame " + std::to_string(host_.frame()) + ": " + action);
    // Keeps the latest 40 lines, dropping the oldest, so memory stays bounded however long the run
    // is.
    if (actions_.size() > kActionsKept) actions_.pop_front();
}

std::string AutoplayBot::recentActions() const {
    std::string out;
    for (const std::string& line : actions_) out += line + "\n";
    return out;
}

void AutoplayBot::rest(int low, int high) {
    // Holds back act until that frame, while observe goes on running. A second call replaces the
    // earlier pause and does not add to it.
    nextActionFrame_ = host_.frame() + static_cast<uint64_t>(dice_.between(low, high));
}

void AutoplayBot::tapAt(const engine::Vec2& point, const std::string& what) {
    // Queues just the start of the touch. The point is kept because beforeFrame ends the touch at
    // the same place one frame later, and starts nothing else until then.
    engine::EventDispatcher::getInstance().queueTouchBegan(0, point);
    touchDown_ = true;
    touchPoint_ = point;
    ++report_.touches;
    note("touch " + what);
}

bool AutoplayBot::tap(const engine::Node* node, const std::string& what) {
    // False means there was nothing to press, which lets callers fall through to another action.
    // True says that the touch was queued, not that the game reacted.
    if (!node) return false;
    tapAt(autoplay::centreOf(node), what);
    return true;
}

void AutoplayBot::typeKey(EventKeyboard::KeyCode key, const std::string& what) {
    engine::EventDispatcher::getInstance().queueKeyPressed(key);
    // Remembered so that beforeFrame can release the same key in the next frame.
    keyDown_ = true;
    key_ = key;
    ++report_.keys;
    note("key " + what);
}

int AutoplayBot::shownBet(const ScreenView& view) const {
    // Reads the bet from the label, as a player would, and not from the game's bet index. Away
    // from a machine, or with an unreadable label, it is 0.
    return view.slots ? labelNumber(autoplay::findMember(view.slots, "m_bet")) : 0;
}

void AutoplayBot::beforeFrame() {
    const ScreenView view = autoplay::lookAt(host_.desktopOverlay());
    // Observing comes before the early returns below, so short-lived events such as the start of a
    // spin are noticed while the bot rests or holds a press.
    observe(view);
    // A press begun in the last frame ends in this one, as a finger or a key does.
    if (touchDown_ || keyDown_) {
        if (touchDown_) engine::EventDispatcher::getInstance().queueTouchEnded(0, touchPoint_);
        if (keyDown_) engine::EventDispatcher::getInstance().queueKeyReleased(key_);
        // The release is what may start the spin, so its frame is the one observeSlots compares
        // with. Released at frame 100, a paid spin is seen running at frame 101.
        if (pressIsSpin_) spinPressFrame_ = host_.frame();
        // Judged at the release with the state just observed, so a Back press whose spin ended in
        // between is not counted as leaving mid-spin.
        if (pressIsBack_ && (spinning_ || busy_)) ++report_.midSpinLeaves;
        touchDown_ = keyDown_ = pressIsSpin_ = pressIsBack_ = false;
        return;
    }
    if (host_.frame() < nextActionFrame_) return;
    act(view);
}

// --- looking ------------------------------------------------------------------------------------

void AutoplayBot::observe(const ScreenView& view) {
    const DesktopOverlay* desktop = host_.desktopOverlay();
    const bool interstitial = desktop && desktop->isInterstitialShown();
    // Acts on the change from hidden to shown, so an ad is counted once however many frames it
    // stays.
    if (interstitial && !interstitialShown_) {
        ++report_.interstitials;
        tapInterstitial_ = dice_.chance(kTapInterstitial);
        rest(kReadLow, kReadHigh * 2);
    }
    interstitialShown_ = interstitial;

    if (view.screen != screen_) {
        screen_ = view.screen;
        overlay_ = nullptr;
        overlays_.clear();
        // Cleared so that a spin cut off by leaving the screen is not taken for one that settled
        // in observeSlots, which would draw for kLeaveAfterSpin.
        spinning_ = busy_ = false;
        if (view.kind == ScreenKind::Slots) enterMachine(view);
        // Gives the bot one new chance per lobby visit to open the settings and to try a locked
        // machine.
        if (view.kind == ScreenKind::Lobby) lobbyOptionsDone_ = lobbyLockedDone_ = false;
        if (view.screen) rest(kReadLow, kReadHigh);
    }
    // Overlays can lie over one another: each is met once, and keeps what the bot made of it while
    // another covers it.
    std::erase_if(overlays_, [&view](const OverlaySeen& seen) {
        // The count is capped at the length of the array before it is used as an end of range.
        // Overlays no longer in the view are forgotten here.
        const int shown = std::min(view.overlayCount, ScreenView::kMaxOverlays);
        return std::find(view.overlays, view.overlays + shown, seen.node) == view.overlays + shown;
    });
    if (view.overlay != overlay_) {
        auto entryOf = [this](const engine::Node* node) -> OverlaySeen* {
            for (OverlaySeen& seen : overlays_) {
                if (seen.node == node) return &seen;
            }
            return nullptr;
        };
        // plan_, prizeSeen_ and optionsToggled_ describe the overlay on top. When another one
        // takes its place they are stored in its entry, and read back when it is on top again. An
        // overlay that is gone has no entry left, so nothing is saved for it.
        if (OverlaySeen* covered = entryOf(overlay_)) {
            covered->plan = plan_;
            covered->prizeSeen = prizeSeen_;
            covered->toggled = optionsToggled_;
        }
        overlay_ = view.overlay;
        // A popup coming or going may have changed the credits, so the ledger gets another look at
        // the next quiet moment.
        quietChecked_ = false;
        OverlaySeen* again = entryOf(overlay_);
        // A new overlay made where a gone one was is not the old one.
        if (again && again->kind != view.overlayKind) {
            std::erase_if(overlays_, [this](const OverlaySeen& seen) { return seen.node == overlay_; });
            // The erase above may have moved or removed the entry this pointed to, so the pointer
            // must not be used again.
            again = nullptr;
        }
        if (again) {
            plan_ = again->plan;
            prizeSeen_ = again->prizeSeen;
            optionsToggled_ = again->toggled;
        } else if (overlay_) {
            plan_ = Plan::None;
            prizeSeen_ = optionsToggled_ = false;
            // Has to run before the entry is stored, because it sets the plan_ that is copied into
            // it.
            observeOverlay(view);
            overlays_.push_back(OverlaySeen{overlay_, view.overlayKind, plan_, prizeSeen_, optionsToggled_});
        }
        if (overlay_) rest(kReadLow, kReadHigh);
    }
    // Comes after the overlay bookkeeping, since it reads and sets prizeSeen_, which by now
    // belongs to the overlay on top.
    if (view.kind == ScreenKind::Slots) observeSlots(view);

    // Condenses the state that shows the game moving into one number: scene, overlay, spin flags,
    // bet, credits, free spins and the progress inside a popup. As long as none of these changes,
    // the number stays the same from frame to frame. A new kind of popup with progress of its own
    // needs a case in the switch below, or its steps go unnoticed.
    uint64_t digest = mix(0, pointerValue(view.scene));
    digest = mix(digest, static_cast<uint64_t>(view.kind));
    digest = mix(digest, pointerValue(view.overlay));
    digest = mix(digest, (interstitial ? 1u : 0u) | (desktop && desktop->isVideoPlaying() ? 2u : 0u));
    if (view.slots) {
        CustomSlotsUI& slots = *view.slots;
        // Each flag has a bit of its own, so two flags swapping between frames still change the
        // digest.
        digest = mix(digest, (slots.isSpinRunning() ? 1u : 0u) | (slots.isNudging() ? 2u : 0u) |
                                 (slots.isShowingWin() ? 4u : 0u) | (slots.isMiniGamePending() ? 8u : 0u) |
                                 (slots.isLeaderBoardShown() ? 16u : 0u));
        digest = mix(digest, static_cast<uint64_t>(slots.getBetIndex()));
        digest = mix(digest, static_cast<uint64_t>(slots.getCurrentCredits()));
        digest = mix(digest, static_cast<uint64_t>(SlotsDataManager::sharedManager()->getFreeSpinCount()));
    }
    if (view.lobby) digest = mix(digest, view.lobby->isLeaderBoardShown() ? 1u : 0u);
    switch (view.overlayKind) {
        case OverlayKind::GiftBox:
            digest = mix(digest, static_cast<GiftBoxUI*>(view.overlay)->isResultShown() ? 1u : 0u);
            break;
        case OverlayKind::RandomBox:
            digest =
                mix(digest, static_cast<uint64_t>(static_cast<RandomBoxUI*>(view.overlay)->getOpenedCount()));
            break;
        case OverlayKind::Match3: {
            auto* game = static_cast<Match3UI*>(view.overlay);
            // The large step for a finished game keeps it apart from the mere number of tiles
            // turned up.
            uint64_t faceUp = game->isGameOver() ? 1000u : 0u;
            for (int i = 0; i < Match3UI::kTileCount; ++i)
                faceUp += game->getTileType(i) != Match3UI::kFaceDown;
            digest = mix(digest, faceUp);
            break;
        }
        case OverlayKind::Wheel: {
            auto* wheel = static_cast<WheelMiniGameUI*>(view.overlay);
            digest =
                mix(digest, (wheel->isSpinning() ? 1u : 0u) | (wheel->getRewardType().empty() ? 0u : 2u));
            break;
        }
        case OverlayKind::DoubleEarning:
            digest = mix(digest, shownMember(view.overlay, "m_popup") ? 1u : 0u);
            break;
        case OverlayKind::Options:
            if (auto* toggle = static_cast<PopupUI*>(view.overlay)->getSoundToggle())
                digest = mix(digest, toggle->getSelectedIndex());
            break;
        default:
            break;
    }
    signature_ = digest;
}

void AutoplayBot::enterMachine(const ScreenView& view) {
    machine_ = SlotsDataManager::sharedManager()->getSpinPrefix();
    ledger_.machineEntered();
    ++report_.machineVisits[machine_];
    // Lists a machine once, in the order of first visits.
    if (std::find(visited_.begin(), visited_.end(), machine_) == visited_.end()) visited_.push_back(machine_);
    note("on machine " + machine_);
    leaveWhenIdle_ = false;
    leaveMidSpinAt_ = 0;
    betPressesInRow_ = 0;
    quietChecked_ = false;
    // This flag covers one visit. brokeVisits_ is left alone here, since it counts waits over
    // several visits until a gift box shows its result.
    wentBroke_ = false;
    chooseTargetBet(view.slots->getCurrentCredits(), dice_.chance(kReckless));
}

// Picks the bet that actIdleSlots then steps towards. With 400 credits a careful choice is any
// step up to 400 / 20 = 20, at random; a reckless one is the highest step within 400. The careful
// limit never falls below the lowest step, so with 40 credits and a lowest step of 5 the limit is
// 5 instead of 2.
void AutoplayBot::chooseTargetBet(double balance, bool reckless) {
    const engine::VariantList& bets = *SlotsDataManager::sharedManager()->getBetsArray();
    std::vector<int> fitting;
    int lowest = INT_MAX;
    for (const engine::Variant& step : bets) lowest = std::min(lowest, step.asInt());
    // A careful player keeps twenty bets in hand; a reckless one bets what the credits allow.
    const double limit = reckless ? balance : std::max(static_cast<double>(lowest), balance / 20.0);
    for (const engine::Variant& step : bets) {
        if (step.asInt() >= 1 && step.asInt() <= limit) fitting.push_back(step.asInt());
    }
    if (fitting.empty()) {
        // Nothing fits, so the lowest step is the target even if the credits do not cover it; an
        // empty bet list gives 0. actIdleSlots checks the balance before betting.
        targetBet_ = lowest == INT_MAX ? 0 : lowest;
    } else if (reckless) {
        targetBet_ = *std::max_element(fitting.begin(), fitting.end());
    } else {
        targetBet_ = fitting[static_cast<std::size_t>(dice_.below(static_cast<int>(fitting.size())))];
    }
}

void AutoplayBot::observeSlots(const ScreenView& view) {
    CustomSlotsUI& slots = *view.slots;
    const bool spinning = slots.isSpinRunning();
    // Spins are recognised by isSpinRunning turning true between two looks, so each is booked
    // once, whether the bot or the game started it.
    if (spinning && !spinning_) {
        // Started in the frame just run: paid when the bot's press landed in that frame.
        AutoplayStartedSpin spin;
        // Tells a paid spin from one the game started by itself. With the press released at frame
        // 100 and the spin first seen at 101, 100 + 1 == 101 makes it paid.
        spin.paid = spinPressFrame_ + 1 == host_.frame();
        // A paid spin is booked at the bet read when the press was made; for another the label is
        // read now.
        spin.bet = spin.paid ? spinPressBet_ : shownBet(view);
        spin.machine = machine_;
        spin.frame = host_.frame() - 1;
        ledger_.spinStarted(spin);
        betPressesInRow_ = 0;
        // The credits are about to change, so the ledger has to check them again once the machine
        // is idle.
        quietChecked_ = false;
        if (spin.paid && dice_.chance(kLeaveMidSpin)) {
            // Sets a moment 5 to 150 frames ahead. The spin may be over by then, in which case
            // actSlots drops the plan. Zero means no plan.
            leaveMidSpinAt_ = host_.frame() + static_cast<uint64_t>(dice_.between(5, 150));
        }
    }
    // A settled spin is the change from running to not running. The leave itself waits for
    // actIdleSlots, after popups and free spins are done.
    if (!spinning && spinning_ && dice_.chance(kLeaveAfterSpin)) leaveWhenIdle_ = true;
    spinning_ = spinning;
    busy_ = slots.isBusy();

    // Prizes as the screens show them, once each.
    if (!view.overlay || prizeSeen_) return;
    switch (view.overlayKind) {
        case OverlayKind::GiftBox: {
            auto* gift = static_cast<GiftBoxUI*>(view.overlay);
            if (!gift->isResultShown()) break;
            auto* label = dynamic_cast<engine::Label*>(autoplay::findMember(gift, "m_giftLabel"));
            const int amount = label ? firstNumberIn(label->getString()) : -1;
            prizeSeen_ = true;
            ++report_.giftBoxes;
            // A box did arrive, so the count of waits in vain starts over.
            brokeVisits_ = 0;
            // An unreadable text gives -1. The box is still counted, but no amount is passed to
            // the ledger.
            if (amount >= 0) {
                report_.giftBoxCredits += amount;
                ledger_.prizeSeen(PrizeKind::GiftBox, amount);
            }
            note("gift box shows " + std::to_string(amount) + " credits");
            break;
        }
        case OverlayKind::RandomBox: {
            auto* box = static_cast<RandomBoxUI*>(view.overlay);
            if (box->getOpenedCount() < RandomBoxUI::kBoxesToOpen) break;
            prizeSeen_ = true;
            // The screen shows a multiple of the bet, so a total of 12 at a bet of 5 is booked as
            // 60 credits. Match-three and the wheel's credit prize are worked out in the same way.
            const int amount = box->getTotalReward() * shownBet(view);
            report_.bonusPrizes += amount;
            ledger_.prizeSeen(PrizeKind::RandomBox, amount);
            note("random box shows x" + std::to_string(box->getTotalReward()));
            break;
        }
        case OverlayKind::Match3: {
            auto* game = static_cast<Match3UI*>(view.overlay);
            if (!game->isGameOver()) break;
            prizeSeen_ = true;
            const int amount = game->getReward() * shownBet(view);
            report_.bonusPrizes += amount;
            ledger_.prizeSeen(PrizeKind::MatchThree, amount);
            note("match-three shows x" + std::to_string(game->getReward()));
            break;
        }
        case OverlayKind::Wheel: {
            auto* wheel = static_cast<WheelMiniGameUI*>(view.overlay);
            if (wheel->getRewardType().empty()) break;
            prizeSeen_ = true;
            // Credits and free spins are booked separately, since the wheel's free spins are a
            // number of spins and are not multiplied by the bet. A different reward type is just
            // noted.
            if (wheel->getRewardType() == "credit") {
                const int amount = wheel->getRewardAmount() * shownBet(view);
                report_.bonusPrizes += amount;
                ledger_.prizeSeen(PrizeKind::WheelCredit, amount);
            } else if (wheel->getRewardType() == "freeSpins") {
                report_.wheelFreeSpins += wheel->getRewardAmount();
                ledger_.wheelFreeSpinsSeen(wheel->getRewardAmount());
            }
            note("wheel shows " + wheel->getRewardType() + " " + std::to_string(wheel->getRewardAmount()));
            break;
        }
        default:
            break;
    }
}

// Runs once for an overlay, when it first lies on top. It counts it and, for popups that offer a
// choice, settles plan_; the pressing is left to actOverlay and actOptions.
void AutoplayBot::observeOverlay(const ScreenView& view) {
    engine::Node* overlay = view.overlay;
    switch (view.overlayKind) {
        case OverlayKind::RandomBox:
            ++report_.bonusGames["random_box"];
            break;
        case OverlayKind::Wheel:
            ++report_.bonusGames["wheel"];
            break;
        case OverlayKind::Match3:
            ++report_.bonusGames["match3"];
            break;
        case OverlayKind::DoubleEarning:
            // One kind of overlay has two faces: with m_popup shown it is the offer of a video,
            // without it the confirmation that one was watched.
            if (shownMember(overlay, "m_popup")) {
                ++report_.offersShown;
                plan_ = dice_.chance(kAcceptVideo) ? Plan::Accept : Plan::Decline;
            } else {
                ++report_.videosWatched;
                // The time goes along because the ledger is told when the reward was seen, by the
                // host's clock.
                ledger_.videoRewardSeen(host_.nowSeconds());
                plan_ = Plan::Close;
            }
            break;
        case OverlayKind::LevelUp: {
            ++report_.levelPopups;
            // The popup may or may not award credits. The label is read only when the credits part
            // is on show; otherwise the amount is 0.
            const bool credit = shownMember(overlay, "m_creditsWinNode");
            const int credits = credit ? labelNumber(autoplay::findMember(overlay, "m_creditsLabel")) : 0;
            ledger_.levelPopupSeen(credit, credits);
            plan_ = dice_.chance(kLevelPopupToLobby) ? Plan::Lobby : Plan::Close;
            break;
        }
        case OverlayKind::Options:
            ++report_.optionsOpened;
            if (dice_.chance(kToggleSound)) {
                plan_ = Plan::ToggleThenClose;
            } else {
                // Over the lobby there is no machine to leave, so the plan is to close, and no
                // number is drawn for it.
                plan_ = view.slots && dice_.chance(kOptionsToLobby) ? Plan::Lobby : Plan::Close;
            }
            break;
        default:
            break;
    }
    note(std::string("sees ") + autoplay::overlayName(view.overlayKind));
}

// --- acting -------------------------------------------------------------------------------------

void AutoplayBot::act(const ScreenView& view) {
    const DesktopOverlay* desktop = host_.desktopOverlay();
    // Videos and ads are dealt with before the game's own screens, so nothing underneath is
    // pressed while one is up.
    if (desktop && desktop->isVideoPlaying()) return;  // watching
    if (desktop && desktop->isInterstitialShown()) {
        // The choice was made when the ad appeared. If it was not to tap, the bot does nothing
        // until the ad is gone.
        if (tapInterstitial_) {
            // The middle of a 480 by 854 screen.
            tapAt(engine::Vec2(240, 427), "the interstitial ad");
            rest(kQuickLow, kQuickHigh);
        }
        return;
    }
    switch (view.kind) {
        case ScreenKind::Lobby:
            actLobby(view);
            break;
        case ScreenKind::Slots:
            actSlots(view);
            break;
        default:
            break;  // the splash and fades run by themselves; an unknown screen is not touched
    }
}

void AutoplayBot::actLobby(const ScreenView& view) {
    MainLobbyUI* lobby = view.lobby;
    // A popup takes precedence over the lobby's buttons. Kinds other than the options and the
    // leaderboard are waited out.
    if (view.overlay) {
        if (view.overlayKind == OverlayKind::Options) actOptions(view.overlay, false);
        if (view.overlayKind == OverlayKind::Leaderboard && lobby->isLeaderBoardShown())
            typeKey(EventKeyboard::KeyCode::KEY_BACK, "Back to close the leaderboard");
        rest(kQuickLow, kQuickHigh);
        return;
    }
    if (!lobbyOptionsDone_) {
        // Marked as done before the draw, so the visit gets a single chance whatever comes of it.
        // If the button is not found, the bot goes on to choose a machine.
        lobbyOptionsDone_ = true;
        if (dice_.chance(kLobbyOptions) && tap(autoplay::findShownItemByTag(lobby, MainLobbyUI::kTagSettings),
                                               "the lobby's settings button")) {
            rest(kQuickLow, kQuickHigh);
            return;
        }
    }
    std::vector<const LobbyMachine*> open, locked;
    for (const LobbyMachine& machine : kMachines) {
        // A machine is locked while its lock picture is shown, which is read from the screen and
        // not from the player's data.
        const bool isLocked = machine.lockMember && shownMember(lobby, machine.lockMember);
        (isLocked ? locked : open).push_back(&machine);
    }
    if (!lobbyLockedDone_) {
        lobbyLockedDone_ = true;
        if (!locked.empty() && dice_.chance(kTapLockedMachine)) {
            const LobbyMachine* machine =
                locked[static_cast<std::size_t>(dice_.below(static_cast<int>(locked.size())))];
            if (tap(autoplay::findShownItemByTag(lobby, machine->tag),
                    std::string("the locked machine ") + machine->prefix)) {
                // Counted after the tap was queued. The bot then rests and picks an open machine
                // on a later turn.
                ++report_.lockedMachineTaps;
                rest(kReadLow, kReadHigh);
                return;
            }
        }
    }
    // Half the time the machine played least so far, else any open one.
    const LobbyMachine* choice = open[static_cast<std::size_t>(dice_.below(static_cast<int>(open.size())))];
    if (dice_.chance(0.5)) {
        // Machines without a visit count as 0. The strict comparison lets the earliest in the
        // table win a tie: visits of 3, 1 and 1 choose the second.
        int64_t fewest = INT64_MAX;
        for (const LobbyMachine* machine : open) {
            auto found = report_.machineVisits.find(machine->prefix);
            const int64_t visits = found == report_.machineVisits.end() ? 0 : found->second;
            if (visits < fewest) {
                fewest = visits;
                choice = machine;
            }
        }
    }
    // Should the button be missing, nothing is pressed and the bot tries again after the pause.
    tap(autoplay::findShownItemByTag(lobby, choice->tag), std::string("the machine ") + choice->prefix);
    rest(kReadLow, kReadHigh);
}

void AutoplayBot::actOptions(engine::Node* popup, bool overSlots) {
    if (plan_ == Plan::ToggleThenClose && !optionsToggled_) {
        // Set before the tap, so the switch is tried once and later calls go on to close the
        // popup. If the switch is not found, this same call closes it.
        optionsToggled_ = true;
        if (tap(autoplay::findShownItemByTag(popup, PopupUI::kTagSound), "the sound switch")) {
            ++report_.soundToggles;
            return;
        }
    }
    // overSlots is false when the popup lies over the lobby, where going to the lobby has no
    // meaning.
    if (plan_ == Plan::Lobby && overSlots) {
        if (tap(autoplay::findShownItemByTag(popup, PopupUI::kTagLobby),
                "the options popup's Lobby button")) {
            ++report_.optionsToLobby;
            return;
        }
    }
    // Reached by the plan to close, after the sound was switched, and when a wanted button was not
    // there, so the popup does not stay open for lack of a button.
    tap(autoplay::findShownItemByTag(popup, PopupUI::kTagClose), "the options popup's close button");
}

void AutoplayBot::actSlots(const ScreenView& view) {
    CustomSlotsUI& slots = *view.slots;
    // A popup comes first even if the machine is busy, because the machine may be waiting for it.
    if (view.overlay) {
        actOverlay(view);
        return;
    }
    if (slots.isBusy()) {
        // Leaves only while the reels still spin or nudge. A machine busy with something else,
        // such as showing a win, is left to finish.
        if (leaveMidSpinAt_ != 0 && host_.frame() >= leaveMidSpinAt_ &&
            (slots.isSpinRunning() || slots.isNudging())) {
            leaveMidSpinAt_ = 0;
            ++report_.machineLeaves;
            typeKey(EventKeyboard::KeyCode::KEY_BACK, "Back in the middle of the spin");
            // Marks the press, so that beforeFrame can count a leave in mid-spin when the key is
            // released.
            pressIsBack_ = true;
        }
        return;
    }
    // The machine came to rest before the planned moment, so the plan must not carry over to the
    // next spin.
    leaveMidSpinAt_ = 0;
    // Free spins play themselves; leaving now would lose them.
    if (SlotsDataManager::sharedManager()->isFreeSpin()) return;
    actIdleSlots(view);
}

// Makes at most one press per call and then rests. Where a popup is running by itself, the case
// returns without a press or a pause and looks again in the next frame.
void AutoplayBot::actOverlay(const ScreenView& view) {
    engine::Node* overlay = view.overlay;
    switch (view.overlayKind) {
        case OverlayKind::GiftBox: {
            auto* gift = static_cast<GiftBoxUI*>(overlay);
            // The box takes two presses: first its button, then, once the amount is on show, the
            // result itself to dismiss it.
            if (!gift->isResultShown()) {
                tap(autoplay::findShownItem(gift, [](const engine::MenuItem&) { return true; }),
                    "the gift box's button");
            } else {
                tap(autoplay::findMember(gift, "m_giftResultAlertSprite"), "the gift box's result");
            }
            rest(kReadLow, kReadHigh);
            return;
        }
        case OverlayKind::RandomBox: {
            auto* box = static_cast<RandomBoxUI*>(overlay);
            if (box->getOpenedCount() >= RandomBoxUI::kBoxesToOpen) return;
            // Collects the boxes still closed and picks one at random, so no turn is spent on a
            // box already opened. The empty test below protects the index.
            std::vector<int> closed;
            for (int i = 0; i < RandomBoxUI::kBoxCount; ++i) {
                if (box->isBoxClosed(i)) closed.push_back(i);
            }
            if (closed.empty()) return;
            const int pick = closed[static_cast<std::size_t>(dice_.below(static_cast<int>(closed.size())))];
            tap(autoplay::findShownItemByTag(box, RandomBoxUI::kFirstBoxTag + pick),
                "box " + std::to_string(pick + 1));
            rest(kReadLow, kReadHigh);
            return;
        }
        case OverlayKind::Wheel: {
            auto* wheel = static_cast<WheelMiniGameUI*>(overlay);
            if (wheel->isSpinning()) return;
            tap(autoplay::findShownItem(wheel, [](const engine::MenuItem&) { return true; }),
                "the wheel's spin button");
            rest(kReadLow, kReadHigh);
            return;
        }
        case OverlayKind::Match3: {
            auto* game = static_cast<Match3UI*>(overlay);
            if (game->isGameOver()) return;
            std::vector<int> faceDown;
            for (int i = 0; i < Match3UI::kTileCount; ++i) {
                // A tile without a node cannot be tapped, so it is left out even if it counts as
                // face down.
                if (game->getTileType(i) == Match3UI::kFaceDown && game->getTile(i)) faceDown.push_back(i);
            }
            if (faceDown.empty()) return;
            const int pick =
                faceDown[static_cast<std::size_t>(dice_.below(static_cast<int>(faceDown.size())))];
            tap(game->getTile(pick), "tile " + std::to_string(pick + 1));
            // Rests 5 to 18 frames, a little longer than for a plain button.
            rest(kQuickLow + 2, kQuickHigh + 6);
            return;
        }
        case OverlayKind::DoubleEarning: {
            const bool offer = shownMember(overlay, "m_popup");
            engine::MenuItem* button = nullptr;
            if (offer && plan_ == Plan::Accept) {
                button = autoplay::findShownItemByTag(overlay, DoubleEarningUI::kTagWatchVideo);
            } else {
                // Either of two buttons turns the popup away. One is picked at random, and if it
                // is not on show both are tried in turn, as a given face of the popup may have
                // just one of them.
                button = autoplay::findShownItemByTag(
                    overlay, dice_.chance(0.5) ? DoubleEarningUI::kTagNoThanks : DoubleEarningUI::kTagClose);
                if (!button) button = autoplay::findShownItemByTag(overlay, DoubleEarningUI::kTagNoThanks);
                if (!button) button = autoplay::findShownItemByTag(overlay, DoubleEarningUI::kTagClose);
                if (offer) ++report_.offersDeclined;
            }
            tap(button, offer ? (plan_ == Plan::Accept ? "watch the video" : "decline the offer")
                              : "close the confirmation");
            rest(kReadLow, kReadHigh);
            return;
        }
        case OverlayKind::Options:
            actOptions(overlay, true);
            rest(kQuickLow, kQuickHigh);
            return;
        case OverlayKind::LevelUp:
            // The tap is part of the condition, so a missing lobby button falls through to the
            // close button.
            if (plan_ == Plan::Lobby &&
                tap(autoplay::findShownItemByTag(overlay, LevelUnlockPopupUI::kTagLobby),
                    "the level-up popup's lobby button")) {
                ++report_.levelPopupToLobby;
            } else {
                tap(autoplay::findShownItemByTag(overlay, LevelUnlockPopupUI::kTagClose),
                    "the level-up popup's close button");
            }
            rest(kReadLow, kReadHigh);
            return;
        case OverlayKind::Leaderboard:
            typeKey(EventKeyboard::KeyCode::KEY_BACK, "Back to close the leaderboard");
            rest(kQuickLow, kQuickHigh);
            return;
        default:
            return;  // not a screen this bot knows: left alone
    }
}

// Goes through what an idle player might do, in order of urgency: wait for the counter, check the
// ledger, fetch credits when broke, leave, open the options, set the bet, spin. A step that
// presses something returns, so there is one press per call. The spin comes last because it needs
// the right bet on the label and enough credits.
void AutoplayBot::actIdleSlots(const ScreenView& view) {
    CustomSlotsUI& slots = *view.slots;
    // A player glances at the credits once they stop counting.
    if (CountLabel* credits = slots.getCreditCountLabel(); credits && credits->isCounting()) return;
    // The ledger compares at a quiet point, once per quiet spell. Entering a machine, a starting
    // spin or a change of popup opens a new spell.
    if (!quietChecked_) {
        quietChecked_ = true;
        ledger_.quietPoint(slots);
    }

    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const engine::VariantList& bets = *rules->getBetsArray();
    int lowest = INT_MAX;
    for (const engine::Variant& step : bets) lowest = std::min(lowest, step.asInt());
    const double balance = slots.getCurrentCredits();

    // An empty bet list leaves lowest at INT_MAX and is handled like having no credits, since no
    // spin could be paid.
    if (lowest == INT_MAX || balance < lowest) {
        // No credits and no free spins: wait for the gift box, then come back for it.
        if (!wentBroke_) {
            wentBroke_ = true;
            // Three waits in a row are allowed; the fourth time without a gift box in between ends
            // the run.
            if (++brokeVisits_ > kBrokeVisitsAllowed) {
                host_.giveUp("the credits are gone and no gift box came after " +
                             std::to_string(kBrokeVisitsAllowed) + " waits");
                return;
            }
            const double last = UserData::getInstance()->getGiftBoxLastShownTime();
            // Three hours and one second after the last gift box. With the last one at 1000 and
            // the clock at 5000, it is due at 11801 and the clock moves on by 6801 seconds.
            const int64_t due = static_cast<int64_t>(last) + 10801;
            const int64_t now = host_.nowSeconds();
            // A last time of 0 means there is no earlier box to count from, so the clock stays. It
            // is never moved backwards.
            if (last != 0 && now < due) {
                host_.moveClockForward(due - now);
                note("waits " + std::to_string(due - now) + " s for the gift box");
            }
            ++report_.giftBoxWaits;
        }
        ++report_.machineLeaves;
        typeKey(EventKeyboard::KeyCode::KEY_BACK, "Back to fetch the gift box");
        rest(kReadLow, kReadHigh);
        return;
    }

    if (leaveWhenIdle_) {
        leaveWhenIdle_ = false;
        ++report_.machineLeaves;
        typeKey(EventKeyboard::KeyCode::KEY_BACK, "Back to the lobby");
        rest(kReadLow, kReadHigh);
        return;
    }
    if (dice_.chance(kOpenOptions)) {
        // If the button is not found, the turn goes on to the bet and the spin.
        if (tap(autoplay::findMember(&slots, "m_optionButton"), "the options button")) {
            rest(kQuickLow, kQuickHigh);
            return;
        }
    }

    const int bet = shownBet(view);
    // A new mind about the bet only once the last one is set, or the presses would never end.
    const int targetBefore = targetBet_;
    if (bet == targetBet_ && dice_.chance(kNewTargetBet)) chooseTargetBet(balance, dice_.chance(kReckless));
    // Losses may have brought the credits below the target. The reckless choice then takes the
    // highest step still affordable; the test above made sure that the lowest step is covered.
    if (targetBet_ > balance) chooseTargetBet(balance, true);
    // The presses are counted towards one target; a new one starts the count again.
    if (targetBet_ != targetBefore) betPressesInRow_ = 0;
    if (bet != targetBet_ || bet > balance) {
        // Every step comes round within one cycle of presses; more means the label lies.
        if (++betPressesInRow_ > 2 * static_cast<int>(bets.size()) + 2) {
            host_.giveUp("the bet label never showed the bet " + std::to_string(targetBet_) + " after " +
                         std::to_string(betPressesInRow_ - 1) + " presses of the bet button");
            return;
        }
        ++report_.betChanges;
        const std::string why =
            " (bet " + std::to_string(bet) + ", wanted " + std::to_string(targetBet_) + ")";
        // The button and the B key are used equally often, so both ways of changing the bet get
        // exercised.
        if (dice_.chance(0.5)) {
            tap(autoplay::findMember(&slots, "m_changeBetButton"), "the bet button" + why);
        } else {
            typeKey(EventKeyboard::KeyCode::KEY_B, "B" + why);
        }
        rest(kQuickLow, kQuickHigh);
        return;
    }

    // Kept for observeSlots, which books the paid spin a little later and needs the bet as it was
    // at the press.
    spinPressBet_ = bet;
    // Six times in ten the button is used, otherwise the Space key, which also steps in when the
    // button cannot be found.
    if (dice_.chance(0.6) &&
        tap(autoplay::findMember(&slots, "m_spinButton"), "the spin button at bet " + std::to_string(bet))) {
        pressIsSpin_ = true;
    } else {
        typeKey(EventKeyboard::KeyCode::KEY_SPACE, "Space at bet " + std::to_string(bet));
        // Tells beforeFrame to note the frame of the release. Without it observeSlots would book
        // the spin as unpaid.
        pressIsSpin_ = true;
    }
    rest(kQuickLow, kQuickHigh);
}
