#pragma once

#include <cstdint>
#include <memory>

namespace engine {

/// Where a committed change of the settings store stands on its way to lasting storage.
enum class Persistence {
    Pending,     ///< still on its way
    Persistent,  ///< kept: it survives the program ending now
    Failed,      ///< the write that carried it failed; ask again with a new mark
};

/// Tells when committed store changes have become persistent. A store whose commits are already
/// durable (SQLite on a disk) needs nothing more; one that copies its file elsewhere afterwards
/// (a browser's IndexedDB) answers Pending until the copy is written.
class StorePersistence {
public:
    virtual ~StorePersistence() = default;
    /// A mark for every change committed so far, starting their way to lasting storage.
    virtual uint64_t mark() = 0;
    /// Where the changes up to the mark stand.
    virtual Persistence state(uint64_t mark) = 0;
};

/// The persistence installed (by default every commit is persistent at once).
StorePersistence& storePersistence();
/// Installs a persistence (null: commits are persistent at once); returns the previous one.
std::shared_ptr<StorePersistence> exchangeStorePersistence(std::shared_ptr<StorePersistence> persistence);

}  // namespace engine
