#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/EventListenerTouchOneByOne.h"

namespace engine {
class Node;
class NodeLoader;
}  // namespace engine

/// Static helpers for number and text formatting, clock readings and text/number conversions.
class GameUtils {
public:
    GameUtils() = delete;

    /// Whole number with thousands separators, rounded to the nearest unit: 1234567.4 -> "1,234,567".
    static std::string getFormattedStringFromNumber(double number);
    /// printf-style formatting into a 102400-byte buffer (at most 102399 characters survive).
    static std::string getStdStringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Wall-clock seconds since 1970, truncated (64 bits: past January 2038 too).
    static int64_t getCurrentTimeInSecond();
    /// Wall-clock milliseconds since 1970.
    static uint64_t getCurrentTimeIn();
    /// The number in "%f" form (six decimals).
    static std::string getStringFromDouble(double number);
    /// The text's leading number (0 when there is none); only its integer part when integerPart is set.
    static double getDoubleFromString(const std::string& text, bool integerPart = false);
    /// The number in "%d" form.
    static std::string getStringFromInt(int number);
    /// The text's leading decimal integer (0 when there is none; saturated to the int range).
    static int getIntFromString(const std::string& text);

    /// The standard press: shrink to 0.9 and tint grey, then scale back and tint white over 0.16 s.
    /// Overlapping presses restore the scale the node had before the first of them. The bool has no effect.
    static void animateButton(engine::Node* node, bool unused = false);
    /// Makes the overlay claim and swallow every touch so nothing beneath it reacts; a listener the
    /// overlay registered before (an earlier entry) is removed first.
    static void swallowTouchesBeneath(engine::Node* overlay,
                                      engine::RefPtr<engine::EventListenerTouchOneByOne>& listener);
    /// Whether the node goes with a screen that is being left (its scene is on its way out)
    /// rather than closing back onto that screen.
    static bool isLeavingWithScene(const engine::Node* node);
    /// Builds a screen from its layout file (registers the loader under the class name first);
    /// null when the layout cannot be read (the reason is logged).
    static engine::Node* createLayoutNode(const std::string& className, const std::string& layoutName,
                                          engine::NodeLoader* loader);
};
