#pragma once

// Pieces every vantorelle-sim command shares: error lines, the default data folder.

#include <string>

#include "engine/base/CommandLine.h"

namespace simcli {

/// Name the program's messages start with.
inline constexpr char kProgram[] = "vantorelle-sim";

/// Prints "vantorelle-sim: message" on standard error and returns the exit code.
int fail(int code, const std::string& message);
/// The usage line of an argument no option of the command accepts as written, or of an option
/// whose value is missing; empty for a well-formed option.
std::string argumentError(const engine::CommandArgument& argument);
/// The folder holding the running program ("." when it cannot be told).
std::string executableFolder();
/// Whether the path names an existing folder.
bool isDirectory(const std::string& path);

}  // namespace simcli
