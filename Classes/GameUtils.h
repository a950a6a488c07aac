#pragma once

#include <cstdint>
#include <string>

/// Static helpers for number and text formatting, clock readings and text/number conversions.
class GameUtils {
public:
    GameUtils() = delete;

    /// Whole number with thousands separators, rounded to the nearest unit: 1234567.4 -> "1,234,567".
    static std::string getFormattedStringFromNumber(double number);
    /// printf-style formatting into a 102400-byte buffer (at most 102399 characters survive).
    static std::string getStdStringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    /// Wall-clock seconds since 1970, truncated.
    static int getCurrentTimeInSecond();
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
};
