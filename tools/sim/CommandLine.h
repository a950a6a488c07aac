#pragma once

// Pieces every vantorelle-sim command shares: error lines, counts, the default data folder.

#include <cstdint>
#include <optional>
#include <string>

namespace simcli {

/// Name the program's messages start with.
inline constexpr char kProgram[] = "vantorelle-sim";

/// Prints "vantorelle-sim: message" on standard error and returns the exit code.
int fail(int code, const std::string& message);
/// A whole decimal number without sign, or nothing when the text is not one or exceeds the limit.
std::optional<uint64_t> parseCount(const std::string& text, uint64_t limit);
/// The folder holding the running program ("." when it cannot be told).
std::string executableFolder();
/// Whether the path names an existing folder.
bool isDirectory(const std::string& path);

}  // namespace simcli
