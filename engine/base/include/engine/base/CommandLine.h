#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// An option a command accepts: its spelling ("--seed", "-h") and whether a value follows it.
struct CommandOption {
    std::string name;
    bool takesValue = false;
};

/// One argument of a command line, read against the options the command accepts.
struct CommandArgument {
    enum class Kind {
        Flag,           ///< a known option that takes no value
        Value,          ///< a known option with its value: "--name value" or "--name=value"
        FlagWithValue,  ///< a known option that takes no value, written "--name=value"
        MissingValue,   ///< a known option that takes a value, last on the line
        Unknown,        ///< begins with '-' and names no known option
        Positional,     ///< does not begin with '-'
    };
    Kind kind = Kind::Positional;
    /// The option's spelling: the argument up to its first '=' when it begins with "--".
    std::string name;
    /// What follows the '=', or the next argument (Value and FlagWithValue only).
    std::string value;
    /// The argument as written.
    std::string text;
};

/// Reads a command line one argument at a time. The next argument is taken as a value as it is,
/// even when it begins with '-'; only arguments beginning with "--" may carry "=value".
class CommandLine {
public:
    /// The arguments after the program's name, and the options they may name.
    CommandLine(std::vector<std::string> arguments, std::vector<CommandOption> options);
    /// The arguments argv[1] to argv[argc - 1].
    CommandLine(int argc, char** argv, std::vector<CommandOption> options);

    /// The next argument; nothing once every argument is read.
    std::optional<CommandArgument> next();

private:
    const CommandOption* find(const std::string& name) const;

    std::vector<std::string> arguments_;
    std::vector<CommandOption> options_;
    std::size_t position_ = 0;
};

/// Plain decimal digits (no sign, space or prefix) of a value up to the limit; nothing otherwise.
std::optional<uint64_t> parseWholeNumber(std::string_view text, uint64_t limit = UINT64_MAX);

}  // namespace engine
