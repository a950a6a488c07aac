/*
 * Gives a harness one private folder per process, which writeFile() fills and the engine finds
 * through its search paths. folder() does the set-up on its first call, so a harness may simply
 * start by writing a file. Failing to make the folder ends the process.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace fuzzsupport {
namespace {

void removeFolder() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing; an exception leaving an
    // exit handler would end the process through std::terminate.
    std::filesystem::remove_all(folder(), ignored);
}

}  // namespace

const std::string& folder() {
    static const std::string path = [] {
        // Every input is written there, so a memory-backed folder is preferred when the system has one.
        std::error_code error;
        // A TMPDIR in the environment wins over the memory-backed folder, as temp_directory_path()
        // follows it.
        const std::filesystem::path base =
            std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", error)
                ? std::filesystem::path("/dev/shm")
                : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vantorelle-fuzz-XXXXXX").string();
        // mkdtemp() writes the chosen name over the X characters, so afterwards pattern holds the
        // real path.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        engine::FileUtils::getInstance().addSearchPath(pattern, true);
        return pattern;
    }();
    // Registered after path is built: exit work runs in reverse order, so removeFolder() can still
    // read path before it is destroyed.
    static const bool cleanup = [] { return std::atexit(removeFolder) == 0; }();
    (void)cleanup;
    return path;
}

void writeFile(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = std::filesystem::path(folder()) / name;
    // Plain names skip this, which saves a file system call for each input.
    if (name.find('/') != std::string::npos) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fault("cannot write into the harness folder", bytes.size());
}

void quietLog() {
    if (std::getenv("VANTORELLE_FUZZ_VERBOSE")) return;
    engine::setLogSink([](const std::string&) {});
}

std::string pngHeader(uint32_t width, uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&bytes](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    // The length of the IHDR data: 4 bytes of width, 4 of height and the 5 below. With be32 a
    // width of 256 becomes 00 00 01 00.
    be32(13);
    bytes += "IHDR";
    be32(width);
    be32(height);
    // The length is given because the zero bytes would otherwise end the string early.
    bytes += std::string("\x08\x06\x00\x00\x00", 5);
    // The checksum field is filled with zero, not computed, so this suits only a reader that does
    // not verify it.
    be32(0);
    return bytes;
}

void addGameResources() {
    const char* root = std::getenv("VANTORELLE_FUZZ_RESOURCES");
    // An empty value counts as unset; otherwise base would become "/" and the search would start
    // at the file system's root.
    if (!root || !*root) return;
    const std::string base = std::string(root) + "/";
    engine::FileUtils& files = engine::FileUtils::getInstance();
    for (const char* sub : {"Graphics/data/textures/hd", "Graphics/data/layouts", "Graphics/data",
                            "Graphics/data/fonts", "Graphics"}) {
        files.addSearchPath(base + sub);
    }
}

void fault(const char* what, std::size_t size) {
    std::fprintf(stderr, "fuzz fault: %s (input of %zu bytes)\n", what, size);
    std::abort();
}

}  // namespace fuzzsupport
