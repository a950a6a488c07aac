#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SpinJournal.h"

// How the journal's records are kept in the store: each record a property-list dictionary, the
// spin in flight one dictionary, the recall an array of them, the free spins pending one dictionary.
namespace SpinRecordCodec {

/// The record as one XML property list.
std::string encodeRecord(const SpinRecord& record);
/// The record in stored text; empty with a reason in `error` when the text is not a record.
std::optional<SpinRecord> decodeRecord(const std::string& text, std::string& error);
/// Whether decoding the record's text gives back exactly the record: its numbers are whole and
/// exact in a double and its texts plain printable ASCII.
bool readsBackExactly(const SpinRecord& record);
/// The records as one XML property list holding an array.
std::string encodeList(const std::vector<SpinRecord>& records);
/// The records in stored text; false with a reason in `error` when the text is not such a list.
bool decodeList(const std::string& text, std::vector<SpinRecord>& records, std::string& error);

/// The free spins still to play as one XML property list.
std::string encodeFreeSpins(const PendingFreeSpins& pending);
/// The free spins in stored text; empty with a reason in `error` when the text is not such a record.
std::optional<PendingFreeSpins> decodeFreeSpins(const std::string& text, std::string& error);

}  // namespace SpinRecordCodec
