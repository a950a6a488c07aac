/*
 * Prints a Variant as nested, JSON-like text when a gtest check fails, and moves whole files
 * between disk and strings. PrintTo stands in the same namespace as Variant because gtest finds it
 * by argument-dependent lookup. The file helpers open in binary mode, so line endings and zero
 * bytes pass unchanged.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/base/Variant.h"
#include "support/TestSupport.h"

namespace engine {

/// Readable Variants in test failures.
inline void PrintTo(const Variant& value, std::ostream* out) {
    switch (value.getType()) {
        case Variant::Type::List: {
            *out << "[";
            const char* separator = "";
            for (const Variant& item : value.asList()) {
                *out << separator;
                PrintTo(item, out);
                separator = ", ";
            }
            *out << "]";
            return;
        }
        case Variant::Type::Map: {
            *out << "{";
            const char* separator = "";
            for (const auto& [key, item] : value.asMap()) {
                *out << separator << '"' << key << "\": ";
                PrintTo(item, out);
                separator = ", ";
            }
            *out << "}";
            return;
        }
        case Variant::Type::String:
            *out << '"' << value.asString() << '"';
            return;
        case Variant::Type::Null:
            *out << "null";
            return;
        // The kind's name leads the text because an integer 1 and a double 1.0 both read "1".
        default:
            *out << Variant::typeName(value.getType()) << " " << value.asString();
            return;
    }
}

}  // namespace engine

namespace enginetest {

/// Writes bytes to a file, creating its folders; false when that fails.
inline bool writeFile(const std::string& path, std::string_view bytes) {
    std::error_code error;
    // The error code is there to select the overload that does not throw; if the folder is
    // missing, the open below fails and the stream's state gives false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

/// Whole content of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open equals the end iterator at once, so missing and empty files
    // look alike to the caller.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace enginetest
