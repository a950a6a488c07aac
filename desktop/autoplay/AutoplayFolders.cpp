#include "autoplay/AutoplayFolders.h"

#include <filesystem>
#include <system_error>

namespace autoplay {

namespace {

namespace fs = std::filesystem;

// The part of the path that exists is resolved by the system (links, ".."); the rest, a folder not
// made yet, is only tidied, as it cannot hold a link.
fs::path resolved(const std::string& folder) {
    std::error_code error;
    fs::path path = fs::absolute(folder, error);
    if (error) path = folder;
    fs::path out = fs::weakly_canonical(path, error);
    if (error) out = path.lexically_normal();
    // "/a/b/" names the folder "/a/b".
    if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
    return out;
}

}  // namespace

bool isSameFolder(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return false;
    std::error_code error;
    // One folder on disk whatever the names, bind mounts included.
    if (fs::equivalent(first, second, error) && !error) return true;
    return resolved(first) == resolved(second);
}

std::string refusalOfFolder(const std::string& dataDirectory, const std::string& playerDirectory,
                            bool allowPlayerFolder) {
    if (allowPlayerFolder || !isSameFolder(dataDirectory, playerDirectory)) return {};
    return "autoplay: --data-dir " + dataDirectory + " is the player's own data folder (" + playerDirectory +
           "): the bot would spend the player's credits there; give --allow-player-folder to play there "
           "anyway";
}

}  // namespace autoplay
