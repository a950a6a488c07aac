/*
 * Words, collects and hands back the findings about a checked file, and reads its values on the
 * way. The read helpers return the value, or an empty result after recording a refusal, so a
 * caller can skip what depends on it and carry on with the rest. Refusals and warnings go through
 * one capped list routine, and take closes both lists when checking is done. The parsing functions
 * themselves record nothing.
 */
#include "ValidatorFindings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace validation {

using engine::Variant;
using engine::VariantMap;

std::string printable(std::string_view text) {
    // Counts input bytes, not output characters: a text of exactly 48 bytes is shown whole, and
    // escapes can make the result longer than 48.
    constexpr size_t kMaxShown = 48;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == kMaxShown) {
            out += "...";
            break;
        }
        // Unsigned, so that bytes from 0x80 up compare as large values and print as two hex
        // digits; a sign-extended char would print as ffffffc3 instead of c3. Non-ASCII text is
        // therefore escaped byte by byte.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string quoted(std::string_view text) {
    return "\"" + printable(text) + "\"";
}

void ValidatorFindings::refuse(const Path& path, const std::string& what) {
    // The open Unread scope is consulted when the fault is recorded, so the same check can refuse
    // in one place and merely warn in another.
    add(unread_ ? warnings_ : refusals_, path, what);
}

void ValidatorFindings::warn(const Path& path, const std::string& what) {
    add(warnings_, path, what);
}

void ValidatorFindings::add(Lines& lines, const Path& path, const std::string& what) {
    if (lines.shown.size() < kMaxLines) {
        lines.shown.push_back(fileName_ + ": " + path.str() + ": " + what);
    } else {
        ++lines.dropped;
    }
}

// Adds one summary line for the findings that were only counted, so 130 findings become 100 lines
// plus "30 further findings". The lines are moved out and the count is reset, so the list is spent
// afterwards.
std::vector<std::string> ValidatorFindings::close(Lines& lines) {
    if (lines.dropped > 0)
        lines.shown.push_back(fileName_ + ": " + std::to_string(lines.dropped) + " further findings");
    lines.dropped = 0;
    return std::move(lines.shown);
}

FileFindings ValidatorFindings::take() {
    FileFindings findings;
    findings.refusals = close(refusals_);
    findings.warnings = close(warnings_);
    return findings;
}

std::string describe(const Variant& value) {
    switch (value.getType()) {
        case Variant::Type::Null:
            return "nothing";
        case Variant::Type::Bool:
            return value.asBool() ? "the boolean true" : "the boolean false";
        case Variant::Type::Int:
            return "the integer " + value.asString();
        case Variant::Type::Float:
        case Variant::Type::Double:
            return "the real " + value.asString();
        case Variant::Type::String:
            return "the string " + quoted(value.asString());
        case Variant::Type::List:
            return "an array";
        case Variant::Type::Map:
            return "a dictionary";
    }
    // Each case above returns, so only a type value outside the listed ones gets here.
    return "an unknown value";
}

std::optional<int64_t> parseCanonical(std::string_view text) {
    // Ten digits are enough for 2147483647, and the length limit also keeps the sum below far from
    // overflowing 64 bits. Ten-digit numbers that are still too large, such as 2147483648, fail
    // the last check.
    if (text.empty() || text.size() > 10) return std::nullopt;
    // "0" itself passes but "07" does not, so each number has exactly one accepted spelling.
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kInt32Max) return std::nullopt;
    return value;
}

int64_t loaderKeyValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The index moves past either sign, while negative becomes true only for a minus.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Saturates one above the positive maximum so that a negative key can reach -2147483648;
        // the return trims positive ones to 2147483647. Thus " -12ab" gives -12 and "abc" gives 0.
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), kInt32Max + 1);
    }
    return negative ? -magnitude : std::min(magnitude, kInt32Max);
}

std::optional<int64_t> integerValue(const Variant& value) {
    constexpr int64_t kClamp = 1000000000000000000LL;
    switch (value.getType()) {
        case Variant::Type::Int:
            return value.asInt64();
        case Variant::Type::Float:
        case Variant::Type::Double: {
            double d = value.asDouble();
            // 3.0 is accepted as 3 and 3.5 is not. Infinity needs its own test because it equals
            // its own floor.
            if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
            // The limits come before the cast, since converting a double outside the int64_t range
            // is undefined.
            if (d > 1e18) return kClamp;
            if (d < -1e18) return -kClamp;
            return static_cast<int64_t>(d);
        }
        case Variant::Type::String: {
            std::string text = value.asString();
            size_t i = 0;
            bool negative = false;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
            // Rejects empty text and a lone sign, which would otherwise pass the digit loop and
            // count as 0.
            if (i == text.size()) return std::nullopt;
            int64_t magnitude = 0;
            for (; i < text.size(); ++i) {
                if (text[i] < '0' || text[i] > '9') return std::nullopt;
                // Checked before multiplying: a long run of digits must not overflow on its way to the clamp.
                const int64_t digit = text[i] - '0';
                // Once the clamp is reached it holds, because 10^18 exceeds the threshold for
                // every following digit. Later characters are still checked, so a long number
                // ending in a letter is rejected.
                magnitude = magnitude > (kClamp - digit) / 10 ? kClamp : magnitude * 10 + digit;
            }
            return negative ? -magnitude : magnitude;
        }
        default:
            return std::nullopt;
    }
}

std::optional<int64_t> readInt(ValidatorFindings& findings, const Path& path, const Variant& value) {
    auto parsed = integerValue(value);
    if (!parsed) findings.refuse(path, "must be an integer, found " + describe(value));
    return parsed;
}

// Both bounds are inclusive. The range text is not derived from low and high, so a caller changing
// the bounds must change the wording too.
std::optional<int64_t> readIntIn(ValidatorFindings& findings, const Path& path, const Variant& value,
                                 int64_t low, int64_t high, const std::string& range) {
    auto parsed = readInt(findings, path, value);
    if (!parsed) return std::nullopt;
    if (*parsed < low || *parsed > high) {
        findings.refuse(path, "must be " + range + ", found " + std::to_string(*parsed));
        return std::nullopt;
    }
    return parsed;
}

std::optional<bool> readBool(ValidatorFindings& findings, const Path& path, const Variant& value) {
    switch (value.getType()) {
        case Variant::Type::Bool:
            return value.asBool();
        case Variant::Type::Int:
            // Any other integer, such as 2, leaves the switch and meets the refusal shared by all
            // kinds.
            if (value.asInt64() == 0 || value.asInt64() == 1) return value.asInt64() == 1;
            break;
        case Variant::Type::String: {
            std::string lower;
            // Case is ignored but spaces are not trimmed: "YES" is true, while " yes" is refused.
            for (char c : value.asString())
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "true" || lower == "yes" || lower == "1") return true;
            if (lower == "false" || lower == "no" || lower == "0") return false;
            break;
        }
        default:
            break;
    }
    findings.refuse(path, "must be a boolean, found " + describe(value));
    return std::nullopt;
}

// The returned pointer refers into the given value, so it is valid only while that value lives
// unchanged.
const VariantMap* requireMap(ValidatorFindings& findings, const Path& path, const Variant& value) {
    if (value.getType() == Variant::Type::Map) return &value.asMap();
    findings.refuse(path, "must be a dictionary, found " + describe(value));
    return nullptr;
}

// Null alone does not mean a refusal was recorded: an optional key that is absent returns it
// silently.
const Variant* requiredKey(ValidatorFindings& findings, const VariantMap& map, const std::string& key,
                           bool required) {
    auto found = map.find(key);
    if (found != map.end()) return &found->second;
    if (required) findings.refuse(Path(key), "missing");
    return nullptr;
}

std::string tripleText(int a, int b, int c) {
    // Three 32-bit numbers take at most 11 characters each, so with two underscores and the
    // terminator 36 bytes are enough.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%d_%d_%d", a, b, c);
    return buffer;
}

}  // namespace validation
