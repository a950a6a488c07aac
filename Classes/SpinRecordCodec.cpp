/*
 * Turns spin records and pending free spins into XML property lists and back. Encoding goes from
 * struct to Variant to text, and decoding runs the same path in reverse; toVariant and fromVariant
 * handle a record whether it stands alone or in a list. Decoding is strict: a missing key, a wrong
 * kind or an unknown reason refuses the whole text and puts a message in error. The encoders check
 * nothing, so readsBackExactly is a separate test for callers to run on a record.
 */
#include "SpinRecordCodec.h"

#include <cmath>
#include <iterator>

#include "engine/base/PropertyList.h"
#include "engine/base/Variant.h"

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;

namespace SpinRecordCodec {
namespace {

// Indexed by the numeric value of SettleReason, so the order must follow the enum. The text is
// what gets stored: after a name changes, records stored under the old one no longer decode.
constexpr const char* kReasonNames[] = {"spin end", "left screen", "next start", "void"};

// fromVariant looks up each of these keys again, so a field that is added, renamed or given
// another kind must change in both.
Variant toVariant(const SpinRecord& record) {
    VariantMap map;
    map["id"] = Variant(record.id);
    map["time"] = Variant(record.time);
    map["machine"] = Variant(record.machine);
    map["bet"] = Variant(record.bet);
    map["free"] = Variant(record.freeSpin);
    map["drawn"] = Variant(record.drawnResult);
    map["shown"] = Variant(record.shownResult);
    map["pay"] = Variant(record.pay);
    map["balanceBefore"] = Variant(record.balanceBefore);
    map["balanceAfter"] = Variant(record.balanceAfter);
    map["levelCredit"] = Variant(record.levelCredit);
    map["levelBefore"] = Variant(record.levelBefore);
    map["levelAfter"] = Variant(record.levelAfter);
    // The reason indexes the name table without a range check, so it must be 0 to 3;
    // readsBackExactly tests that same range.
    map["reason"] = Variant(kReasonNames[static_cast<int>(record.reason)]);
    return Variant(std::move(map));
}

// Every field must be there with its kind: a record that was written by this code reads back whole,
// anything else is damage.
bool fromVariant(const Variant& value, SpinRecord& record, std::string& error) {
    if (value.getType() != Variant::Type::Map) {
        error = std::string("a record is a ") + Variant::typeName(value.getType()) + ", not a dictionary";
        return false;
    }
    const VariantMap& map = value.asMap();
    std::string first;  // the first field that is missing or of the wrong kind
    // Returns a pointer into the map, or null when the key is missing or its kind is not listed. A
    // later failure leaves an earlier message in place, so a record without bet and pay reports
    // bet, which is looked up first.
    auto field = [&](const char* key, std::initializer_list<Variant::Type> kinds) -> const Variant* {
        auto it = map.find(key);
        if (it == map.end()) {
            if (first.empty()) first = std::string("a record has no \"") + key + "\"";
            return nullptr;
        }
        for (Variant::Type kind : kinds) {
            if (it->second.getType() == kind) return &it->second;
        }
        if (first.empty())
            first =
                std::string("\"") + key + "\" of a record is a " + Variant::typeName(it->second.getType());
        return nullptr;
    };
    using T = Variant::Type;
    const Variant* id = field("id", {T::Int});
    // Three numeric kinds are accepted here and for the balances, so the value passes whether the
    // parser typed it as whole or fractional; asDouble reads it below.
    const Variant* time = field("time", {T::Double, T::Float, T::Int});
    const Variant* machine = field("machine", {T::String});
    const Variant* bet = field("bet", {T::Int});
    const Variant* freeSpin = field("free", {T::Bool});
    const Variant* drawn = field("drawn", {T::String});
    const Variant* shown = field("shown", {T::String});
    const Variant* pay = field("pay", {T::Int});
    const Variant* before = field("balanceBefore", {T::Double, T::Float, T::Int});
    const Variant* after = field("balanceAfter", {T::Double, T::Float, T::Int});
    const Variant* levelCredit = field("levelCredit", {T::Int});
    const Variant* levelBefore = field("levelBefore", {T::Int});
    const Variant* levelAfter = field("levelAfter", {T::Int});
    const Variant* reason = field("reason", {T::String});
    if (!id || !time || !machine || !bet || !freeSpin || !drawn || !shown || !pay || !before || !after ||
        !levelCredit || !levelBefore || !levelAfter || !reason) {
        error = first;
        return false;
    }
    // Zero and negative ids are refused even though their kind is right.
    if (id->asInt64() <= 0) {
        error = "a record has the id " + std::to_string(id->asInt64());
        return false;
    }
    // Filled apart from the caller's record, which stays as it was when the reason or a number is
    // refused further down.
    SpinRecord read;
    read.id = id->asInt64();
    read.time = time->asDouble();
    read.machine = machine->asString();
    read.bet = bet->asInt();
    read.freeSpin = freeSpin->asBool();
    read.drawnResult = drawn->asString();
    read.shownResult = shown->asString();
    read.pay = pay->asInt();
    read.balanceBefore = before->asDouble();
    read.balanceAfter = after->asDouble();
    read.levelCredit = levelCredit->asInt();
    read.levelBefore = levelBefore->asInt();
    read.levelAfter = levelAfter->asInt();
    const std::string reasonName = reason->asString();
    bool known = false;
    // Turns the stored name back into its position: "left screen" matches at 1 and becomes the
    // SettleReason with value 1. The comparison is exact, including case.
    for (int n = 0; n < static_cast<int>(std::size(kReasonNames)); ++n) {
        if (reasonName == kReasonNames[n]) {
            read.reason = static_cast<SettleReason>(n);
            known = true;
        }
    }
    if (!known) {
        error = "a record has the settle reason \"" + reasonName + "\"";
        return false;
    }
    if (!std::isfinite(read.time) || !std::isfinite(read.balanceBefore) ||
        !std::isfinite(read.balanceAfter)) {
        error = "a record holds a number that is not finite";
        return false;
    }
    record = std::move(read);
    return true;
}

}  // namespace

std::string encodeRecord(const SpinRecord& record) {
    return engine::writeXmlPropertyList(toVariant(record));
}

bool readsBackExactly(const SpinRecord& record) {
    // Below 2 to the power 53 a double holds every whole number exactly. 250 passes, 12.5 differs
    // from its floor, negative numbers and negative zero fail on the sign bit, and NaN fails the
    // first comparison.
    auto exactWhole = [](double number) {
        return std::fabs(number) < 9007199254740992.0 && number == std::floor(number) &&
               !std::signbit(number);
    };
    auto plain = [](const std::string& text) {
        // Bytes above 0x7e fail whether char is signed or not: 0xC3 as a signed char is negative
        // and so below 0x20. Tabs and line breaks fail too; an empty text passes.
        for (char c : text) {
            if (c < 0x20 || c > 0x7e) return false;
        }
        return true;
    };
    return record.id > 0 && exactWhole(record.time) && exactWhole(record.balanceBefore) &&
           exactWhole(record.balanceAfter) && plain(record.machine) && plain(record.drawnResult) &&
           plain(record.shownResult) && static_cast<int>(record.reason) >= 0 &&
           static_cast<std::size_t>(record.reason) < std::size(kReasonNames);
}

std::optional<SpinRecord> decodeRecord(const std::string& text, std::string& error) {
    engine::Result<Variant> parsed = engine::parsePropertyList(text);
    if (!parsed.ok()) {
        error = parsed.error();
        return std::nullopt;
    }
    SpinRecord record;
    if (!fromVariant(parsed.value(), record, error)) return std::nullopt;
    return record;
}

std::string encodeList(const std::vector<SpinRecord>& records) {
    VariantList list;
    list.reserve(records.size());
    for (const SpinRecord& record : records) list.push_back(toVariant(record));
    return engine::writeXmlPropertyList(Variant(std::move(list)));
}

bool decodeList(const std::string& text, std::vector<SpinRecord>& records, std::string& error) {
    engine::Result<Variant> parsed = engine::parsePropertyList(text);
    if (!parsed.ok()) {
        error = parsed.error();
        return false;
    }
    if (parsed.value().getType() != Variant::Type::List) {
        error =
            std::string("the recall is a ") + Variant::typeName(parsed.value().getType()) + ", not an array";
        return false;
    }
    // Collected apart so that the caller's vector is replaced only when all records decode; one
    // damaged record refuses the list. An empty array gives an empty vector.
    std::vector<SpinRecord> read;
    for (const Variant& item : parsed.value().asList()) {
        SpinRecord record;
        if (!fromVariant(item, record, error)) return false;
        read.push_back(std::move(record));
    }
    records = std::move(read);
    return true;
}

std::string encodeFreeSpins(const PendingFreeSpins& pending) {
    VariantMap map;
    map["machine"] = Variant(pending.machine);
    map["count"] = Variant(pending.count);
    map["special"] = Variant(pending.special);
    return engine::writeXmlPropertyList(Variant(std::move(map)));
}

std::optional<PendingFreeSpins> decodeFreeSpins(const std::string& text, std::string& error) {
    engine::Result<Variant> parsed = engine::parsePropertyList(text);
    if (!parsed.ok()) {
        error = parsed.error();
        return std::nullopt;
    }
    if (parsed.value().getType() != Variant::Type::Map) {
        error = "the free spins are not a dictionary";
        return std::nullopt;
    }
    const VariantMap& map = parsed.value().asMap();
    auto has = [&map](const char* key, Variant::Type kind) {
        auto it = map.find(key);
        return it != map.end() && it->second.getType() == kind;
    };
    // The order of the || terms matters: at() and asInt() read the count only after has() found it
    // as an integer. encodeFreeSpins writes a count of 0 unchecked, but it is refused here.
    if (!has("machine", Variant::Type::String) || !has("count", Variant::Type::Int) ||
        !has("special", Variant::Type::Bool) || map.at("count").asInt() <= 0) {
        error = "the free spins lack their machine, a count above 0 or their kind";
        return std::nullopt;
    }
    return PendingFreeSpins{map.at("machine").asString(), map.at("count").asInt(),
                            map.at("special").asBool()};
}

}  // namespace SpinRecordCodec
