#include "DataFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "engine/base/FolderLock.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"

namespace {

int failLine(int status, const std::string& message) {
    std::fprintf(stderr, "vantorelle: %s\n", message.c_str());
    return status;
}

}  // namespace

int holdDataFolder(const std::string& folder, bool mustBeDurable) {
    // Held until the process ends; the kernel lets it go then, however the process ends.
    static engine::FolderLock* held = nullptr;
    if (held && held->held() && held->folder() == folder) return 0;
    auto notDurable = [mustBeDurable](const std::string& reason) {
        return mustBeDurable ? failLine(kStoreNotDurable, reason +
                                                              "; nothing played would be kept, so the "
                                                              "game does not start")
                             : 0;
    };
    engine::FolderLock lock = engine::FolderLock::take(folder);
    if (lock.outcome() == engine::FolderLock::Outcome::InUse) return failLine(kDataFolderInUse, lock.error());
    if (!lock.held()) {
        if (mustBeDurable) return notDurable(lock.error());
        // Without the lock nothing may be written there; what the store holds is still shown.
        engine::SettingsStore::setDataDirectory(folder);
        engine::SettingsStore::useSharedInMemory(engine::SettingsStore::defaultPath(), lock.error());
        return 0;
    }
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
    if (!fallback.empty()) return notDurable(fallback);
    // A damaged store kept aside is worth telling.
    for (const std::string& line : said) engine::log("%s", line.c_str());
    return 0;
}

int openDataFolderForReading(const std::string& folder) {
    const std::string path = folder.empty() ? std::string() : folder + "/settings.sqlite";
    struct stat info {};
    if (!path.empty() && ::lstat(path.c_str(), &info) != 0 && errno == ENOTDIR)
        return failLine(1, "--recall: " + path + ": " + folder + " is not a folder");
    if (path.empty() || (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)) {
        // Nothing played there yet (or the wrong folder): its meters open at the starting balance,
        // which balances, as a script that kills a run before its first write expects; a person is told.
        std::fprintf(stderr,
                     "vantorelle: --recall: there was no settings store at %s; nothing was played there\n",
                     path.empty() ? "the data folder (HOME is not set)" : path.c_str());
        return engine::SettingsStore::reopenShared(":memory:") ? 0 : 1;
    }
    engine::LogCapture quiet;  // the failure is told once, below
    engine::Status copied = engine::SettingsStore::reopenSharedCopy(path);
    if (!copied) return failLine(1, "--recall: " + copied.error());
    return 0;
}
