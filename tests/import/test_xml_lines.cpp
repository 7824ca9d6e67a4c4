// The line layer of the XML reader: attribute values by position and by name, element
// text, and the escaping undone, on the writer's lines and on broken ones.
#include <gtest/gtest.h>

#include "import/xml_parser.h"

namespace
{

using importing::TXmlParser;

TEST(XmlLines, AttributesAndElementText)
{
    struct Case {
        const char *line;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    const Case cases[] = {
        {"<data_record code=\"r\" percentage=\"1.0\"/>", {{"code", "r"}, {"percentage", "1.0"}}},
        {"<Plot database=\"Alpha\" releve_nr=\"1\">", {{"database", "Alpha"}, {"releve_nr", "1"}}},
        // The reversed quote entities, and "&amp;" decoded last.
        {"<r note=\"a&apos;b&quot;c&amp;d\" x=\"&amp;quot;\"/>", {{"note", "a\"b'c&d"}, {"x", "&quot;"}}},
        // A value that begins or ends with a blank, and an empty one.
        {"<species_record nr=\"7\" name=\" Poa \" author=\"\"/>", {{"nr", "7"}, {"name", " Poa "}, {"author", ""}}},
        // A tab inside a value stays.
        {"<r v=\"a\tb\"/>", {{"v", "a\tb"}}},
        // Broken lines: no attributes, an unclosed quote, a name without a value.
        {"<Plots>", {}},
        {"<r v=\"open", {{"v", "op"}}},
        {"<r a=\"1\" lonely/>", {{"a", "1"}, {"lonely", ""}}},
        {"", {}},
        {" <", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TXmlParser::GetAttrPairs(c.line), c.pairs);
        std::vector<std::string> values;
        for (const auto &p : c.pairs)
            values.push_back(p.second);
        EXPECT_EQ(TXmlParser::GetAttrData(c.line), values);
    }
    EXPECT_EQ(TXmlParser::GetElemData("<description>Numbers (&lt; 65025)</description>"), "Numbers (< 65025)");
    EXPECT_EQ(TXmlParser::GetElemData("<code>02</code>"), "02");
    EXPECT_EQ(TXmlParser::GetElemData("<code>"), "");
}

} // namespace
