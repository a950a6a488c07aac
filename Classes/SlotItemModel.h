#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Variant.h"

/// One symbol's record from a machine file; blanks and undefined identifiers get default records.
class SlotItemModel : public engine::Ref {
public:
    /// A new auto-released record initialised from a "SlotItems" entry.
    static SlotItemModel* create(engine::VariantMap entry);
    /// A new auto-released default record carrying the identifier.
    static SlotItemModel* createDefault(int identifier);

    SlotItemModel() = default;
    ~SlotItemModel() override = default;
    /// Sets each field whose key the entry holds; absent keys keep their defaults.
    virtual bool init(engine::VariantMap entry);

    int identifier = 0;
    int type = 0;
    bool wild = false;
    int multiplier = 1;
    int nudge = 0;
    bool freeSpin = false;
    bool specialFreeSpin = false;
    int freeSpinCount = 0;
    bool isBar = false;
    std::string sound;
};
