// Property lists (XML or binary) into Variant. Whatever is read must survive the writers: the XML
// output reads back and writing that again gives the same bytes; the binary output reads back as the
// same content. (libplist's binary writer shares equal data objects only when their nodes' addresses
// meet in its hash table, so two binary writes of one value may differ in size; the XML output is
// the content's fixed form to compare.)

#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/base/PropertyList.h"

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
    const std::string xml = engine::writeXmlPropertyList(read.value());
    if (xml.empty()) return 0;  // a null root writes nothing
    engine::Result<engine::Variant> fromXml = engine::parsePropertyList(xml);
    if (!fromXml || engine::writeXmlPropertyList(fromXml.value()) != xml)
        fuzzsupport::fault("the XML output does not read back the same", size);

    engine::Result<engine::Variant> fromBinary =
        engine::parsePropertyList(engine::writeBinaryPropertyList(read.value()));
    if (!fromBinary || engine::writeXmlPropertyList(fromBinary.value()) != xml)
        fuzzsupport::fault("the binary output does not read back the same", size);
    return 0;
}
