#include "engine/base/StoreSalvage.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>

#include "engine/base/AppIdentity.h"
#include "engine/base/PlainFile.h"

namespace engine {
namespace {

// One row as it was stored: the value keeps its own SQLite type.
struct Row {
    std::string kind;
    sqlite3_value* value = nullptr;
};

class Rows {
public:
    ~Rows() {
        for (auto& [key, row] : rows_) sqlite3_value_free(row.value);
    }
    void keep(sqlite3_stmt* statement) {
        const unsigned char* key = sqlite3_column_text(statement, 1);
        const unsigned char* kind = sqlite3_column_text(statement, 2);
        if (!key || !kind) return;  // not a row the store could have written
        auto [at, added] = rows_.try_emplace(reinterpret_cast<const char*>(key));
        if (!added) return;
        at->second.kind = reinterpret_cast<const char*>(kind);
        at->second.value = sqlite3_value_dup(sqlite3_column_value(statement, 3));
    }
    const std::map<std::string, Row>& all() const { return rows_; }

private:
    std::map<std::string, Row> rows_;
};

// Reads rows from `from` on in rowid order (or down from it) until the end or the first page that
// fails. Returns the last rowid read; when none was, `from` - 1 upward and `from` itself downward.
sqlite3_int64 scan(sqlite3* db, sqlite3_int64 from, bool upward, Rows& rows, bool& failed) {
    const char* sql = upward ? "SELECT rowid, key, kind, value FROM settings WHERE rowid >= ?1 ORDER BY rowid"
                             : "SELECT rowid, key, kind, value FROM settings WHERE rowid <= ?1 "
                               "ORDER BY rowid DESC";
    sqlite3_stmt* statement = nullptr;
    failed = true;
    sqlite3_int64 last = upward ? from - 1 : from;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return last;
    sqlite3_bind_int64(statement, 1, from);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        last = sqlite3_column_int64(statement, 0);
        rows.keep(statement);
    }
    failed = step != SQLITE_DONE;
    sqlite3_finalize(statement);
    return last;
}

// A damaged page stops a scan; seeks past it at growing distances find the rows beyond it.
void readAround(sqlite3* db, Rows& rows) {
    bool failed = false;
    sqlite3_int64 low = scan(db, INT64_MIN + 1, true, rows, failed);
    if (!failed) return;
    sqlite3_int64 high = scan(db, INT64_MAX, false, rows, failed);
    if (high == INT64_MAX) high = low + (1 << 20);  // the top could not be read either
    sqlite3_int64 next = low + 1;
    sqlite3_int64 stride = 1;
    while (next < high) {
        sqlite3_int64 last = scan(db, next, true, rows, failed);
        if (!failed) return;
        if (last >= next) {
            next = last + 1;
            stride = 1;
        } else {
            next += stride;
            if (stride < (1 << 16)) stride *= 2;
        }
    }
}

bool copyInto(sqlite3* target, const Rows& rows) {
    if (sqlite3_exec(target, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* insert = nullptr;
    bool ok =
        sqlite3_prepare_v2(target, "INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?1, ?2, ?3)",
                           -1, &insert, nullptr) == SQLITE_OK;
    for (auto it = rows.all().begin(); ok && it != rows.all().end(); ++it) {
        sqlite3_bind_text(insert, 1, it->first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, it->second.kind.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_value(insert, 3, it->second.value);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(target, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && !sqlite3_get_autocommit(target)) sqlite3_exec(target, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

}  // namespace

SalvageResult salvageSettings(const std::string& damagedPath, sqlite3* target) {
    SalvageResult result;
    Result<std::string> bytes = readPlainFile(damagedPath);
    if (!bytes) {
        result.failure = bytes.error();
        return result;
    }
    if (bytes.value().empty()) {
        result.failure = "it is empty (0 bytes)";
        return result;
    }
    Result<std::string> scratch = makeScratchFolder(appIdentity().folderName + "-salvage-");
    if (!scratch) {
        result.failure = scratch.error();
        return result;
    }
    // SQLite writes an index beside a file it reads, so it reads a copy in a folder of its own.
    const std::string copy = scratch.value() + "/damaged.sqlite";
    std::string& image = bytes.value();
    // A file cut short is refused whole; padded to the size its header gives, the pages it still
    // has read, and the missing ones fail on their own.
    if (image.size() >= 32) {
        const auto byte = [&image](std::size_t at) { return static_cast<unsigned char>(image[at]); };
        std::size_t pageSize = (byte(16) << 8) | byte(17);
        if (pageSize == 1) pageSize = 65536;
        const std::size_t pages =
            (std::size_t{byte(28)} << 24) | (byte(29) << 16) | (byte(30) << 8) | byte(31);
        if (pageSize >= 512 && pages > 0 && pages <= (std::size_t{1} << 20) &&
            image.size() < pages * pageSize)
            image.resize(pages * pageSize, '\0');
    }
    Status written = writeNewFile(copy, image);
    struct stat info {};
    const std::string wal = damagedPath + "-wal";
    if (written && ::lstat(wal.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (Result<std::string> journal = readPlainFile(wal); journal && !journal.value().empty())
            written = writeNewFile(copy + "-wal", journal.value());
    }
    sqlite3* db = nullptr;
    if (!written) {
        result.failure = written.error();
    } else if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
               SQLITE_OK) {
        result.failure = db ? sqlite3_errmsg(db) : "out of memory";
    } else {
        Rows rows;
        readAround(db, rows);
        if (!rows.all().empty() && copyInto(target, rows)) result.rows = static_cast<int>(rows.all().size());
    }
    if (db) sqlite3_close_v2(db);
    removeScratchFolder(scratch.value());
    return result;
}

}  // namespace engine
