#pragma once

#include <string>

namespace engine {

/// The names of the application the engine runs: what the player sees and what its folders,
/// scratch files and environment variables are called. The game sets it once at start-up.
struct AppIdentity {
    /// Shown to the player (the window title).
    std::string displayName;
    /// Name of its folders and files: lower case, no spaces or slashes.
    std::string folderName;
    /// Prefix of the environment variables it reads, e.g. PREFIX_DATA_DIR.
    std::string environmentPrefix;
};

/// Sets the identity; call before anything opens a store or a window.
void setAppIdentity(AppIdentity identity);
/// The identity set, or a neutral one ("App", "app", "APP") while none is.
AppIdentity appIdentity();

}  // namespace engine
