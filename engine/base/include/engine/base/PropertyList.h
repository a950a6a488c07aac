#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/base/Result.h"
#include "engine/base/Variant.h"

namespace engine {

/// Largest property-list file read, XML or binary, in bytes; a larger one is refused unread.
inline constexpr std::size_t kMaxPropertyListFileBytes = std::size_t{8} << 20;

/// Parses a property list, XML or binary (detected from its bytes), into a Variant.
/// Dates read as seconds since 1970 (double), data as its raw bytes in a string. Either form may
/// nest 256 levels and hold 1048576 objects (keys included; a shared binary object counts each time).
/// The failure message says what is wrong; the caller adds the file name.
Result<Variant> parsePropertyList(std::string_view bytes);

/// Writes a Variant as an XML property list (null values are left out; text that is not plain UTF-8 is
/// written as data, so it reads back byte for byte; a null root gives empty output).
std::string writeXmlPropertyList(const Variant& root);
/// Writes a Variant as a binary property list, with the same rules as the XML writer.
std::string writeBinaryPropertyList(const Variant& root);

}  // namespace engine
