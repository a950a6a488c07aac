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

}  // namespace simcli
