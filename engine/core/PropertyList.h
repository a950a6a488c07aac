#pragma once

#include <string>
#include <string_view>

#include "engine/core/Result.h"
#include "engine/core/Variant.h"

namespace engine {

/// Parses a property list, XML or binary (detected from its bytes), into a Variant.
/// Dates read as seconds since 1970 (double), data as its raw bytes in a string.
/// The failure message says what is wrong; the caller adds the file name.
Result<Variant> parsePropertyList(std::string_view bytes);

/// Writes a Variant as an XML property list (null values are left out; text that is not plain UTF-8 is
/// written as data, so it reads back byte for byte; a null root gives empty output).
std::string writeXmlPropertyList(const Variant& root);
/// Writes a Variant as a binary property list, with the same rules as the XML writer.
std::string writeBinaryPropertyList(const Variant& root);

}  // namespace engine
