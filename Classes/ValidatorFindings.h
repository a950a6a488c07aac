#pragma once

// The pieces the machine and levels checks share: where a finding points, how it is worded, how
// values are read as the loaders read them, and the collector that sorts findings into refusals and
// warnings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MachineValidator.h"
#include "engine/base/Variant.h"

namespace validation {

inline constexpr int64_t kInt32Max = INT32_MAX;

/// A key or a text as it appears inside a one-line finding: quotes and control bytes escaped, long
/// text cut.
std::string printable(std::string_view text);
/// The printable text in double quotes.
std::string quoted(std::string_view text);

/// A key path as shown in findings: "ReelMap"."2"[4].
class Path {
public:
    explicit Path(std::string_view key) : text_(quoted(key)) {}
    Path operator/(std::string_view key) const { return Path(text_ + "." + quoted(key), 0); }
    Path operator[](size_t index) const { return Path(text_ + "[" + std::to_string(index) + "]", 0); }
    const std::string& str() const { return text_; }

private:
    Path(std::string text, int) : text_(std::move(text)) {}
    std::string text_;
};

/// Collects the findings of one file, each a line that starts with the file's name.
class ValidatorFindings {
public:
    explicit ValidatorFindings(std::string fileName) : fileName_(std::move(fileName)) {}

    /// A fault that makes the file unusable (only a warning while an Unread scope is open).
    void refuse(const Path& path, const std::string& what);
    /// Content the game handles by its own rules.
    void warn(const Path& path, const std::string& what);
    FileFindings take();

    /// While it lives, faults only warn: they lie in a part of the file this entry point never reads.
    class Unread {
    public:
        explicit Unread(ValidatorFindings& findings) : findings_(findings), before_(findings.unread_) {
            findings.unread_ = true;
        }
        ~Unread() { findings_.unread_ = before_; }
        Unread(const Unread&) = delete;
        Unread& operator=(const Unread&) = delete;

    private:
        ValidatorFindings& findings_;
        bool before_;
    };

private:
    // Past this many lines a list only repeats the same fault; the rest are counted, not listed.
    static constexpr size_t kMaxLines = 100;
    struct Lines {
        std::vector<std::string> shown;
        size_t dropped = 0;
    };
    void add(Lines& lines, const Path& path, const std::string& what);
    std::vector<std::string> close(Lines& lines);

    std::string fileName_;
    Lines refusals_;
    Lines warnings_;
    bool unread_ = false;
};

/// What a finding says a value is: "the integer 12", "an array", ...
std::string describe(const engine::Variant& value);

/// Decimal text of a non-negative 32-bit number without sign, spaces or leading zeros, as "%d" writes it.
std::optional<int64_t> parseCanonical(std::string_view text);

/// The number the loaders make of a table key: leading spaces and a sign allowed, digits up to the
/// first other character, 0 when there are none, saturated to 32 bits.
int64_t loaderKeyValue(std::string_view text);

/// Integer value as the loaders read it through the Variant conversions; text must be a whole decimal
/// number. Magnitudes beyond any sensible range are clamped so range checks still report them.
std::optional<int64_t> integerValue(const engine::Variant& value);

/// Reads an integer; a value of another kind is refused.
std::optional<int64_t> readInt(ValidatorFindings& findings, const Path& path, const engine::Variant& value);
/// Reads an integer that must lie in [low, high]; the message names the allowed range.
std::optional<int64_t> readIntIn(ValidatorFindings& findings, const Path& path, const engine::Variant& value,
                                 int64_t low, int64_t high, const std::string& range);
/// Reads a boolean in any form the Variant conversions understand; anything else is refused.
std::optional<bool> readBool(ValidatorFindings& findings, const Path& path, const engine::Variant& value);
/// The dictionary, or null after refusing a value of another kind.
const engine::VariantMap* requireMap(ValidatorFindings& findings, const Path& path,
                                     const engine::Variant& value);
/// The value under a top-level key; a missing key is refused when it is required.
const engine::Variant* requiredKey(ValidatorFindings& findings, const engine::VariantMap& map,
                                   const std::string& key, bool required);

/// "%d_%d_%d" of the three numbers, as the game writes a line.
std::string tripleText(int a, int b, int c);

}  // namespace validation
