#include "DataFolder.h"

#include <cstdio>
#include <vector>

#include "engine/core/FolderLock.h"
#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"

namespace {

int failLine(int status, const std::string& message) {
    std::fprintf(stderr, "vantorelle: %s\n", message.c_str());
    return status;
}

}  // namespace

int holdDataFolder(const std::string& folder) {
    // Held until the process ends; the kernel lets it go then, however the process ends.
    static engine::FolderLock* held = nullptr;
    if (held && held->held() && held->folder() == folder) return 0;
    engine::FolderLock lock = engine::FolderLock::take(folder);
    if (lock.outcome() == engine::FolderLock::Outcome::InUse) return failLine(kDataFolderInUse, lock.error());
    if (!lock.held()) return failLine(1, lock.error());
    if (held) {
        *held = std::move(lock);
    } else {
        held = new engine::FolderLock(std::move(lock));
    }

    engine::SettingsStore::setDataDirectory(folder);
    std::vector<std::string> said;
    {
        engine::LogCapture capture;
        engine::SettingsStore::getInstance();
        said = capture.lines();
    }
    const std::string fallback = engine::SettingsStore::sharedFallbackReason();
    if (!fallback.empty())
        return failLine(1, fallback + "; nothing would be kept, so the game does not start");
    // A damaged store kept aside is worth telling.
    for (const std::string& line : said) engine::log("%s", line.c_str());
    return 0;
}
