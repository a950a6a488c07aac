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

    /// Posts the score and opens the page, dimming `dim` (may be null); `sender` gets the press
    /// animation. Nothing at all happens while it is open or before the device is known.
    void open(engine::Ref* sender, engine::Node* dim);
    /// Closes the page; nothing when it is not open (a touch and the button can land in one frame).
    void close();
    /// Closes the page when a touch lands outside it.
    void closeIfOutside(const engine::Touch* touch);
    /// Forgets a page of an earlier visit, as the screen is entered again.
    void reset();

    bool isShown() const { return shown_; }
    /// Whether the page says the leaderboard service cannot be reached (the score post found no
    /// service): then that notice covers the page, which could not load either.
    bool showsUnreachable() const;
    /// What the notice says.
    static constexpr const char* kUnreachableText =
        "The leaderboard cannot be reached right now.\nCheck your connection and try again later.";
    engine::WebView* view() const { return view_.get(); }

private:
    static void showUnreachable(engine::WebView* page);

    engine::Node* host_;
    bool hostShowsBanner_;
    bool shown_ = false;
    engine::RefPtr<engine::WebView> view_;
    engine::RefPtr<engine::Node> dim_;
};
