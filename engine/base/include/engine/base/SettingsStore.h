#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Result.h"

struct sqlite3;

namespace engine {

/// The player's key/value settings: typed values in one SQLite table. A value is on disk
/// when its set call returns, and a crash never leaves a half-written value. Other processes
/// may read and write the same file at the same time. A write that fails logs one line and
/// leaves the old value in place.
class SettingsStore {
public:
    /// The process-wide store, opened on first use at defaultPath(). A damaged (or empty) file is kept
    /// aside as "<path>.damaged-<unix seconds>" and a fresh store started with the rows that can still
    /// be read; when the folder or file cannot be used the store lives in memory for this run, starting
    /// from what the file holds. Either way one line is logged and sharedHealth() says so.
    static SettingsStore& getInstance();
    /// Closes the shared store and opens the file at path instead (created when missing); on failure
    /// the shared store stays as it was. References from getInstance stay valid.
    static Status reopenShared(const std::string& path);
    /// Makes the shared store a private copy of the file at path (see openCopy); on failure the
    /// shared store stays as it was.
    static Status reopenSharedCopy(const std::string& path);
    /// What became of the shared store's file when it was opened.
    struct Health {
        enum class State {
            Durable,    ///< every write reaches the file
            InMemory,   ///< nothing of this run is kept; `reason` says why
            Recovered,  ///< the file was damaged: kept as `keptAs`, its readable rows in a fresh store
        };
        State state = State::Durable;
        /// Why the file cannot be used, or what is wrong with the damaged one.
        std::string reason;
        /// Where the damaged file is kept (empty when it was not moved).
        std::string keptAs;
        /// Settings read back from the file into the store in use.
        int recovered = 0;
    };
    /// The shared store's health since it was last opened; Durable for a store opened on a path.
    static Health sharedHealth();
    /// Why the shared store lives in memory although a file was asked for; empty when it does not.
    static std::string sharedFallbackReason();
    /// Makes the shared store one in memory that starts with what the file at path still holds
    /// (nothing changed beside it), reported as InMemory for the reason.
    static void useSharedInMemory(const std::string& path, const std::string& reason);
    /// Folder of the store, named after the app's identity: $PREFIX_DATA_DIR, else
    /// $XDG_DATA_HOME/folder, else ~/.local/share/folder, unless set by setDataDirectory.
    static std::string dataDirectory();
    /// Overrides the folder for the rest of the process (the runner's --data-dir); the next getInstance uses
    /// it. An empty folder removes the override.
    static void setDataDirectory(const std::string& directory);
    /// Full path of the store file: dataDirectory() + "/settings.sqlite".
    static std::string defaultPath();

    /// Opens a store file on its own (for tests and tools); the folder is created when missing, ":memory:"
    /// keeps it in memory. A file that is not a usable store is left untouched and the open fails, as
    /// is a store, journal or index that is a symbolic link. The path is a file name, never a URI.
    static Result<std::unique_ptr<SettingsStore>> open(const std::string& path);
    /// Opens a private copy of a store file and its journal for reading: nothing in their folder is
    /// created, moved or changed, and writes reach the copy only. Refuses what open refuses, and a
    /// missing or empty file. path() names the file it copies.
    static Result<std::unique_ptr<SettingsStore>> openCopy(const std::string& path);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// Stored bool, or the default when absent. Numbers read as non-zero, text as its truth value.
    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    /// Stored integer, or the default when absent. Text reads as its leading decimal number (0 if none).
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    /// Stored double, or the default when absent. Text reads as its leading number (0 if none).
    double getDoubleForKey(const std::string& key, double defaultValue = 0.0);
    /// Stored text, or the default when absent. Numbers read in decimal form.
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = std::string());

    /// Stores a bool durably.
    void setBoolForKey(const std::string& key, bool value);
    /// Stores an integer durably.
    void setIntegerForKey(const std::string& key, int value);
    /// Stores a double durably.
    void setDoubleForKey(const std::string& key, double value);
    /// Stores text durably.
    void setStringForKey(const std::string& key, const std::string& value);
    /// Removes a key.
    void deleteValueForKey(const std::string& key);
    /// Whether the key holds a value.
    bool hasKey(const std::string& key);
    /// How the commit of a transaction reaches the disk.
    enum class Commit {
        /// On the disk when transact returns.
        Synced,
        /// Kept through a crash of the program at once, but not waited for on the disk: a power loss
        /// may take it, with whatever was committed after it, never half of it nor anything before it.
        Ordered,
    };
    /// Runs writes as one transaction, committed at the end as asked: every set and delete inside
    /// is stored, or none is. A nested call joins the outer one, whose commit counts. When a write
    /// inside fails the rest are skipped, everything is rolled back, one line is logged and the call fails.
    Status transact(const std::function<void()>& writes, Commit commit = Commit::Synced);
    /// Whether a transaction is open on this store.
    bool inTransaction() const;
    /// Makes sure everything set so far is on disk (every set already is; kept for callers that flush).
    void flush();
    /// Path of the open file (":memory:" for a store kept in memory).
    const std::string& path() const { return path_; }

    /// The open connection; defined in the source file.
    struct Impl;

private:
    SettingsStore() = default;
    static void adoptShared(std::unique_ptr<Impl> impl, const std::string& path);
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

}  // namespace engine
