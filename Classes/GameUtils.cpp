#include "GameUtils.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"

namespace {

constexpr std::size_t kFormatBufferSize = 102400;

// Whole numbers below 2^53 are exact in a double, so their digits come straight from the integer,
// the same digits printf gives for "%.0f" at a small part of its cost; the rest go through printf.
int wholeDigits(double magnitude, char* text, std::size_t size) {
    if (magnitude < 9007199254740992.0 && magnitude == std::floor(magnitude)) {
        const std::to_chars_result done =
            std::to_chars(text, text + size, static_cast<unsigned long long>(magnitude));
        return static_cast<int>(done.ptr - text);
    }
    return std::snprintf(text, size, "%.0f", magnitude);
}

}  // namespace

std::string GameUtils::getFormattedStringFromNumber(double number) {
    bool negative = number < 0;
    // Labels count through this every frame; a stream per call cost more than the rest of a frame.
    // The whole part of a double has at most 309 digits.
    char text[320];
    const int length = wholeDigits(std::fabs(number), text, sizeof text);
    const std::string digits(text, length > 0 ? static_cast<std::size_t>(length) : 0);

    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    std::size_t leading = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i + 3 - leading) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return negative ? "-" + grouped : grouped;
}

std::string GameUtils::getStdStringWithFormat(const char* format, ...) {
    // Almost every text fits on the stack; only a longer one takes the full buffer.
    char small[256];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int written = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (written < 0 || static_cast<std::size_t>(written) < sizeof small) {
        va_end(again);
        return written < 0 ? std::string() : std::string(small);
    }
    char* buffer = new (std::nothrow) char[kFormatBufferSize];
    if (buffer == nullptr) {
        va_end(again);
        engine::log("issue");
        return std::string();
    }
    written = std::vsnprintf(buffer, kFormatBufferSize, format, again);
    va_end(again);
    std::string result = written < 0 ? std::string() : std::string(buffer);
    delete[] buffer;
    return result;
}

int64_t GameUtils::getCurrentTimeInSecond() {
    return engine::wallClock().nowMicroseconds() / 1'000'000;
}

uint64_t GameUtils::getCurrentTimeIn() {
    int64_t micros = engine::wallClock().nowMicroseconds();
    int64_t seconds = micros / 1'000'000;
    int64_t rest = micros % 1'000'000;
    return static_cast<uint64_t>(seconds * 1000 + rest / 1000);
}

std::string GameUtils::getStringFromDouble(double number) {
    // Credits are stored through this at every spin, and they are whole numbers.
    const double magnitude = std::fabs(number);
    if (magnitude < 9007199254740992.0 && magnitude == std::floor(magnitude) && !std::signbit(number)) {
        char text[32];
        const int length = wholeDigits(magnitude, text, sizeof text);
        return std::string(text, static_cast<std::size_t>(length)) + ".000000";
    }
    return getStdStringWithFormat("%f", number);
}

double GameUtils::getDoubleFromString(const std::string& text, bool integerPart) {
    double value = std::strtod(text.c_str(), nullptr);
    return integerPart ? std::trunc(value) : value;
}

std::string GameUtils::getStringFromInt(int number) {
    return getStdStringWithFormat("%d", number);
}

int GameUtils::getIntFromString(const std::string& text) {
    // strtol instead of atoi: an out-of-range number saturates instead of being undefined.
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
