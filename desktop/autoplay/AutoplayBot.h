#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "autoplay/AutoplayScreens.h"
#include "engine/scene/EventKeyboard.h"
#include "engine/scene/Geometry.h"

class AutoplayLedger;
struct AutoplayReport;
class DesktopOverlay;
namespace engine {
class Node;
}

/// The bot's own dice: reproducible from a seed and apart from the game's draws, so the game sees
/// the same random numbers whatever the bot decides.
class AutoplayDice {
public:
    explicit AutoplayDice(uint64_t seed) : state_(seed) {}
    uint64_t next();
    /// A whole number from 0 to n − 1 (0 when n < 1).
    int below(int n);
    /// A whole number from low to high, both included.
    int between(int low, int high) { return low + below(high - low + 1); }
    /// True with the probability p.
    bool chance(double p);

private:
    uint64_t state_;
};

/// What the bot needs of the frame loop it rides on.
class AutoplayHost {
public:
    virtual ~AutoplayHost() = default;
    /// Frames run so far; events queued now are dispatched in the frame of this number.
    virtual uint64_t frame() const = 0;
    /// The game's clock in whole seconds.
    virtual int64_t nowSeconds() const = 0;
    /// Moves the game's clock forward, as a player who waits.
    virtual void moveClockForward(int64_t seconds) = 0;
    /// The desktop's ads and toasts over the running scene (may be null).
    virtual const DesktopOverlay* desktopOverlay() const = 0;
    /// Ends the run as stuck, with the reason.
    virtual void giveUp(const std::string& reason) = 0;
};

/// Plays the real screens as a player would: it looks at the screen shown before every frame and,
/// when a player would act, touches a button, tile or box (at its centre, through the event
/// dispatcher) or types a key. It walks from the splash into the lobby, opens unlocked machines
/// (varying them), sets bets, spins, answers every popup, plays every bonus game, sometimes leaves a
/// machine (now and then in the middle of a spin), and when the credits are gone waits for the
/// gift box. What it sees goes to the ledger and the report.
class AutoplayBot {
public:
    AutoplayBot(uint64_t seed, AutoplayHost& host, AutoplayLedger& ledger, AutoplayReport& report);

    /// Runs before every frame: finishes a touch or key begun in the last frame, looks at the
    /// screen and acts when it is time.
    void beforeFrame();
    /// A digest of what the screen shows; it changes whenever something happens on it.
    uint64_t signature() const { return signature_; }
    /// The bot's last actions, oldest first, one line each.
    std::string recentActions() const;

private:
    enum class Plan { None, Accept, Decline, Close, Lobby, ToggleThenClose };

    void observe(const autoplay::ScreenView& view);
    void observeSlots(const autoplay::ScreenView& view);
    void observeOverlay(const autoplay::ScreenView& view);
    void act(const autoplay::ScreenView& view);
    void actLobby(const autoplay::ScreenView& view);
    void actSlots(const autoplay::ScreenView& view);
    void actOverlay(const autoplay::ScreenView& view);
    void actOptions(engine::Node* popup, bool overSlots);
    void actIdleSlots(const autoplay::ScreenView& view);
    void enterMachine(const autoplay::ScreenView& view);
    void chooseTargetBet(double balance, bool reckless);

    bool tap(const engine::Node* node, const std::string& what);
    void tapAt(const engine::Vec2& point, const std::string& what);
    void typeKey(engine::EventKeyboard::KeyCode key, const std::string& what);
    void note(const std::string& action);
    void rest(int low, int high);
    /// The bet the slot screen's bet label shows (0 when it shows none).
    int shownBet(const autoplay::ScreenView& view) const;

    AutoplayDice dice_;
    AutoplayHost& host_;
    AutoplayLedger& ledger_;
    AutoplayReport& report_;

    // Input in progress: a touch or key begun last frame ends this frame.
    bool touchDown_ = false;
    engine::Vec2 touchPoint_;
    bool keyDown_ = false;
    engine::EventKeyboard::KeyCode key_ = engine::EventKeyboard::KeyCode::KEY_NONE;
    bool pressIsSpin_ = false;
    bool pressIsBack_ = false;
    uint64_t spinPressFrame_ = UINT64_MAX;
    int spinPressBet_ = 0;
    uint64_t nextActionFrame_ = 0;

    // What was seen last time.
    engine::Node* screen_ = nullptr;
    engine::Node* overlay_ = nullptr;
    bool interstitialShown_ = false;
    bool tapInterstitial_ = false;
    bool spinning_ = false;
    bool busy_ = false;
    uint64_t signature_ = 0;

    // Per slot screen.
    std::string machine_;
    int targetBet_ = 0;
    int betPressesInRow_ = 0;
    bool leaveWhenIdle_ = false;
    uint64_t leaveMidSpinAt_ = 0;
    bool quietChecked_ = false;
    bool wentBroke_ = false;
    int brokeVisits_ = 0;

    // The overlay on top, and what the bot made of it.
    Plan plan_ = Plan::None;
    bool prizeSeen_ = false;
    bool optionsToggled_ = false;
    // Every overlay on the screen so far, on top or covered.
    struct OverlaySeen {
        engine::Node* node = nullptr;
        autoplay::OverlayKind kind = autoplay::OverlayKind::None;
        Plan plan = Plan::None;
        bool prizeSeen = false;
        bool toggled = false;
    };
    std::vector<OverlaySeen> overlays_;

    // Per lobby.
    bool lobbyOptionsDone_ = false;
    bool lobbyLockedDone_ = false;
    std::vector<std::string> visited_;

    std::deque<std::string> actions_;
};
