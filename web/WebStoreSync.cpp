#include "WebStoreSync.h"

#include <dirent.h>
#include <sys/stat.h>

#include "WebPage.h"

void WebStoreSync::afterFrame() {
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
    if (now == seen_) return;
    seen_ = std::move(now);
    WebPage::syncStore();
}
