/*
 * Keeps one shared object that says whether a commit has lasted, starting with one that answers
 * yes for every mark. Callers read it through a reference and replace it by an exchange.
 */
#include "engine/base/StorePersistence.h"

#include <utility>

namespace engine {

namespace {

// SQLite on a disk: a commit has reached the disk when it returns.
class CommittedIsPersistent : public StorePersistence {
public:
    uint64_t mark() override { return 0; }
    Persistence state(uint64_t) override { return Persistence::Persistent; }
};

std::shared_ptr<StorePersistence>& installedPersistence() {
    static std::shared_ptr<StorePersistence> installed = std::make_shared<CommittedIsPersistent>();
    return installed;
}

}  // namespace

StorePersistence& storePersistence() {
    return *installedPersistence();
}

// Null puts the default back, so the installed pointer is never empty.
std::shared_ptr<StorePersistence> exchangeStorePersistence(std::shared_ptr<StorePersistence> persistence) {
    if (!persistence) persistence = std::make_shared<CommittedIsPersistent>();
    return std::exchange(installedPersistence(), std::move(persistence));
}

}  // namespace engine
