#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/base/StorePersistence.h"

/// Keeps the saved-game folder written back to the browser's IndexedDB: after each frame it looks
/// at the folder's files, and when one changed it starts a write of the folder. A change is
/// persistent once a write that started after it has completed.
class WebStoreSync : public engine::StorePersistence {
public:
    explicit WebStoreSync(std::string folder) : folder_(std::move(folder)) {}
    /// Starts a write when a file of the folder changed since the last look.
    void afterFrame();
    /// Starts a write of everything committed so far; the mark is that write's number.
    uint64_t mark() override;
    /// Whether the write with the mark's number (or a later one) has completed.
    engine::Persistence state(uint64_t mark) override;

private:
    /// Looks at the folder's files; true when one changed since the last look.
    bool changed();

    std::map<std::string, std::pair<long long, long long>> seen_;
    std::string folder_;
};
