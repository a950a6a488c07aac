/*
 * Wraps POSIX calls for checking, reading and creating files and for making folders, and reports
 * failures as text, not exceptions. The functions keep no shared state, so a path checked by one
 * can change before another uses it; the reader and the writer therefore enforce their own
 * conditions when they open. The two functions that return a bare problem string use an empty one
 * for success.
 */
#include "engine/base/PlainFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine {

// A missing path counts as no problem, so a caller may go on to create it. lstat looks at the link
// itself, which is how a link to a plain file still gets refused.
std::string plainFileProblem(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? std::string()
                               : std::string("cannot be looked at (") + std::strerror(errno) + ")";
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISLNK(info.st_mode)) return "is a symbolic link; only a plain file is used";
    if (S_ISDIR(info.st_mode)) return "is a folder; only a plain file is used";
    return "is not a plain file";
}

// Creates each missing level from the left: "/a/b" tries "/a", then "/a/b". Searching from at + 1
// steps over the leading slash. Levels made before a failure stay.
std::string makeFolders(const std::string& folder) {
    if (folder.empty()) return {};
    std::size_t at = 0;
    while (at != std::string::npos) {
        const std::size_t next = folder.find('/', at + 1);
        const std::string partial = folder.substr(0, next);
        at = next;
        if (partial.empty() || partial == "/") continue;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        // Saved now because the stat below may overwrite errno.
        const int error = errno;
        struct stat info {};
        // stat follows links, so a link to a folder is accepted as an existing level. Anything
        // else in the way is reported as ENOTDIR.
        if (error == EEXIST && ::stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        return "cannot create folder " + partial + " (" + std::strerror(error == EEXIST ? ENOTDIR : error) +
               ")";
    }
    return {};
}

// Failure texts leave out the path, so the caller has to add it.
Result<std::string> readPlainFile(const std::string& path) {
    using R = Result<std::string>;
    // Not blocking: a pipe in the file's place must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) return R::failure("is a symbolic link");
        return R::failure(std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    struct stat info {};
    // Checks the open descriptor, not the path, so the answer holds for the very file read below.
    // If fstat fails, the zeroed info makes the folder test false.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return R::failure(folder ? "is a folder" : "is not a plain file");
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Copied before close, which may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            return R::failure("cannot be read (" + why + ")");
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return R::success(std::move(bytes));
}

Status writeNewFile(const std::string& path, const std::string& bytes) {
    // O_EXCL makes this fail if anything already has the name, even a dangling link, so nothing is
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Status::failure(path + ": cannot be created (" + std::strerror(errno) + ")");
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part: if 4 of 10 bytes go out, the next round sends 6 from offset
        // 4.
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            return Status::failure(path + ": cannot be written (" + why + ")");
        }
        written += static_cast<std::size_t>(put);
    }
    ::close(fd);
    return Status::success();
}

Result<std::string> makeScratchFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return Result<std::string>::failure("cannot make a folder like " + pattern + " (" +
                                            std::strerror(errno) + ")");
    return Result<std::string>::success(buffer.data());
}

// Clears one level only: a subfolder survives unlink, and rmdir then leaves the folder standing.
void removeScratchFolder(const std::string& folder) {
    if (DIR* listing = ::opendir(folder.c_str())) {
        // Names are gathered first so that the listing isn't read while its entries are being
        // removed.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(listing);
        for (const std::string& name : names) ::unlink((folder + "/" + name).c_str());
    }
    ::rmdir(folder.c_str());
}

std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Resolves only the folder, which must exist; the file itself may be missing, and a link in its
// place keeps its own name.
Result<std::string> absoluteFileName(const std::string& path) {
    using R = Result<std::string>;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string(".") : parentFolder(path);
    if (name.empty() || name == "." || name == "..") return R::failure(path + ": not a file name");
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved))
        return R::failure("cannot resolve folder " + folder + " (" + std::strerror(errno) + ")");
    std::string absolute = resolved;
    // The root already ends in a slash, so "/x" stays "/x" and not "//x".
    if (absolute != "/") absolute += '/';
    return R::success(absolute + name);
}

}  // namespace engine
