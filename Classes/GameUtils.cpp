#include "GameUtils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <new>
#include <sstream>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"

namespace {

constexpr std::size_t kFormatBufferSize = 102400;

}  // namespace

std::string GameUtils::getFormattedStringFromNumber(double number) {
    bool negative = number < 0;
    std::ostringstream stream;
    stream << std::fixed << std::setprecision(0) << std::fabs(number);
    std::string digits = stream.str();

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
    char* buffer = new (std::nothrow) char[kFormatBufferSize];
    if (buffer == nullptr) {
        engine::log("issue");
        return std::string();
    }
    va_list arguments;
    va_start(arguments, format);
    int written = std::vsnprintf(buffer, kFormatBufferSize, format, arguments);
    va_end(arguments);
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
