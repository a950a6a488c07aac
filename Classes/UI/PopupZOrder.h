#pragma once

/// Local z-order of every popup, notice and bonus game laid over a screen: above anything a layout
/// places, so the overlay takes the touches.
inline constexpr int kPopupZOrder = 100000;
/// Local z-order of the leaderboard page over a screen: above everything the screen places, under
/// popups and notices (its dimming layer goes just beneath it).
inline constexpr int kLeaderboardZOrder = kPopupZOrder - 10;
