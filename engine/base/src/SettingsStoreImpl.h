#pragma once

// The store's connection, and how a store file is opened: shared by the store's two source files.

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "engine/base/Variant.h"

namespace engine {
namespace settings_detail {

inline constexpr const char* kMemoryPath = ":memory:";
inline constexpr const char* kFileName = "settings.sqlite";

// Stored in the kind column, so a bool reads back as a bool and not as the integer it is kept as.
inline constexpr const char* kKindBool = "bool";
inline constexpr const char* kKindInteger = "integer";
inline constexpr const char* kKindDouble = "double";
inline constexpr const char* kKindString = "string";

enum class OpenFault { None, Damaged, Unavailable };

}  // namespace settings_detail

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
                    out = kind == settings_detail::kKindBool ? Variant(number != 0)
                                                             : Variant(static_cast<int64_t>(number));
                    break;
                }
                case SQLITE_FLOAT:
                    out = Variant(sqlite3_column_double(select, 1));
                    break;
                case SQLITE_BLOB: {
                    const void* bytes = sqlite3_column_blob(select, 1);
                    int size = sqlite3_column_bytes(select, 1);
                    if (kind == settings_detail::kKindDouble && size == static_cast<int>(sizeof(double))) {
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

namespace settings_detail {

struct Opened {
    std::unique_ptr<SettingsStore::Impl> impl;
    OpenFault fault = OpenFault::None;
    std::string reason;
};

/// Opens path without logging; a file that is not a usable store is only read, never written.
Opened openStore(const std::string& path);
/// A reader's copy of the store at path, kept in memory: the file and its journal are only read.
Opened openStoreCopy(const std::string& path);
/// A store in memory that starts with what the file at path still holds.
std::unique_ptr<SettingsStore::Impl> memoryStoreFrom(const std::string& path, bool damaged,
                                                     SettingsStore::Health& health);
/// Opens path for the shared store; never fails, but may end with a store in memory, and then
/// says why in `health`.
std::unique_ptr<SettingsStore::Impl> openWithRecovery(const std::string& path, SettingsStore::Health& health);

}  // namespace settings_detail
}  // namespace engine
