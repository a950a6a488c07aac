#pragma once

#include <string>

struct sqlite3;

namespace engine {

/// What was read back from a damaged settings file.
struct SalvageResult {
    /// Rows copied into the target.
    int rows = 0;
    /// Why nothing at all could be read; empty when the file was opened.
    std::string failure;
};

/// Reads the settings rows that can still be read from a damaged store file (and its journal, if
/// beside it) and writes them into `target`'s settings table in one transaction. The file is read
/// through a private copy, so nothing beside it is created or changed.
SalvageResult salvageSettings(const std::string& damagedPath, sqlite3* target);

}  // namespace engine
