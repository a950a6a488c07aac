/*
 * Turns a folder tree into text that can be compared before and after a test. The walk is depth
 * first: each entry writes its own line, and a directory then recurses into its sorted names.
 * Access times are not printed, so reading the files here does not alter a later fingerprint.
 */
#include "support/FolderFingerprint.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace testsupport {
namespace {

// Takes the running hash and returns it updated, so hashing a file in chunks gives the same result
// as hashing it whole.
uint64_t fnv1a(uint64_t hash, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the
        // hash.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string contentHash(const std::string& path) {
    // The entry may have changed since it was examined: a link is refused rather than followed,
    // and a pipe does not block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "unreadable";
    uint64_t hash = 0xcbf29ce484222325ull;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        hash = fnv1a(hash, buffer, static_cast<std::size_t>(got));
    ::close(fd);
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

void describe(const std::string& root, const std::string& relative, std::string& out) {
    const std::string path = relative.empty() ? root : root + "/" + relative;
    struct stat info {};
    // Examines a link itself rather than its target, so the walk never descends through a link. A
    // missing root gives ". absent".
    if (::lstat(path.c_str(), &info) != 0) {
        out += (relative.empty() ? "." : relative) + " absent\n";
        return;
    }
    char line[256];
    // The octal mode includes the file type bits: a regular file with permissions 644 prints as
    // 100644.
    std::snprintf(line, sizeof line, " mode %o size %lld mtime %lld.%09ld",
                  static_cast<unsigned>(info.st_mode), static_cast<long long>(info.st_size),
                  static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
    out += (relative.empty() ? "." : relative) + line;
    if (S_ISREG(info.st_mode)) {
        out += " bytes " + contentHash(path) + "\n";
    } else if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(4096);
        // readlink adds no terminating null, so the text is built from the returned length.
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        out +=
            " -> " +
            (length < 0 ? std::string("?") : std::string(target.data(), static_cast<std::size_t>(length))) +
            "\n";
    } else if (S_ISDIR(info.st_mode)) {
        out += "\n";
        std::vector<std::string> names;
        if (DIR* listing = ::opendir(path.c_str())) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(listing);
        } else {
            out += (relative.empty() ? "." : relative) + " unlisted\n";
        }
        // Directory listing order is unspecified; sorting makes equal folders give equal text.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            describe(root, relative.empty() ? name : relative + "/" + name, out);
    } else {
        out += "\n";
    }
}

}  // namespace

std::string folderFingerprint(const std::string& folder) {
    std::string out;
    describe(folder, "", out);
    return out;
}

}  // namespace testsupport
