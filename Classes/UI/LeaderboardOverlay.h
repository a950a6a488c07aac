#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/scene/Touch.h"
#include "engine/scene/WebView.h"

/// The online leaderboard page over a screen: the player's score posted, the page in a web view
/// with its close button, the screen dimmed beneath. A touch outside the page, the close button or
/// the screen's Back key close it; closing asks for an interstitial.
///
/// The page never lies under the banner: a screen that shows the banner has it hidden while the
/// page is open and shown again as it closes; a screen that keeps it hidden has it left alone.
class LeaderboardOverlay {
public:
    /// Over `host` (not owned: the screen holds the overlay); `hostShowsBanner` as said above.
    LeaderboardOverlay(engine::Node* host, bool hostShowsBanner)
        : host_(host), hostShowsBanner_(hostShowsBanner) {}
    LeaderboardOverlay(const LeaderboardOverlay&) = delete;
    LeaderboardOverlay& operator=(const LeaderboardOverlay&) = delete;

    /// Posts the score and shows the page, dimming `dim` (may be null); `sender` gets the press
    /// animation. The address is loaded only once the score service answered; until then the page
    /// says it is reaching the leaderboard, and without an answer it says it cannot be reached.
    /// Nothing at all happens while it is open or before the device is known.
    void open(engine::Ref* sender, engine::Node* dim);
    /// Closes the page; nothing when it is not open (a touch and the button can land in one frame).
    void close();
    /// Closes the page when a touch lands outside it.
    void closeIfOutside(const engine::Touch* touch);
    /// Forgets a page of an earlier visit, as the screen is entered again.
    void reset();

    bool isShown() const { return shown_; }
    /// Whether the page says the leaderboard service cannot be reached (the score post found no
    /// service): then nothing was loaded and that notice fills the page.
    bool showsUnreachable() const;
    /// Whether the page still waits for the score service's answer (nothing loaded yet).
    bool isWaiting() const;
    /// What the notices say.
    static constexpr const char* kUnreachableText =
        "The leaderboard cannot be reached right now.\nCheck your connection and try again later.";
    static constexpr const char* kWaitingText = "Reaching the leaderboard...";
    engine::WebView* view() const { return view_.get(); }

private:
    static void showNotice(engine::WebView* page, const char* name, const char* text);

    engine::Node* host_;
    bool hostShowsBanner_;
    bool shown_ = false;
    engine::RefPtr<engine::WebView> view_;
    engine::RefPtr<engine::Node> dim_;
};
