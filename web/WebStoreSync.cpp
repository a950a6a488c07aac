#include "WebStoreSync.h"

#include <dirent.h>
#include <sys/stat.h>

#include "WebPage.h"

bool WebStoreSync::changed() {
    std::map<std::string, std::pair<long long, long long>> now;
    if (DIR* folder = ::opendir(folder_.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat info {};
            if (::stat((folder_ + "/" + name).c_str(), &info) != 0) continue;
            // The file system's times are in milliseconds: size and time together catch every write.
            const long long stamp =
                static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
            now[name] = {static_cast<long long>(info.st_size), stamp};
        }
        ::closedir(folder);
    }
    if (now == seen_) return false;
    seen_ = std::move(now);
    return true;
}

void WebStoreSync::afterFrame() {
    if (changed()) WebPage::syncStore();
}

uint64_t WebStoreSync::mark() {
    // What is written now is seen: the frame's end starts no second write for it.
    (void)changed();
    return static_cast<uint64_t>(WebPage::syncStore());
}

engine::Persistence WebStoreSync::state(uint64_t mark) {
    switch (WebPage::storeWriteState(static_cast<int>(mark))) {
        case 1:
            return engine::Persistence::Persistent;
        case 2:
            return engine::Persistence::Failed;
        default:
            return engine::Persistence::Pending;
    }
}
