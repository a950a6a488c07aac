/*
 * Fills a symbol record from a map of named values, leaving defaults for whatever the map omits.
 * Both factories go through init, so a default record is simply one built from an empty map.
 */
#include "SlotItemModel.h"

namespace {

// The reader runs only when the key exists, so an omitted multiplier stays 1 rather than becoming
// 0.
template <typename Field, typename Read>
void readIfPresent(const engine::VariantMap& entry, const char* key, Field& field, Read read) {
    auto found = entry.find(key);
    if (found != entry.end()) field = read(found->second);
}

}  // namespace

SlotItemModel* SlotItemModel::create(engine::VariantMap entry) {
    return engine::createAutoreleased<SlotItemModel>(std::move(entry));
}

SlotItemModel* SlotItemModel::createDefault(int identifier) {
    SlotItemModel* record = create(engine::VariantMap());
    // Set after creation because init reads no identifier; records made through create alone keep
    // 0 until a caller assigns one.
    record->identifier = identifier;
    return record;
}

bool SlotItemModel::init(engine::VariantMap entry) {
    auto asInt = [](const engine::Variant& value) { return value.asInt(); };
    auto asBool = [](const engine::Variant& value) { return value.asBool(); };
    readIfPresent(entry, "type", type, asInt);
    readIfPresent(entry, "nudge", nudge, asInt);
    readIfPresent(entry, "multiplier", multiplier, asInt);
    readIfPresent(entry, "freeSpinCount", freeSpinCount, asInt);
    readIfPresent(entry, "wild", wild, asBool);
    readIfPresent(entry, "freeSpin", freeSpin, asBool);
    readIfPresent(entry, "specialFreeSpin", specialFreeSpin, asBool);
    readIfPresent(entry, "isBar", isBar, asBool);
    readIfPresent(entry, "sound", sound, [](const engine::Variant& value) { return value.asString(); });
    return true;
}
