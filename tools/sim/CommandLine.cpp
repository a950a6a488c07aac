/*
 * Holds what the subcommands share: sorting words into options and positionals, wording usage
 * errors, and finding the program's folder. Arguments::parse() must succeed before get() is used,
 * and get() needs a name that has() confirms, since a missing one throws.
 */
#include "CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace simcli {

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return code;
}

std::string argumentError(const engine::CommandArgument& argument) {
    using Kind = engine::CommandArgument::Kind;
    switch (argument.kind) {
        case Kind::Flag:
        case Kind::Value:
            return "";
        case Kind::MissingValue:
            return argument.name + " needs a value (see --help)";
        case Kind::FlagWithValue:
        case Kind::Unknown:
        case Kind::Positional:
            break;
    }
    return "unknown option \"" + argument.text + "\" (see --help)";
}

std::string executableFolder() {
    char path[4096];
    // readlink() adds no terminating zero, so the string below is built from the returned length.
    // For /opt/sim/bin/vantorelle-sim the result is /opt/sim/bin.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string full(path, static_cast<std::size_t>(length));
    std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Arguments::Arguments(std::vector<std::string> valued, std::vector<std::string> flags, unsigned rules)
    : rules_(rules) {
    for (std::string& name : valued) options_.push_back({std::move(name), true});
    for (std::string& name : flags) options_.push_back({std::move(name), false});
}

std::optional<std::string> Arguments::parse(int argc, char** argv) {
    engine::CommandLine line(std::vector<std::string>(argv, argv + argc), options_);
    while (std::optional<engine::CommandArgument> argument = line.next()) {
        // Without kPositionals a loose word falls through to argumentError() and is reported as an
        // unknown option.
        if (argument->kind == engine::CommandArgument::Kind::Positional && (rules_ & kPositionals)) {
            positional_.push_back(argument->text);
            continue;
        }
        if (std::string error = argumentError(*argument); !error.empty()) return error;
        // The test must come before the value is stored, or each option would look repeated.
        // Without kOnce the later value overwrites the earlier.
        if ((rules_ & kOnce) && has(argument->name)) return argument->name + " is given twice (see --help)";
        values_[argument->name] = argument->value;
    }
    return std::nullopt;
}

bool wantsHelp(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

}  // namespace simcli
