#pragma once

// Pieces every vantorelle-sim command shares: error lines, the default data folder.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/CommandLine.h"

namespace simcli {

/// A command's options as given: each valued option's value (flags read as ""), and the other words
/// when the command takes them.
class Arguments {
public:
    enum Rules : unsigned {
        /// The last value of an option given more than once counts.
        kLastValueCounts = 0,
        /// Words that are not options are kept in positional().
        kPositionals = 1,
        /// An option given twice is a conflict, not an override.
        kOnce = 2,
    };

    Arguments(std::vector<std::string> valued, std::vector<std::string> flags,
              unsigned rules = kLastValueCounts);

    /// The usage error of the first argument that does not fit, if any.
    std::optional<std::string> parse(int argc, char** argv);
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    const std::string& get(const std::string& name) const { return values_.at(name); }
    const std::vector<std::string>& positional() const { return positional_; }

private:
    std::vector<engine::CommandOption> options_;
    unsigned rules_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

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
/// Whether any argument asks for the command's help ("--help" or "-h").
bool wantsHelp(int argc, char** argv);

}  // namespace simcli
