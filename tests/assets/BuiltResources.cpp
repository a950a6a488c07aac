/*
 * Gives the asset tests their paths, parsed property lists and shell output. Paths start from two
 * compile-time directories: built textures are looked up under the resources directory, while
 * machine files are read from the source tree, so tests can compare what was built with what the
 * data asks for. Both symbol queries go through readPlist, where an unreadable file records a test
 * failure and hands back an empty map instead of stopping the test.
 */
#include "BuiltResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/base/PropertyList.h"

namespace assettest {
namespace fs = std::filesystem;

std::string resources() {
    return VANTORELLE_RESOURCES_DIR;
}

std::string bucketDir(const std::string& bucket) {
    return resources() + "/Graphics/data/textures/" + bucket;
}

engine::VariantMap readPlist(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << path << ": cannot be read";
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    engine::Result<engine::Variant> root = engine::parsePropertyList(text.str());
    // The parse result is tested first because value() has a meaning only after a successful
    // parse.
    if (!root || root.value().getType() != engine::Variant::Type::Map) {
        ADD_FAILURE() << path << ": not a property list with a dictionary root " << root.error();
        return {};
    }
    return root.value().asMap();
}

static engine::VariantMap machine(const std::string& prefix) {
    return readPlist(std::string(VANTORELLE_SOURCE_DIR) + "/assets/data/" + prefix + "SlotItems.plist");
}

std::vector<int> symbolIds(const std::string& prefix) {
    const engine::VariantMap file = machine(prefix);
    // The set merges both sources, drops repeats and sorts: keys 0, 11 and 12 with reel entries 12
    // and 14 give {12, 14}.
    std::set<int> ids;
    for (const auto& [key, value] : engine::valueForKey(file, "SlotItems").asMap()) {
        const int id = std::stoi(key);
        if (id != 0 && id % 2 == 0) ids.insert(id);
    }
    for (const auto& [reel, list] : engine::valueForKey(file, "ReelMap").asMap()) {
        for (const engine::Variant& entry : list.asList()) {
            if (entry.asInt() != 0 && entry.asInt() % 2 == 0) ids.insert(entry.asInt());
        }
    }
    return {ids.begin(), ids.end()};
}

std::vector<std::string> symbolSounds(const std::string& prefix) {
    const engine::VariantMap file = machine(prefix);
    std::vector<std::string> sounds;
    for (const auto& [key, value] : engine::valueForKey(file, "SlotItems").asMap()) {
        const std::string sound = engine::valueForKey(value.asMap(), "sound").asString();
        // A sound shared by several symbols stays repeated in the list.
        if (!sound.empty()) sounds.push_back(sound);
    }
    return sounds;
}

std::vector<std::string> sheetIndexes(const std::string& bucket) {
    std::vector<std::string> names;
    std::error_code ec;
    // Passing the error code makes a directory that cannot be opened give an empty list, not an
    // exception.
    for (const auto& entry : fs::directory_iterator(bucketDir(bucket), ec)) {
        if (entry.path().extension() == ".plist") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Output is appended by byte count, so binary data containing zero bytes arrives whole. A pipe
// that cannot be opened, or a command that did not exit normally, gives -1.
int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace assettest
