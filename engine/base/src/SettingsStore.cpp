/*
 * Keeps typed settings under string keys in SQLite, through one store shared by the process or
 * through separate stores from open() and openCopy(). The shared store opens lazily: getInstance()
 * opens the default path on first use, unless a reopen or in-memory call has already put another
 * connection in place. Getters load a row and convert it; setters pass the connection a callback
 * that binds the value. Inside transact(), a failed write is recorded on the connection, and the
 * outermost call commits or rolls back.
 */
#include "engine/base/SettingsStore.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "SettingsStoreImpl.h"
#include "engine/base/AppIdentity.h"
#include "engine/base/Log.h"
#include "engine/base/Variant.h"

namespace engine {

using namespace settings_detail;

namespace {

struct Shared {
    std::mutex mutex;
    std::unique_ptr<SettingsStore> store;
    // While true, the next getInstance() opens the default path. adoptShared() clears it, so a
    // store chosen explicitly is not replaced by the default one.
    bool wantsDefault = true;
    // What became of the shared store's file when it was opened.
    SettingsStore::Health health;
    // Separate from mutex because getInstance() holds that one while defaultPath() reads the
    // override; locking the same std::mutex twice in one thread would deadlock.
    std::mutex directoryMutex;
    std::string directoryOverride;
};

Shared& shared() {
    static Shared* instance = new Shared();  // lives until the process ends
    return *instance;
}

}  // namespace

SettingsStore& SettingsStore::getInstance() {
    Shared& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The object is created once and later opens only swap its impl_, so references handed out
    // earlier stay valid.
    if (!state.store) state.store.reset(new SettingsStore());
    if (state.wantsDefault) {
        state.store->impl_ = openWithRecovery(defaultPath(), state.health);
        // The path comes from the connection, not from defaultPath(), because recovery may have
        // ended with a store in memory.
        state.store->path_ = state.store->impl_->path;
        state.wantsDefault = false;
    }
    return *state.store;
}

namespace {

// The failure of an open as the caller reports it: one line naming the file, logged once.
Status openFailure(const Opened& opened, const std::string& path) {
    std::string message = path + ": " + opened.reason;
    log("settings: %s", message.c_str());
    return Status::failure(message);
}

}  // namespace

void SettingsStore::adoptShared(std::unique_ptr<Impl> impl, const std::string& path) {
    Shared& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.store) state.store.reset(new SettingsStore());
    state.store->impl_ = std::move(impl);
    state.store->path_ = path;
    state.wantsDefault = false;
    // An adopted store starts with a clean health record; a caller with something to report must
    // write it after this call.
    state.health = Health();
}

Status SettingsStore::reopenShared(const std::string& path) {
    // Opened before the shared state is touched, so a failure leaves the current store in use.
    Opened opened = openStore(path);
    if (!opened.impl) return openFailure(opened, path);
    adoptShared(std::move(opened.impl), path);
    return Status::success();
}

Status SettingsStore::reopenSharedCopy(const std::string& path) {
    Opened opened = openStoreCopy(path);
    if (!opened.impl) return openFailure(opened, path);
    adoptShared(std::move(opened.impl), path);
    return Status::success();
}

std::string SettingsStore::sharedFallbackReason() {
    Health health = sharedHealth();
    // A recovered store on disk carries a reason too, so the state decides, not the text.
    return health.state == Health::State::InMemory ? health.reason : std::string();
}

SettingsStore::Health SettingsStore::sharedHealth() {
    Shared& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.health;
}

void SettingsStore::useSharedInMemory(const std::string& path, const std::string& reason) {
    Health health;
    // Passing false asks for a whole copy of the file at path rather than a row-by-row salvage;
    // health gets the number of rows copied.
    std::unique_ptr<Impl> impl = memoryStoreFrom(path, false, health);
    health.reason = reason;
    log("settings: %s; settings are kept in memory for this run", reason.c_str());
    adoptShared(std::move(impl), kMemoryPath);
    Shared& state = shared();
    // adoptShared() locks this mutex itself and resets the health, so the record is written
    // afterwards under a new lock.
    std::lock_guard<std::mutex> lock(state.mutex);
    state.health = health;
}

std::string SettingsStore::dataDirectory() {
    {
        Shared& state = shared();
        std::lock_guard<std::mutex> lock(state.directoryMutex);
        if (!state.directoryOverride.empty()) return state.directoryOverride;
    }
    const AppIdentity identity = appIdentity();
    const char* own = std::getenv((identity.environmentPrefix + "_DATA_DIR").c_str());
    // A variable that is set but empty counts as unset. With the prefix "GAME", the one read is
    // GAME_DATA_DIR.
    if (own && *own) return own;
    // Relative values of XDG_DATA_HOME are invalid and ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/" + identity.folderName;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/" + identity.folderName;
    // With no folder, defaultPath() is empty too, and getInstance() ends up with a store in
    // memory.
    return {};
}

void SettingsStore::setDataDirectory(const std::string& directory) {
    Shared& state = shared();
    {
        std::lock_guard<std::mutex> lock(state.directoryMutex);
        state.directoryOverride = directory;
    }
    // Taken only after directoryMutex is released: getInstance() locks mutex first and
    // directoryMutex second, so nesting them the other way round here could deadlock. The current
    // connection stays in use until the next getInstance().
    std::lock_guard<std::mutex> lock(state.mutex);
    state.wantsDefault = true;
}

std::string SettingsStore::defaultPath() {
    std::string folder = dataDirectory();
    if (folder.empty()) return {};
    return folder + "/" + kFileName;
}

Result<std::unique_ptr<SettingsStore>> SettingsStore::open(const std::string& path) {
    Opened opened = openStore(path);
    if (!opened.impl) {
        std::string message = path + ": " + opened.reason;
        log("settings: %s", message.c_str());
        return Result<std::unique_ptr<SettingsStore>>::failure(message);
    }
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->impl_ = std::move(opened.impl);
    store->path_ = path;
    return Result<std::unique_ptr<SettingsStore>>::success(std::move(store));
}

Result<std::unique_ptr<SettingsStore>> SettingsStore::openCopy(const std::string& path) {
    Opened opened = openStoreCopy(path);
    if (!opened.impl)
        return Result<std::unique_ptr<SettingsStore>>::failure(openFailure(opened, path).error());
    std::unique_ptr<SettingsStore> store(new SettingsStore());
    store->impl_ = std::move(opened.impl);
    store->path_ = path;
    return Result<std::unique_ptr<SettingsStore>>::success(std::move(store));
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::getBoolForKey(const std::string& key, bool defaultValue) {
    Variant value;
    // The default stands in only for a key that is absent or cannot be read. A value stored as
    // another kind goes through the Variant's conversion instead.
    return impl_ && impl_->load(key, value) ? value.asBool() : defaultValue;
}

int SettingsStore::getIntegerForKey(const std::string& key, int defaultValue) {
    Variant value;
    return impl_ && impl_->load(key, value) ? value.asInt() : defaultValue;
}

double SettingsStore::getDoubleForKey(const std::string& key, double defaultValue) {
    Variant value;
    return impl_ && impl_->load(key, value) ? value.asDouble() : defaultValue;
}

std::string SettingsStore::getStringForKey(const std::string& key, const std::string& defaultValue) {
    Variant value;
    return impl_ && impl_->load(key, value) ? value.asString() : defaultValue;
}

void SettingsStore::setBoolForKey(const std::string& key, bool value) {
    if (!impl_) return;
    impl_->store(key, kKindBool, [value](sqlite3_stmt* statement, int index) {
        sqlite3_bind_int(statement, index, value ? 1 : 0);
    });
}

void SettingsStore::setIntegerForKey(const std::string& key, int value) {
    if (!impl_) return;
    impl_->store(key, kKindInteger,
                 [value](sqlite3_stmt* statement, int index) { sqlite3_bind_int(statement, index, value); });
}

void SettingsStore::setDoubleForKey(const std::string& key, double value) {
    if (!impl_) return;
    impl_->store(key, kKindDouble, [value](sqlite3_stmt* statement, int index) {
        // SQLite turns a NaN into NULL, so NaNs keep their exact bits in a blob.
        if (std::isnan(value)) {
            // load() copies a blob of this size and kind "double" straight back into a double.
            sqlite3_bind_blob(statement, index, &value, sizeof value, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_double(statement, index, value);
        }
    });
}

void SettingsStore::setStringForKey(const std::string& key, const std::string& value) {
    if (!impl_) return;
    // Capturing by reference is enough, since store() calls the binder before it returns.
    impl_->store(key, kKindString, [&value](sqlite3_stmt* statement, int index) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

void SettingsStore::deleteValueForKey(const std::string& key) {
    if (impl_) impl_->erase(key);
}

bool SettingsStore::hasKey(const std::string& key) {
    Variant value;
    return impl_ && impl_->load(key, value);
}

Status SettingsStore::transact(const std::function<void()>& writes, Commit commit) {
    if (!impl_ || !impl_->db) {
        log("settings: cannot store anything: no store is open");
        return Status::failure("no store is open");
    }
    Impl& impl = *impl_;
    std::lock_guard<std::recursive_mutex> lock(impl.mutex);
    // A nested call joins the transaction already open: it neither begins nor commits, and its
    // failure makes the outermost call roll everything back.
    const bool outermost = impl.depth == 0;
    // The safety level cannot change inside a transaction. In WAL mode a commit without its sync
    // still lands in the log in order; the next synced commit or checkpoint takes it to the disk
    // with everything before it.
    const bool ordered = outermost && commit == Commit::Ordered && impl.wal;
    if (outermost) {
        if (ordered) impl.execute("PRAGMA synchronous=NORMAL");
        // BEGIN IMMEDIATE takes the write lock now, so a competing writer shows up here, before
        // writes() has run at all.
        if (!impl.run(Impl::Begin)) {
            std::string message =
                "cannot begin a transaction in " + impl.path + ": " + sqlite3_errmsg(impl.db);
            // Every way out of an ordered call restores FULL; otherwise later commits on this
            // connection would go on without their sync.
            if (ordered) impl.execute("PRAGMA synchronous=FULL");
            log("settings: %s", message.c_str());
            return Status::failure(message);
        }
        impl.failed = false;
        impl.failure.clear();
    }
    // A depth above zero makes the setters record a failure for this call instead of only logging
    // it.
    ++impl.depth;
    // The setters return nothing, so the outcome is read from impl.failed. If the second of three
    // writes fails, its message is kept, the third is refused, and the rollback undoes the first.
    writes();
    --impl.depth;
    // The outermost call decides for all of them and logs the one line.
    if (!outermost) return impl.failed ? Status::failure(impl.failure) : Status::success();

    if (!impl.failed && !impl.run(Impl::Commit)) {
        impl.failed = true;
        // The message is read before the rollback, which would replace SQLite's last error.
        impl.failure = "cannot commit to " + impl.path + ": " + sqlite3_errmsg(impl.db);
    }
    if (!impl.failed) {
        if (ordered) impl.execute("PRAGMA synchronous=FULL");
        return Status::success();
    }
    // SQLite ends a transaction by itself after some errors. Autocommit is then on again, and a
    // ROLLBACK would have nothing to end.
    if (!sqlite3_get_autocommit(impl.db)) impl.run(Impl::Rollback);
    if (ordered) impl.execute("PRAGMA synchronous=FULL");
    log("settings: %s; nothing of the transaction was stored", impl.failure.c_str());
    // Copied out before the record is cleared for the next transaction.
    Status failed = Status::failure(impl.failure);
    impl.failed = false;
    impl.failure.clear();
    return failed;
}

bool SettingsStore::inTransaction() const {
    return impl_ && impl_->depth > 0;
}

void SettingsStore::flush() {
    // Nothing to do: a commit is on the disk once its log entry is synced, and copying the log into
    // the file (SQLite does it as the log grows, and on close) changes nothing a crash could lose.
    // Copying it on every flush cost two more syncs each time.
}

}  // namespace engine
