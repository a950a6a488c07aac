/*
 * Lets one holder at a time claim a data folder through an exclusive flock on a file inside it.
 * take() creates the folder, then opens, checks and locks the file, and returns an object whose
 * outcome says held, in use or failed, with a message for the last two. The lock lives as long as
 * the descriptor, which moves from object to object and is closed by its last owner.
 */
#include "engine/base/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/base/PlainFile.h"

namespace engine {

FolderLock FolderLock::take(const std::string& folder) {
    FolderLock lock;
    lock.folder_ = folder;
    auto fail = [&lock](Outcome outcome, std::string message) {
        lock.release();
        lock.outcome_ = outcome;
        lock.error_ = std::move(message);
        return std::move(lock);
    };
    if (folder.empty()) return fail(Outcome::Failed, "no data folder (HOME is not set)");
    if (std::string error = makeFolders(folder); !error.empty())
        return fail(Outcome::Failed, folder + ": " + error);

    const std::string path = folder + "/" + kFileName;
    // Opened for reading only and never written: a lock file linked to another file changes nothing
    // there. Not blocking, so a pipe in its place cannot hang the start.
    lock.fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (lock.fd_ < 0) {
        const int error = errno;
        if (error == ELOOP)
            return fail(Outcome::Failed, path + ": is a symbolic link; only a plain file is used");
        if (error == EISDIR) return fail(Outcome::Failed, path + ": is a folder; only a plain file is used");
        return fail(Outcome::Failed, path + ": cannot be opened (" + std::strerror(error) + ")");
    }
    struct stat info {};
    if (::fstat(lock.fd_, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(Outcome::Failed, path + ": is not a plain file; only a plain file is used");
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting; only
    // an interrupted call is tried again.
    while (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EWOULDBLOCK)
            return fail(Outcome::InUse,
                        folder + ": another game is playing in this data folder; only one may at a time");
        return fail(Outcome::Failed, path + ": cannot be locked (" + std::strerror(error) + ")");
    }
    lock.outcome_ = Outcome::Held;
    return lock;
}

// Leaves -1 in the source, so its destructor does not close the descriptor, and so drop the lock,
// that this object now owns.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      outcome_(std::exchange(other.outcome_, Outcome::Failed)),
      folder_(std::move(other.folder_)),
      error_(std::move(other.error_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // Drops a lock of its own first; overwriting fd_ would leave that descriptor open and its
        // folder locked.
        release();
        fd_ = std::exchange(other.fd_, -1);
        outcome_ = std::exchange(other.outcome_, Outcome::Failed);
        folder_ = std::move(other.folder_);
        error_ = std::move(other.error_);
    }
    return *this;
}

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    // Closing the only descriptor of the open file drops its lock.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Held must not outlast the descriptor; InUse and Failed stay as they are.
    if (outcome_ == Outcome::Held) outcome_ = Outcome::Failed;
}

}  // namespace engine
