#pragma once

#include <string>

namespace engine {

/// An exclusive lock on a folder, held while the object lives: an advisory lock on a lock file in
/// the folder, which the kernel drops when the process ends, however it ends. Programs started by
/// the holder do not inherit it.
class FolderLock {
public:
    /// Name of the lock file inside the folder.
    static constexpr const char* kFileName = "game.lock";

    enum class Outcome {
        Held,   ///< this object holds the lock
        InUse,  ///< another holder has it
        Failed  ///< the folder or its lock file cannot be used
    };

    /// Takes the lock without waiting. The folder (owner-only) and the lock file are created when
    /// missing; a lock file that is a symbolic link, a folder or anything but a plain file is refused.
    static FolderLock take(const std::string& folder);

    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    /// What taking the lock came to.
    Outcome outcome() const { return outcome_; }
    /// Whether this object holds the lock now.
    bool held() const { return outcome_ == Outcome::Held; }
    /// One line naming the folder or the lock file: why the lock is not held (empty when it is).
    const std::string& error() const { return error_; }
    /// The folder as it was given to take.
    const std::string& folder() const { return folder_; }
    /// Lets the lock go now; held() is false afterwards.
    void release();

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::Failed;
    std::string folder_;
    std::string error_;
};

}  // namespace engine
