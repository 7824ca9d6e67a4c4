// The escaping of the XML exchange files in both directions.
#include <gtest/gtest.h>

#include "core/process_string.h"
#include "platform/codepage.h"

using namespace core;

namespace
{

// The tables of one OEM code page for a test, and the page of before afterwards.
struct OemPage {
    explicit OemPage(int page) { platform::setOemCodePage(page); }
    ~OemPage() { platform::setOemCodePage(saved); }
    int saved = platform::oemCodePage();
};

} // namespace

TEST(ProcessString, EscapeTable)
{
    OemPage page(850);
    struct Case {
        const char *name;
        std::string stored; // as the table holds it
        std::string written;
        bool lOem;
        bool back = true; // import(written) gives `stored` again
    };
    const Case cases[] = {
        // The quotes are paired the reverse way of standard XML, as every written file has them.
        {"quotes", "a\"b'c&d", "a&apos;b&quot;c&amp;d", true},
        {"quotes ansi", "a\"b'c&d", "a&apos;b&quot;c&amp;d", false},
        {"angles", "<x> & <y>", "&lt;x&gt; &amp; &lt;y&gt;", true},
        {"entity names kept literally", "&quot;", "&amp;quot;", true},
        {"reference kept literally", "&#38;amp;", "&amp;#38;amp;", true},
        {"line breaks", "one\r\ntwo\r\n", "one; two; ", true, false},
        {"lone cr stays", "a\rb\nc", "a\rb\nc", true},
        // OEM 850 0x84 is "a umlaut", 0xE4 in Windows-1252.
        {"oem to ansi", "\x84", "\xE4", true},
        {"no conversion", "\xE4", "\xE4", false},
        // A box-drawing character ANSI lacks goes as a reference, not as the paired byte.
        {"oem without ansi", "x\xB0y", "x&#9617;y", true},
        {"undefined ansi byte", "\x81", "&#129;", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PROCESSSTRINGEXPORT(c.stored, c.lOem), c.written);
        if (c.back) {
            EXPECT_EQ(PROCESSSTRINGIMPORT(c.written, c.lOem), c.stored);
        }
    }
}

TEST(ProcessString, ImportDecoding)
{
    OemPage page(850);
    struct Case {
        const char *name;
        std::string written;
        std::string stored;
        bool lOem;
    };
    const Case cases[] = {
        {"amp last", "&amp;quot;", "&quot;", true},
        {"apos is the double quote", "&apos;", "\"", true},
        {"quot is the single quote", "&quot;", "'", false},
        {"a decoded ampersand starts nothing", "&#38;amp;", "&amp;", true},
        {"line breaks", "a\r\nb", "a; b", false},
        {"ansi to oem", "\xE4", "\x84", true},
        {"ansi kept", "\xE4", "\xE4", false},
        {"hex reference", "&#x2591;", "\xB0", true},
        {"reference to an ansi character", "&#228;", "\x84", true},
        {"oem-only character in ansi text", "&#9617;", "&#9617;", false},
        {"malformed references", "&#; &#x; &#12a; &#99999999; &#1", "&#; &#x; &#12a; &#99999999; &#1", true},
        {"control characters", "&#0;&#7;", "&#0;&#7;", true},
        {"unknown entity", "&nbsp;&", "&nbsp;&", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PROCESSSTRINGIMPORT(c.written, c.lOem), c.stored);
    }
}

// Every byte but CR comes back as it was stored, for both code-page settings and for more
// than one OEM page, and the written text holds only bytes the ANSI page defines.
TEST(ProcessString, EveryByteRoundTrips)
{
    for (int oem : {850, 852, 866}) {
        OemPage page(oem);
        for (bool lOem : {true, false}) {
            SCOPED_TRACE(std::to_string(oem) + (lOem ? " oem" : " ansi"));
            std::string all;
            for (int b = 1; b < 256; ++b)
                if (b != '\r') all += static_cast<char>(b);
            const std::string written = PROCESSSTRINGEXPORT(all, lOem);
            EXPECT_EQ(PROCESSSTRINGIMPORT(written, lOem), all);
            for (char ch : written) {
                auto u = platform::ansiToUtf8(std::string_view(&ch, 1));
                char32_t c = u[0].unicode();
                EXPECT_FALSE((c >= 0x80 && c <= 0x9F) || (c >= 0xF700 && c <= 0xF7FF))
                    << "byte " << int(static_cast<unsigned char>(ch));
            }
        }
    }
}
