/*
 * Keeps one random identifier in a file of the data folder. loadOrCreate() returns the stored text
 * if isValid() accepts it; otherwise it generates a new one, writes and syncs it under a temporary
 * name, and then moves it into place. A missing file is filled with link(), which fails if another
 * process was quicker, while unusable content is replaced with rename().
 */
#include "DeviceId.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace {

// Each byte becomes two digits, which gives the 32 characters isValid() asks for.
constexpr std::size_t kBytes = 16;

std::string hex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The high half goes first, so the byte 0x3f becomes "3f".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool readRandom(unsigned char* bytes, std::size_t count) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t got = 0;
    // read() may return fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until the buffer is full; a short result counts as failure.
    while (got < count) {
        const ssize_t n = ::read(fd, bytes + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == count;
}

// Reads a small file whole; empty when it cannot be read.
std::string readSmallFile(const std::string& path) {
    // With O_NOFOLLOW a symbolic link at this path is not opened and reads as empty.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    char buffer[256];
    std::string text;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Bounds the memory used if the file is large: at most 1024 + 256 = 1280 bytes are held,
        // far more than an identifier needs.
        if (text.size() > 1024) break;
    }
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool makeFolders(const std::string& directory) {
    std::string path;
    std::size_t at = 0;
    while (at != std::string::npos) {
        // Searching from at + 1 steps over a leading slash: "/a/b" makes "/a" and then, when no
        // slash is left, "/a/b".
        at = directory.find('/', at + 1);
        path = directory.substr(0, at);
        if (path.empty()) continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir() reports for a plain file, so the last word is whether the whole
    // path is a folder.
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads errno as it stands, so callers take the text before unlink() can change it.
std::string errorText() {
    return std::strerror(errno);
}

}  // namespace

std::string DeviceId::generate() {
    unsigned char bytes[kBytes];
    if (!readRandom(bytes, kBytes)) {
        // Used when /dev/urandom cannot be opened or gives too little; each draw supplies one
        // byte.
        std::random_device device;
        for (std::size_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<unsigned char>(device() & 0xFF);
    }
    return hex(bytes, kBytes);
}

bool DeviceId::isValid(const std::string& text) {
    if (text.size() != kBytes * 2) return false;
    for (char c : text) {
        // Capitals are refused, as hex() writes lower case only.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

engine::Result<std::string> DeviceId::loadOrCreate(const std::string& directory) {
    using R = engine::Result<std::string>;
    const std::string path = directory + "/" + kFileName;
    std::string kept = readSmallFile(path);
    if (isValid(kept)) return R::success(kept);
    if (!makeFolders(directory))
        return R::failure(directory + ": cannot create the data folder (" + errorText() + ")");

    // Written whole under a private name, then linked into place: a reader never sees half an
    // identifier, and of two processes racing the second adopts the first one's.
    const std::string fresh = generate();
    // The process number keeps two processes from writing to the same temporary file; one left by
    // an earlier run is truncated.
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return R::failure(temporary + ": cannot be written (" + errorText() + ")");
    const std::string line = fresh + "\n";
    // The data is synced before the file gets its final name, so a crash cannot leave that name on
    // missing contents.
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        const std::string why = errorText();
        ::unlink(temporary.c_str());
        return R::failure(temporary + ": cannot be written (" + why + ")");
    }
    // The access() test catches a file that is empty or could not be read: kept is empty then too,
    // but link() would fail on the existing name.
    if (!kept.empty() || ::access(path.c_str(), F_OK) == 0) {
        // The file holds something that is not an identifier: replace it.
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            const std::string why = errorText();
            ::unlink(temporary.c_str());
            return R::failure(path + ": cannot be replaced (" + why + ")");
        }
    } else if (::link(temporary.c_str(), path.c_str()) != 0) {
        // Saved at once because unlink() may overwrite it and the test below depends on it.
        const int error = errno;
        const std::string why = std::strerror(error);
        ::unlink(temporary.c_str());
        // Another process stored its file after the access() test, so its identifier is adopted
        // and the fresh one dropped.
        if (error == EEXIST) {
            kept = readSmallFile(path);
            if (isValid(kept)) return R::success(kept);
        }
        return R::failure(path + ": cannot be stored (" + why + ")");
    } else {
        ::unlink(temporary.c_str());
    }
    // Syncs the folder so the new name itself survives a crash. This is best effort: the
    // identifier is returned even if it fails.
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return R::success(fresh);
}
