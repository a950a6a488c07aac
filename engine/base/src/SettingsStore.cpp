#include "engine/base/SettingsStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "engine/base/AppIdentity.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/PlainFile.h"
#include "engine/base/StoreSalvage.h"
#include "engine/base/Variant.h"

namespace engine {
namespace {

constexpr const char* kMemoryPath = ":memory:";
constexpr const char* kFileName = "settings.sqlite";
constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)";

// Stored in the kind column, so a bool reads back as a bool and not as the integer it is kept as.
constexpr const char* kKindBool = "bool";
constexpr const char* kKindInteger = "integer";
constexpr const char* kKindDouble = "double";
constexpr const char* kKindString = "string";

enum class OpenFault { None, Damaged, Unavailable };

std::string errnoText(int error) {
    return std::strerror(error);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// SQLite treats a file shorter than one page as empty and would delete a journal beside it, so
// anything that is not plainly a database is refused before the first lock. The header is read
// through the connection's own handle: closing any other descriptor of the file would drop every
// POSIX lock this process holds on it, and another process could then take the store for unused
// and delete the journal this process still writes to.
bool looksLikeDatabase(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return true;  // nothing to read; SQLite reports what is wrong
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return true;
    if (size == 0) return true;  // made fresh
    char header[16] = {};
    return size >= static_cast<sqlite3_int64>(sizeof header) &&
           file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK &&
           std::memcmp(header, "SQLite format 3", 16) == 0;
}

// Integrity reports run over several lines; a log line must stay one line.
std::string oneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty() && line.back() != ' ') line += "; ";
        } else {
            line += c;
        }
        if (line.size() >= 200) return line + "...";
    }
    return line;
}

}  // namespace

struct SettingsStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::string path;
    // Recursive: a transaction holds it while the writes inside it take it again.
    std::recursive_mutex mutex;
    // Open transaction: nesting depth, and the first write that failed inside it.
    int depth = 0;
    bool failed = false;
    // Only a write-ahead log keeps commits in order without syncing each one.
    bool wal = false;
    std::string failure;

    // Statements that begin and end transactions, prepared once: a spin runs two. Pragmas are not
    // among them, since a pragma's setting takes effect when it is prepared, not when it runs.
    enum Control { Begin, Commit, Rollback, kControls };
    sqlite3_stmt* controls[kControls] = {};

    ~Impl() {
        for (sqlite3_stmt* control : controls) sqlite3_finalize(control);
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        if (db) sqlite3_close_v2(db);
    }

    // The stored value as a Variant; false when the key is absent or cannot be read.
    bool load(const std::string& key, Variant& out) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!select) return false;
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        int step = sqlite3_step(select);
        bool found = false;
        if (step == SQLITE_ROW) {
            found = true;
            const unsigned char* kindText = sqlite3_column_text(select, 0);
            std::string kind = kindText ? reinterpret_cast<const char*>(kindText) : "";
            switch (sqlite3_column_type(select, 1)) {
                case SQLITE_INTEGER: {
                    sqlite3_int64 number = sqlite3_column_int64(select, 1);
                    out = kind == kKindBool ? Variant(number != 0) : Variant(static_cast<int64_t>(number));
                    break;
                }
                case SQLITE_FLOAT:
                    out = Variant(sqlite3_column_double(select, 1));
                    break;
                case SQLITE_BLOB: {
                    const void* bytes = sqlite3_column_blob(select, 1);
                    int size = sqlite3_column_bytes(select, 1);
                    if (kind == kKindDouble && size == static_cast<int>(sizeof(double))) {
                        double number = 0.0;
                        std::memcpy(&number, bytes, sizeof number);
                        out = Variant(number);
                    } else {
                        out = Variant(
                            std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)));
                    }
                    break;
                }
                case SQLITE_TEXT: {
                    const unsigned char* text = sqlite3_column_text(select, 1);
                    int size = sqlite3_column_bytes(select, 1);
                    out = Variant(
                        std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)));
                    break;
                }
                default:
                    out = Variant();
                    break;  // a damaged row reads as neutral values
            }
        } else if (step != SQLITE_DONE) {
            log("settings: cannot read \"%s\" from %s: %s", key.c_str(), path.c_str(), sqlite3_errmsg(db));
        }
        sqlite3_reset(select);
        sqlite3_clear_bindings(select);
        return found;
    }

    // Outside a transaction one autocommit statement per write: durable when it returns, all or nothing
    // if it fails. Inside one, a failure is kept for the transaction to report and roll back.
    template <typename Bind>
    void store(const std::string& key, const char* kind, Bind bindValue) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!upsert) {
            noteFailure("cannot store \"" + key + "\": no store is open");
            return;
        }
        if (!writable()) return;
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, kind, -1, SQLITE_STATIC);
        bindValue(upsert, 3);
        if (sqlite3_step(upsert) != SQLITE_DONE)
            noteFailure("cannot store \"" + key + "\" in " + path + ": " + sqlite3_errmsg(db));
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
    }

    void erase(const std::string& key) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!remove) return;
        if (!writable()) return;
        sqlite3_bind_text(remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(remove) != SQLITE_DONE)
            noteFailure("cannot remove \"" + key + "\" from " + path + ": " + sqlite3_errmsg(db));
        sqlite3_reset(remove);
        sqlite3_clear_bindings(remove);
    }

    // A failed transaction takes no further writes: SQLite may have ended it already, and a write
    // then would commit on its own.
    bool writable() {
        if (depth == 0) return true;
        if (!failed && sqlite3_get_autocommit(db)) noteFailure("the transaction was ended by the database");
        return !failed;
    }

    void noteFailure(const std::string& message) {
        if (depth == 0) {
            log("settings: %s", message.c_str());
        } else if (!failed) {
            failed = true;
            failure = message;
        }
    }

    bool execute(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool run(Control which) {
        static constexpr const char* kSql[kControls] = {"BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
        sqlite3_stmt*& statement = controls[which];
        if (!statement && sqlite3_prepare_v3(db, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                             nullptr) != SQLITE_OK)
            return false;
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }
};

namespace {

struct Opened {
    std::unique_ptr<SettingsStore::Impl> impl;
    OpenFault fault = OpenFault::None;
    std::string reason;
};

// A failed open; a connection made so far closes as the caller's result goes.
Opened fail(OpenFault fault, std::string reason) {
    return Opened{nullptr, fault, std::move(reason)};
}

OpenFault faultOf(sqlite3* db) {
    int code = sqlite3_errcode(db) & 0xFF;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? OpenFault::Damaged : OpenFault::Unavailable;
}

// The store and its journal files must be plain files in the folder: through a link, SQLite would
// write the store, its journal and its index wherever the link points.
std::string storeFilesProblem(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = path + suffix;
        const std::string problem = plainFileProblem(file);
        if (problem.empty()) continue;
        return (*suffix ? file + " " : std::string()) + problem;
    }
    return {};
}

// A new store is made under a private name and linked into place once it is a store, so its name
// never shows an empty file, even when the process dies or the disk fills while making it.
std::string createWhole(const std::string& fileName) {
    const std::string temporary = fileName + ".new-" + std::to_string(::getpid());
    auto removeTemporary = [&temporary] {
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((temporary + suffix).c_str());
    };
    removeTemporary();  // left by a process of the same number that died making it
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    std::string why;
    if (sqlite3_open_v2(temporary.c_str(), &db, flags, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        why = std::string("cannot be created (") + (db ? sqlite3_errmsg(db) : "out of memory") + ")";
    }
    // Closing moves the journal into the file and removes it.
    if (sqlite3_close(db) != SQLITE_OK && why.empty()) why = "cannot be created (it cannot be closed)";
    if (why.empty() && ::link(temporary.c_str(), fileName.c_str()) != 0 && errno != EEXIST) {
        // Some file systems have no hard links (the browser's says EMLINK); the folder's lock keeps
        // a second maker out there.
        const bool noLinks = errno == EPERM || errno == ENOTSUP || errno == ENOSYS || errno == EMLINK;
        if (!noLinks || ::rename(temporary.c_str(), fileName.c_str()) != 0)
            why = "cannot be created (" + errnoText(errno) + ")";
    }
    removeTemporary();
    return why;
}

bool prepareStatements(SettingsStore::Impl& impl) {
    auto prepare = [&](const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v3(impl.db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) ==
               SQLITE_OK;
    };
    return prepare("SELECT kind, value FROM settings WHERE key = ?1", &impl.select) &&
           prepare(
               "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3) "
               "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
               &impl.upsert) &&
           prepare("DELETE FROM settings WHERE key = ?1", &impl.remove);
}

// Opens without logging; a file that is not a usable store is only read, never written.
Opened openStore(const std::string& path) {
    Opened result;
    if (path.empty()) return fail(OpenFault::Unavailable, "no data folder (HOME is not set)");
    bool inMemory = path == kMemoryPath;
    std::string fileName = path;
    if (!inMemory) {
        if (std::string error = makeFolders(parentFolder(path)); !error.empty()) {
            return fail(OpenFault::Unavailable, error);
        }
        if (std::string problem = storeFilesProblem(path); !problem.empty())
            return fail(OpenFault::Unavailable, problem);
        Result<std::string> absolute = absoluteFileName(path);
        if (!absolute) return fail(OpenFault::Unavailable, absolute.error());
        fileName = absolute.value();
        if (!pathExists(path)) {
            if (std::string why = createWhole(fileName); !why.empty())
                return fail(OpenFault::Unavailable, why);
        }
    }

    result.impl = std::make_unique<SettingsStore::Impl>();
    SettingsStore::Impl& impl = *result.impl;
    impl.path = path;
    // Never a URI, and never through a symbolic link: the journal would follow it out of the folder.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(fileName.c_str(), &impl.db, flags, nullptr) != SQLITE_OK) {
        std::string reason = impl.db ? sqlite3_errmsg(impl.db) : "out of memory";
        return fail(OpenFault::Unavailable, reason);
    }
    if (!inMemory && !looksLikeDatabase(impl.db)) return fail(OpenFault::Damaged, "file is not a database");
    sqlite3_busy_timeout(impl.db, kBusyTimeoutMs);

    auto execute = [&](const char* sql, std::string* firstValue) -> bool {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(impl.db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
        int step = sqlite3_step(statement);
        while (step == SQLITE_ROW) {
            if (firstValue && firstValue->empty()) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                *firstValue = text ? reinterpret_cast<const char*>(text) : "";
            }
            step = sqlite3_step(statement);
        }
        sqlite3_finalize(statement);
        return step == SQLITE_DONE;
    };

    // Everything up to the first write only reads, so a file that is not ours is left as it was.
    std::string check;
    if (!execute("PRAGMA quick_check", &check)) return fail(faultOf(impl.db), sqlite3_errmsg(impl.db));
    if (check != "ok") return fail(OpenFault::Damaged, "damaged database (" + oneLine(check) + ")");
    std::string foreign;
    if (!execute("SELECT name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' AND tbl_name <> 'settings'",
                 &foreign)) {
        return fail(faultOf(impl.db), sqlite3_errmsg(impl.db));
    }
    if (!foreign.empty()) return fail(OpenFault::Damaged, "not a settings store (holds " + foreign + ")");
    std::string ours;
    if (!execute("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'settings'", &ours)) {
        return fail(faultOf(impl.db), sqlite3_errmsg(impl.db));
    }
    if (!ours.empty() && !execute("SELECT key, kind, value FROM settings LIMIT 0", nullptr)) {
        return fail(OpenFault::Damaged,
                    std::string("not a settings store (") + sqlite3_errmsg(impl.db) + ")");
    }

    std::string mode;
    if (!execute("PRAGMA journal_mode=WAL", &mode)) return fail(faultOf(impl.db), sqlite3_errmsg(impl.db));
    impl.wal = mode == "wal";
    if (!execute("PRAGMA synchronous=FULL", nullptr)) return fail(faultOf(impl.db), sqlite3_errmsg(impl.db));
    if (!execute(kCreateTable, nullptr)) {
        return fail(faultOf(impl.db), sqlite3_errmsg(impl.db));
    }
    if (!prepareStatements(impl)) return fail(faultOf(impl.db), sqlite3_errmsg(impl.db));
    return result;
}

// A free name for a damaged store; an earlier one from the same second is never overwritten.
std::string asideName(const std::string& path) {
    std::string base = path + ".damaged-" + std::to_string(wallClock().nowMicroseconds() / 1'000'000);
    std::string candidate = base;
    for (int n = 1; pathExists(candidate) || pathExists(candidate + "-wal"); ++n) {
        candidate = base + "." + std::to_string(n);
    }
    return candidate;
}

Opened openStoreCopy(const std::string& path);

int rowCount(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int rows = 0;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM settings", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        rows = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return rows;
}

bool isEmptyFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// A store in memory that starts with what the file still holds, so the player sees their game
// even though nothing of this run is kept. `damaged` is read row by row; otherwise a whole copy.
std::unique_ptr<SettingsStore::Impl> memoryStoreFrom(const std::string& path, bool damaged,
                                                     SettingsStore::Health& health) {
    health.state = SettingsStore::Health::State::InMemory;
    if (!damaged && !path.empty()) {
        Opened copy = openStoreCopy(path);
        if (copy.impl) {
            copy.impl->path = kMemoryPath;
            health.recovered = rowCount(copy.impl->db);
            return std::move(copy.impl);
        }
    }
    Opened memory = openStore(kMemoryPath);
    if (!memory.impl) {
        auto empty = std::make_unique<SettingsStore::Impl>();
        empty->path = kMemoryPath;
        return empty;
    }
    if (damaged) health.recovered = salvageSettings(path, memory.impl->db).rows;
    return std::move(memory.impl);
}

// Opens path for the shared store; never fails, but may end with a store in memory, and then says
// why in `health`.
std::unique_ptr<SettingsStore::Impl> openWithRecovery(const std::string& path,
                                                      SettingsStore::Health& health) {
    health = SettingsStore::Health();
    // An empty file would be taken for a new store: a save that lost everything must not pass for one.
    Opened opened =
        isEmptyFile(path) ? Opened{nullptr, OpenFault::Damaged, "is empty (0 bytes)"} : openStore(path);
    if (opened.impl) return std::move(opened.impl);
    std::string why = opened.reason;
    std::string damaged;
    if (opened.fault == OpenFault::Damaged) {
        damaged = path;
        std::string aside = asideName(path);
        if (::rename(path.c_str(), aside.c_str()) == 0) {
            damaged = aside;
            health.keptAs = aside;
            // Its journal belongs to it: left behind, it could be replayed into the fresh file.
            // The shared-memory index is only a cache of the journal and may go.
            std::string wal = path + "-wal";
            std::string shm = path + "-shm";
            bool journalMoved = !pathExists(wal) || ::rename(wal.c_str(), (aside + "-wal").c_str()) == 0;
            if (pathExists(shm) && ::rename(shm.c_str(), (aside + "-shm").c_str()) != 0)
                ::unlink(shm.c_str());
            Opened fresh = journalMoved
                               ? openStore(path)
                               : Opened{nullptr, OpenFault::Unavailable, "cannot move its journal aside"};
            if (fresh.impl) {
                health.state = SettingsStore::Health::State::Recovered;
                health.reason = path + ": " + why;
                SalvageResult salvage = salvageSettings(aside, fresh.impl->db);
                health.recovered = salvage.rows;
                log("settings: %s: %s; kept it as %s and started a fresh store with the %d settings that "
                    "could "
                    "be read",
                    path.c_str(), why.c_str(), aside.c_str(), salvage.rows);
                return std::move(fresh.impl);
            }
            why += "; kept it as " + aside + ", then " + fresh.reason;
        } else {
            why += "; cannot move it aside (" + errnoText(errno) + ")";
        }
    }
    health.reason = "cannot use " + (path.empty() ? std::string("a file") : path) + ": " + why;
    log("settings: %s; settings are kept in memory for this run", health.reason.c_str());
    return memoryStoreFrom(damaged.empty() ? path : damaged, !damaged.empty(), health);
}

// A reader's copy. SQLite adds a journal and its index beside a store it opens, even read-only,
// so the files are read as bytes and SQLite opens them in a scratch folder; the result is kept in
// memory and the scratch folder removed.
Opened openStoreCopy(const std::string& path) {
    Opened result;
    if (path.empty()) return fail(OpenFault::Unavailable, "no data folder (HOME is not set)");
    if (std::string problem = storeFilesProblem(path); !problem.empty())
        return fail(OpenFault::Unavailable, problem);
    const std::string walPath = path + "-wal";
    // The store, its journal, then the store again: a writer that moved the journal into the store
    // in between would pair an older store with a newer journal.
    std::string store;
    std::string journal;
    bool steady = false;
    for (int attempt = 0; attempt < 10 && !steady; ++attempt) {
        Result<std::string> first = readPlainFile(path);
        if (!first) return fail(OpenFault::Unavailable, first.error());
        journal.clear();
        if (pathExists(walPath)) {
            Result<std::string> wal = readPlainFile(walPath);
            if (!wal) return fail(OpenFault::Unavailable, walPath + " " + wal.error());
            journal = std::move(wal).value();
        }
        Result<std::string> again = readPlainFile(path);
        if (!again) return fail(OpenFault::Unavailable, again.error());
        steady = again.value() == first.value();
        store = std::move(first).value();
    }
    if (!steady) return fail(OpenFault::Unavailable, "kept changing while it was read");
    if (store.empty()) return fail(OpenFault::Damaged, "is empty (0 bytes), not a settings store");
    if (store.size() < 16 || std::memcmp(store.data(), "SQLite format 3", 16) != 0)
        return fail(OpenFault::Damaged, "file is not a database");

    Result<std::string> scratch = makeScratchFolder(appIdentity().folderName + "-store-copy-");
    if (!scratch) return fail(OpenFault::Unavailable, scratch.error());
    const std::string copyPath = scratch.value() + "/" + kFileName;
    Status written = writeNewFile(copyPath, store);
    if (written && !journal.empty()) written = writeNewFile(copyPath + "-wal", journal);
    Opened copy = written ? openStore(copyPath) : Opened{nullptr, OpenFault::Unavailable, written.error()};
    if (!copy.impl) {
        removeScratchFolder(scratch.value());
        return fail(copy.fault, copy.reason);
    }

    result.impl = std::make_unique<SettingsStore::Impl>();
    SettingsStore::Impl& impl = *result.impl;
    impl.path = path;
    bool copied = sqlite3_open_v2(kMemoryPath, &impl.db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                  nullptr) == SQLITE_OK;
    if (copied) {
        // A store in memory takes pages of one size only: the copy's.
        sqlite3_stmt* size = nullptr;
        int pageSize = 0;
        if (sqlite3_prepare_v2(copy.impl->db, "PRAGMA page_size", -1, &size, nullptr) == SQLITE_OK &&
            sqlite3_step(size) == SQLITE_ROW)
            pageSize = sqlite3_column_int(size, 0);
        sqlite3_finalize(size);
        const std::string setSize = "PRAGMA page_size=" + std::to_string(pageSize);
        if (pageSize > 0) impl.execute(setSize.c_str());
        sqlite3_backup* backup = sqlite3_backup_init(impl.db, "main", copy.impl->db, "main");
        copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
    std::string why = impl.db ? sqlite3_errmsg(impl.db) : "out of memory";
    copy.impl.reset();
    removeScratchFolder(scratch.value());
    if (!copied || !prepareStatements(impl))
        return fail(OpenFault::Unavailable, "cannot be copied (" + why + ")");
    return result;
}

struct Shared {
    std::mutex mutex;
    std::unique_ptr<SettingsStore> store;
    bool wantsDefault = true;
    // What became of the shared store's file when it was opened.
    SettingsStore::Health health;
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
    if (!state.store) state.store.reset(new SettingsStore());
    if (state.wantsDefault) {
        state.store->impl_ = openWithRecovery(defaultPath(), state.health);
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
    state.health = Health();
}

Status SettingsStore::reopenShared(const std::string& path) {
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
    return health.state == Health::State::InMemory ? health.reason : std::string();
}

SettingsStore::Health SettingsStore::sharedHealth() {
    Shared& state = shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.health;
}

void SettingsStore::useSharedInMemory(const std::string& path, const std::string& reason) {
    Health health;
    std::unique_ptr<Impl> impl = memoryStoreFrom(path, false, health);
    health.reason = reason;
    log("settings: %s; settings are kept in memory for this run", reason.c_str());
    adoptShared(std::move(impl), kMemoryPath);
    Shared& state = shared();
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
    if (own && *own) return own;
    // Relative values of XDG_DATA_HOME are invalid and ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/" + identity.folderName;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/" + identity.folderName;
    return {};
}

void SettingsStore::setDataDirectory(const std::string& directory) {
    Shared& state = shared();
    {
        std::lock_guard<std::mutex> lock(state.directoryMutex);
        state.directoryOverride = directory;
    }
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
            sqlite3_bind_blob(statement, index, &value, sizeof value, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_double(statement, index, value);
        }
    });
}

void SettingsStore::setStringForKey(const std::string& key, const std::string& value) {
    if (!impl_) return;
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
    const bool outermost = impl.depth == 0;
    // The safety level cannot change inside a transaction. In WAL mode a commit without its sync
    // still lands in the log in order; the next synced commit or checkpoint takes it to the disk
    // with everything before it.
    const bool ordered = outermost && commit == Commit::Ordered && impl.wal;
    if (outermost) {
        if (ordered) impl.execute("PRAGMA synchronous=NORMAL");
        if (!impl.run(Impl::Begin)) {
            std::string message =
                "cannot begin a transaction in " + impl.path + ": " + sqlite3_errmsg(impl.db);
            if (ordered) impl.execute("PRAGMA synchronous=FULL");
            log("settings: %s", message.c_str());
            return Status::failure(message);
        }
        impl.failed = false;
        impl.failure.clear();
    }
    ++impl.depth;
    writes();
    --impl.depth;
    // The outermost call decides for all of them and logs the one line.
    if (!outermost) return impl.failed ? Status::failure(impl.failure) : Status::success();

    if (!impl.failed && !impl.run(Impl::Commit)) {
        impl.failed = true;
        impl.failure = "cannot commit to " + impl.path + ": " + sqlite3_errmsg(impl.db);
    }
    if (!impl.failed) {
        if (ordered) impl.execute("PRAGMA synchronous=FULL");
        return Status::success();
    }
    if (!sqlite3_get_autocommit(impl.db)) impl.run(Impl::Rollback);
    if (ordered) impl.execute("PRAGMA synchronous=FULL");
    log("settings: %s; nothing of the transaction was stored", impl.failure.c_str());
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
