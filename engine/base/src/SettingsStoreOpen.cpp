// Opening a store file: a new one made whole, a damaged one kept aside with what could be read of
// it, a reader's copy, and the store in memory when no file can be used.

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SettingsStoreImpl.h"
#include "engine/base/AppIdentity.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/PlainFile.h"
#include "engine/base/StoreSalvage.h"

namespace engine {

using namespace settings_detail;

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value)";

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

// A free name for a damaged store; an earlier one from the same second is never overwritten.
std::string asideName(const std::string& path) {
    std::string base = path + ".damaged-" + std::to_string(wallClock().nowMicroseconds() / 1'000'000);
    std::string candidate = base;
    for (int n = 1; pathExists(candidate) || pathExists(candidate + "-wal"); ++n) {
        candidate = base + "." + std::to_string(n);
    }
    return candidate;
}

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

}  // namespace

namespace settings_detail {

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
}  // namespace settings_detail
}  // namespace engine
