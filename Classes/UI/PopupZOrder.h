#pragma once

/// Local z-order of every popup, notice and bonus game laid over a screen: above anything a layout
/// places, so the overlay takes the touches.
inline constexpr int kPopupZOrder = 100000;
