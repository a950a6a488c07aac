// Property lists (XML or binary) into Variant. Whatever is read must survive the writers: both
// outputs read back, and writing what was read back gives the same bytes again.

#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/core/PropertyList.h"

namespace {

void checkRoundTrip(const std::string& written, std::string (*writer)(const engine::Variant&),
                    const char* name, std::size_t size) {
    if (written.empty()) return;  // a null root writes nothing
    engine::Result<engine::Variant> again = engine::parsePropertyList(written);
    if (!again) fuzzsupport::fault(name, size);
    if (writer(again.value()) != written) fuzzsupport::fault(name, size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    engine::Result<engine::Variant> read = engine::parsePropertyList(bytes);
    if (!read) {
        if (read.error().empty()) fuzzsupport::fault("a refusal without a message", size);
        return 0;
    }
    checkRoundTrip(engine::writeXmlPropertyList(read.value()), engine::writeXmlPropertyList,
                   "the XML output does not read back the same", size);
    checkRoundTrip(engine::writeBinaryPropertyList(read.value()), engine::writeBinaryPropertyList,
                   "the binary output does not read back the same", size);
    return 0;
}
