#pragma once

#include <map>
#include <string>
#include <utility>

/// Keeps the saved-game folder written back to the browser's IndexedDB: after each frame it looks
/// at the folder's files, and when one changed it starts a write of the folder.
class WebStoreSync {
public:
    explicit WebStoreSync(std::string folder) : folder_(std::move(folder)) {}
    /// Starts a write when a file of the folder changed since the last look.
    void afterFrame();

private:
    std::map<std::string, std::pair<long long, long long>> seen_;
    std::string folder_;
};
