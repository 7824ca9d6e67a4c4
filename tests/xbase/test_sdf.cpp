// SDF text: the exact bytes Copy To ... SDF writes, the lines Append From ... SDF accepts,
// and a round trip through both.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dbf_test_util.h"
#include "xbase/dbf_field.h"
#include "xbase/sdf.h"

using namespace xbase;
using dbftest::TempDir;

namespace
{

const DbStruct kStruct = {{"NAME", 'C', 6, 0}, {"NR", 'N', 5, 0},   {"COVER", 'N', 6, 2},
                          {"OK", 'L', 1, 0},   {"WHEN", 'D', 8, 0}, {"NOTES", 'M', 10, 0}};

Date ymd(int y, int m, int d)
{
    return Date{dbf::julianFromYmd(y, m, d)};
}

TEST(Sdf, CopyWritesFixedWidthLines)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, kStruct);
    auto t = DbfTable::open(path, {.shared = false});
    t->appendBlank();
    t->put("NAME", Value::character("Abies"));
    t->put("NR", Value::number(42));
    t->put("COVER", Value::number(-2.5));
    t->put("OK", Value::logical(true));
    t->put("WHEN", Value::date(ymd(2024, 3, 1)));
    t->put("NOTES", Value::memo("not exported"));
    t->appendBlank();
    t->put("NAME", Value::character("gone"));
    t->setDeleted(true);
    t->appendBlank(); // left blank: numbers as 0, no date, false
    t->putRaw(0, std::string("\x01\xff", 2));
    EXPECT_EQ(copyToSdf(*t, dir.path("out.txt")), 2u);
    EXPECT_EQ(dbftest::readFile(dir.path("out.txt")), "Abies    42 -2.50T20240301\r\n"
                                                      "\x01\xff        0  0.00F        \r\n");
    // A caller's condition replaces the default one.
    EXPECT_EQ(copyToSdf(*t, dir.path("all.txt"), [](const DbfTable &) { return true; }), 3u);
    EXPECT_EQ(dbftest::readFile(dir.path("all.txt")).size(), 3u * (6 + 5 + 6 + 1 + 8 + 2));
}

TEST(Sdf, AppendReadsLinesAtTheFieldWidths)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, kStruct);
    {
        std::ofstream out(dir.path("in.txt"), std::ios::binary);
        out << "Abies    42 -2.50T20240301\r\n" // CR LF
            << "Pinus 12345123.45y19991231\n"   // LF only
            << "short\r\n"                      // the rest of the fields blank
            << "\r\n"                           // an empty line is an empty record
            << "Wider than the fields are\r\n"  // extra text is ignored
            << "   x  12.5   abcF2024022\r\n"   // loose numbers, an impossible date
            << "last  1"                        // no line end
            << "\x1A"
            << "after the end marker\r\n";
    }
    auto t = DbfTable::open(path, {.shared = false});
    EXPECT_EQ(appendFromSdf(*t, dir.path("in.txt")), 7u);
    struct Row {
        const char *name;
        double nr, cover;
        bool ok;
        Date when;
    } rows[] = {
        {"Abies ", 42, -2.5, true, ymd(2024, 3, 1)},
        {"Pinus ", 12345, 123.45, true, ymd(1999, 12, 31)},
        {"short ", 0, 0, false, Date{}},
        {"      ", 0, 0, false, Date{}},
        {"Wider ", 0, 0, false, Date{}},
        {"   x  ", 13, 0, false, Date{}}, // 12.5 rounded to N 5
        {"last  ", 1, 0, false, Date{}},
    };
    ASSERT_EQ(t->recCount(), std::size(rows));
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        t->go(i + 1);
        EXPECT_EQ(t->get("NAME").str(), rows[i].name);
        EXPECT_EQ(t->get("NR").num(), rows[i].nr);
        EXPECT_DOUBLE_EQ(t->get("COVER").num(), rows[i].cover);
        EXPECT_EQ(t->get("OK").logical(), rows[i].ok);
        EXPECT_EQ(t->get("WHEN").dateValue(), rows[i].when);
        EXPECT_EQ(t->get("NOTES").str(), "");
    }
}

TEST(Sdf, ANumberTooWideForItsFieldStopsBeforeItsLine)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, kStruct);
    {
        std::ofstream out(dir.path("in.txt"), std::ios::binary);
        out << "Abies    42 -2.50T20240301\r\n"
            << "Pinus 12345999999T19991231\r\n" // 999999 needs 9 places in COVER
            << "Larix    7  1.00T20240301\r\n";
    }
    auto t = DbfTable::open(path, {.shared = false});
    try {
        appendFromSdf(*t, dir.path("in.txt"));
        FAIL() << "the import went on";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Argument);
        EXPECT_NE(std::string(e.what()).find("line 2: value \"999999\" too wide for field COVER"), std::string::npos)
            << e.what();
    }
    // The lines before it are kept; no blank record stands for the refused line.
    t->commit();
    EXPECT_EQ(t->recCount(), 1u);
    t->go(1);
    EXPECT_EQ(t->get("NAME").str(), "Abies ");
}

TEST(Sdf, OneCharacterFieldsPerColumnRoundTrip)
{
    // The text-import wizard loads a file into one 1-character field per column.
    TempDir dir;
    DbStruct s;
    for (int i = 1; i <= 300; ++i)
        s.push_back({std::string("F").append(std::to_string(i)), 'C', 1, 0});
    DbfTable::create(dir.path("cols.dbf"), s);
    std::string text;
    for (int line = 0; line < 50; ++line) {
        std::string l;
        for (int c = 0; c < 300 - line; ++c)
            l += static_cast<char>('!' + (line + c) % 90);
        text += l + "\r\n";
    }
    {
        std::ofstream out(dir.path("in.txt"), std::ios::binary);
        out << text;
    }
    auto t = DbfTable::open(dir.path("cols.dbf"));
    ASSERT_TRUE(t->lockFile());
    EXPECT_EQ(appendFromSdf(*t, dir.path("in.txt")), 50u);
    t->unlockAll();
    copyToSdf(*t, dir.path("out.txt"));
    // Short lines come back padded to the full width.
    std::string expected;
    for (int line = 0; line < 50; ++line) {
        std::string l;
        for (int c = 0; c < 300 - line; ++c)
            l += static_cast<char>('!' + (line + c) % 90);
        expected += l + std::string(line, ' ') + "\r\n";
    }
    EXPECT_EQ(dbftest::readFile(dir.path("out.txt")), expected);
}

} // namespace
