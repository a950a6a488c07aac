/*
 * Walks the program's arguments one at a time, sorting each into a kind by looking it up in a
 * table of known options. next() advances a stored position and reports a problem as a kind
 * instead of stopping, so the caller decides what to do. A separate helper turns text into a
 * number with an upper limit.
 */
#include "engine/base/CommandLine.h"

#include <utility>

namespace engine {

CommandLine::CommandLine(std::vector<std::string> arguments, std::vector<CommandOption> options)
    : arguments_(std::move(arguments)), options_(std::move(options)) {}

CommandLine::CommandLine(int argc, char** argv, std::vector<CommandOption> options)
    : CommandLine(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>(),
                  std::move(options)) {}

const CommandOption* CommandLine::find(const std::string& name) const {
    for (const CommandOption& option : options_) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

std::optional<CommandArgument> CommandLine::next() {
    if (position_ >= arguments_.size()) return std::nullopt;
    CommandArgument argument;
    argument.text = arguments_[position_++];
    argument.name = argument.text;
    bool inlineValue = false;
    if (argument.text.rfind("--", 0) == 0) {
        // Only the first equals sign splits: --a=b=c gives the name --a and the value b=c.
        if (const std::size_t equals = argument.text.find('='); equals != std::string::npos) {
            argument.name = argument.text.substr(0, equals);
            argument.value = argument.text.substr(equals + 1);
            inlineValue = true;
        }
    }
    using Kind = CommandArgument::Kind;
    const CommandOption* option = find(argument.name);
    if (!option) {
        argument.kind = argument.text.rfind('-', 0) == 0 ? Kind::Unknown : Kind::Positional;
    } else if (!option->takesValue) {
        argument.kind = inlineValue ? Kind::FlagWithValue : Kind::Flag;
    } else if (inlineValue) {
        argument.kind = Kind::Value;
    } else if (position_ < arguments_.size()) {
        argument.kind = Kind::Value;
        // The next argument is taken as the value whatever it looks like, even if it starts with a
        // dash.
        argument.value = arguments_[position_++];
    } else {
        argument.kind = Kind::MissingValue;
    }
    return argument;
}

std::optional<uint64_t> parseWholeNumber(std::string_view text, uint64_t limit) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so nothing wraps: with limit 255, after 25 a digit 6 gives
        // (255 - 6) / 10 = 24, less than 25, and is refused, while a digit 5 gives 25 and passes.
        if (digit > limit || value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace engine
