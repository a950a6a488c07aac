#pragma once

// Which data folder an autoplay run may play in: a bot spends credits and runs the game clock ahead,
// so the player's own folder is refused unless asked for.

#include <string>

namespace autoplay {

/// Whether the two names lead to one folder: the same folder on disk (through symbolic links, "..",
/// a relative name or a trailing slash), or, for a folder not made yet, the same path once the part
/// that exists is resolved. An empty name is no folder.
bool isSameFolder(const std::string& first, const std::string& second);

/// The line refusing an autoplay run in `dataDirectory`, or empty when the run may play there:
/// `playerDirectory` is the folder the game uses when no --data-dir is given.
std::string refusalOfFolder(const std::string& dataDirectory, const std::string& playerDirectory,
                            bool allowPlayerFolder);

}  // namespace autoplay
