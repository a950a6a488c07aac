#include "support/StoreFault.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <utility>

namespace testsupport {

StoreFault::StoreFault(std::string path, const std::vector<std::string>& keys) : path_(std::move(path)) {
    installed_ = true;
    for (const std::string& key : keys) {
        // Keys are the test's own constants; quotes doubled all the same.
        std::string quoted;
        for (char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            const char* row = std::string(event) == "DELETE" ? "OLD" : "NEW";
            std::ostringstream sql;
            sql << "CREATE TRIGGER refuse_" << count_++ << " BEFORE " << event << " ON settings WHEN " << row
                << ".key = '" << quoted << "' BEGIN SELECT RAISE(ABORT, 'disk refused the write'); END;";
            installed_ = execute(sql.str()) && installed_;
        }
    }
}

StoreFault::~StoreFault() {
    for (int n = 0; n < count_; ++n) execute("DROP TRIGGER IF EXISTS refuse_" + std::to_string(n));
}

bool StoreFault::execute(const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path_.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) ADD_FAILURE() << "cannot run on " << path_ << ": " << sql << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return ok;
}

}  // namespace testsupport
