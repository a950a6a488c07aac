#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/base/Variant.h"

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
        default:
            *out << Variant::typeName(value.getType()) << " " << value.asString();
            return;
    }
}

}  // namespace engine

namespace enginetest {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorelle-engine-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    /// Path of a name inside the folder.
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

/// Writes bytes to a file, creating its folders; false when that fails.
inline bool writeFile(const std::string& path, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

/// Whole content of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace enginetest
