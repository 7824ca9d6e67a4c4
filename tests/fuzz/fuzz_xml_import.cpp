// Fuzzes the line layer of the XML interchange reader: any line cut into attributes and
// element text, and any value decoded, without a crash; a value the writer's escaping made
// reads back as it was, and a line's values and pairs always agree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/process_string.h"
#include "import/xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto values = importing::TXmlParser::GetAttrData(bytes);
    const auto pairs = importing::TXmlParser::GetAttrPairs(bytes);
    if (values.size() != pairs.size()) std::abort();
    (void)importing::TXmlParser::GetElemData(bytes);
    (void)core::PROCESSSTRINGIMPORT(bytes, false);
    (void)core::PROCESSSTRINGIMPORT(bytes, true);

    // Printable ASCII without line ends survives the writer's escaping and the reader.
    std::string plain;
    for (const char c : bytes)
        if (c >= 0x20 && c < 0x7f) plain += c;
    const std::string line = "<e a=\"" + core::PROCESSSTRINGEXPORT(plain, false) + "\" b=\"x\"/>";
    const auto back = importing::TXmlParser::GetAttrData(line);
    if (back.size() != 2 || core::PROCESSSTRINGIMPORT(core::PROCESSSTRINGEXPORT(plain, false), false) != plain)
        std::abort();
    if (back[0] != core::PROCESSSTRINGIMPORT(core::PROCESSSTRINGEXPORT(plain, false))) std::abort();
    return 0;
}
