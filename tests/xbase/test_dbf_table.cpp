// DbfTable round trips: every field type, numbers and dates in their stored forms, wide
// character fields, tables of many fields, deleted records, pack and zap, and the header
// kept in step with the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "dbf_test_util.h"
#include "xbase/dbf_field.h"
#include "xbase/dbf_table.h"

using namespace xbase;
using dbftest::TempDir;

namespace
{

Date ymd(int y, int m, int d)
{
    return Date{dbf::julianFromYmd(y, m, d)};
}

// The order matters: the tests also reach these fields by index, for example 1 for AMOUNT, 2 for
// COUNT and 5 for WHEN. A new field belongs at the end, and Row and its puts must follow.
const DbStruct kAllTypes = {
    {"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 8, 2}, {"COUNT", 'N', 5, 0},  {"RATIO", 'F', 10, 3},
    {"OK", 'L', 1, 0},    {"WHEN", 'D', 8, 0},   {"NOTES", 'M', 10, 0},
};

// One record to store and the values expected back. AMOUNT is checked against amountText and not
// against amount, because storing rounds it to two decimals.
struct Row {
    std::string name;
    double amount;
    double count;
    double ratio;
    bool ok;
    Date when;
    std::string notes;
    const char *amountText; // stored bytes of AMOUNT
};

TEST(DbfTable, EveryFieldTypeRoundTripsThroughTheFile)
{
    TempDir dir;
    const std::string path = dir.path("all.dbf");
    DbfTable::create(path, kAllTypes);
    // The values sit at the edges: 99999.99 fills all 8 characters of AMOUNT and -9999 all 5 of
    // COUNT. The third name is given its length of 8 because the NUL inside would otherwise end it
    // after "bin".
    const std::vector<Row> rows = {
        {"Quercus", 2.675, 42, -0.125, true, ymd(2024, 2, 29), "a memo", "    2.68"},
        {"", -1.5, 0, 1234.5, false, Date{}, "", "   -1.50"},
        {std::string("bin\0ary\xff", 8), 99999.99, -9999, 0.001, true, ymd(1900, 1, 1),
         std::string(70000, 'x'), "99999.99"},
    };
    {
        auto t = DbfTable::open(path, {.shared = false});
        for (const Row &r : rows) {
            t->appendBlank();
            // Field names are found whatever their case, so "name" and "Count" reach NAME and
            // COUNT.
            t->put("name", Value::character(r.name));
            t->put("AMOUNT", Value::number(r.amount));
            t->put("Count", Value::number(r.count));
            t->put("RATIO", Value::number(r.ratio));
            t->put("OK", Value::logical(r.ok));
            t->put("WHEN", Value::date(r.when));
            t->put("NOTES", Value::memo(r.notes));
        }
        // Closing first makes the checks below read from the file and not from the writer's record
        // buffer.
        t->close();
    }
    auto t = DbfTable::open(path);
    ASSERT_EQ(t->recCount(), rows.size());
    EXPECT_EQ(t->version(), 0xF5);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Row &r = rows[i];
        t->go(i + 1);
        // A character field comes back at its full width, padded with blanks. The names in rows
        // must not be longer than 12, or the subtraction would wrap around.
        std::string padded = r.name + std::string(12 - r.name.size(), ' ');
        EXPECT_EQ(t->get("NAME").str(), padded);
        EXPECT_EQ(t->raw(1), r.amountText);
        // The number read is the rounded one: 2.675 was stored as 2.68, so comparing with r.amount
        // would fail.
        EXPECT_DOUBLE_EQ(t->get(1).num(), std::stod(r.amountText));
        // A number read from a field carries the field's width and decimals along with its value.
        EXPECT_EQ(t->get(1).numShape().width, 8);
        EXPECT_EQ(t->get(1).numShape().decimals, 2);
        EXPECT_DOUBLE_EQ(t->get(2).num(), r.count);
        EXPECT_NEAR(t->get(3).num(), r.ratio, 1e-9);
        EXPECT_EQ(t->get(4).logical(), r.ok);
        EXPECT_EQ(t->get(5).dateValue(), r.when);
        EXPECT_EQ(t->get(6).type(), Type::Memo);
        EXPECT_EQ(t->get(6).str(), r.notes);
        EXPECT_FALSE(t->deleted());
    }
    // The bytes themselves: a date is year, month and day as eight digits, an empty date is eight
    // blanks, and false is the letter F.
    t->go(3);
    EXPECT_EQ(t->raw(5), "19000101");
    t->go(2);
    EXPECT_EQ(t->raw(5), "        ");
    EXPECT_EQ(t->raw(4), "F");
}

TEST(DbfTable, NumbersAreStoredAsXbaseWritesThem)
{
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The rounding follows the
    // decimal text: 1.005 gives 1.01 although the nearest double is slightly less. Whether a
    // number fits is decided after rounding: 999.995 becomes 1000.00, seven characters for a width
    // of 6, while 999.994 becomes 999.99. A minus sign takes a place too, and a result that rounds
    // to zero loses its sign.
    struct Case {
        double value;
        int width, decimals;
        const char *stored; // nullptr: does not fit
    } cases[] = {
        {2.675, 6, 2, "  2.68"},
        {1.005, 6, 2, "  1.01"},
        {-2.5, 4, 0, "  -3"},
        {2.5, 4, 0, "   3"},
        {0.0, 3, 0, "  0"},
        {-0.001, 6, 2, "  0.00"},
        {123456, 6, 0, "123456"},
        {1234567, 6, 0, nullptr},
        {999.995, 6, 2, nullptr},
        {999.994, 6, 2, "999.99"},
        {-12, 3, 0, "-12"},
        {-123, 3, 0, nullptr},
        {1e15, 20, 2, " 1000000000000000.00"},
        {0.5, 1, 0, "1"},
        {0.05, 4, 1, " 0.1"},
        {42, 5, 1, " 42.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.width) + "." +
                     std::to_string(c.decimals));
        char out[32];
        // The filler shows up in the comparison if formatNumber leaves a byte of the field
        // unwritten. The buffer must be at least as wide as the widest case, 20.
        std::memset(out, '#', sizeof out);
        const bool ok = dbf::formatNumber(c.value, c.width, c.decimals, out);
        ASSERT_EQ(ok, c.stored != nullptr);
        if (ok) {
            EXPECT_EQ(std::string(out, c.width), c.stored);
            EXPECT_EQ(dbf::parseNumber(out, c.width), std::stod(c.stored));
        }
    }
    // Parsing skips leading blanks and stops at the first character that cannot continue the
    // number: " 12abc" gives 12 and "1.2.3" gives 1.2. Text without a digit at its start, such as
    // asterisks or a lone minus, gives 0 and no error.
    struct Parse {
        const char *text;
        double value;
    } parses[] = {
        {"       ", 0}, {"  -3.25", -3.25}, {"*****", 0}, {" 12abc", 12},
        {"1.2.3", 1.2}, {".5", 0.5},        {"-", 0},     {"12345678901234567.5", 12345678901234567.5}};
    for (const Parse &p : parses)
        EXPECT_DOUBLE_EQ(dbf::parseNumber(p.text, std::strlen(p.text)), p.value) << p.text;
    // The word-at-a-time reader of short fields agrees with the plain one on any text.
    const char alphabet[] = " 0123456789-.x+";
    // The seed is fixed and the unsigned arithmetic wraps, so each run makes the same texts and a
    // failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        char buf[16];
        const size_t n = 1 + i % 8;
        // The field is only the first n bytes, 1 to 8 of them. The rest of the buffer is filled as
        // well, so a result that depended on bytes after the field would differ from the plain
        // reader's.
        for (size_t k = 0; k < sizeof buf; ++k) {
            seed = seed * 1103515245 + 12345;
            // Mostly blanks then digits, the form numeric fields hold.
            const unsigned r = (seed >> 16) % 100;
            buf[k] = r < 40   ? ' '
                     : r < 90 ? static_cast<char>('0' + r % 10)
                              : alphabet[r % (sizeof alphabet - 1)];
        }
        // Every third text gets its blanks moved to the front, which gives the right-justified
        // form of a stored number. The others keep blanks in between.
        if (i % 3 == 0) std::sort(buf, buf + n, [](char a, char b) { return a == ' ' && b != ' '; });
        // The two readers must give exactly the same double, with no tolerance.
        ASSERT_EQ(dbf::parseNumberPadded(buf, n), dbf::parseNumber(buf, n)) << std::string(buf, n);
    }
}

TEST(DbfTable, DatesConvertBothWays)
{
    // The empty date is expected for blanks, for a blank inside the digits and for a day the month
    // does not have: February 29 exists in 2024 but not in 2023.
    struct Case {
        const char *text;
        int y, m, d; // 0: empty date
    } cases[] = {{"20000101", 2000, 1, 1}, {"19991231", 1999, 12, 31}, {"20240229", 2024, 2, 29},
                 {"20230229", 0, 0, 0},    {"        ", 0, 0, 0},      {"2024 101", 0, 0, 0},
                 {"00010101", 1, 1, 1},    {"99991231", 9999, 12, 31}};
    for (const Case &c : cases) {
        Date d = dbf::parseDate(c.text);
        if (c.y == 0) {
            EXPECT_TRUE(d.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(d.julian, dbf::julianFromYmd(c.y, c.m, c.d)) << c.text;
        // formatDate fills exactly eight characters and no terminating NUL, so the string below is
        // built with its length.
        char back[8];
        ASSERT_TRUE(dbf::formatDate(d, back));
        EXPECT_EQ(std::string(back, 8), c.text);
    }
    EXPECT_EQ(dbf::julianFromYmd(2000, 1, 1), 2451545); // the usual Julian day numbering
}

TEST(DbfTable, WideCharacterFieldsKeepEveryByte)
{
    TempDir dir;
    const std::string path = dir.path("wide.dbf");
    DbfTable::create(path, {{"SHORT", 'C', 1, 0}, {"WIDE", 'C', 300, 0}, {"HUGE", 'C', 4000, 0}});
    // The 300 bytes run from 0 to 255 and then from 0 to 43. They include 0x0D and 0x1A, the
    // header terminator and the end marker of the file, which must count as plain data inside a
    // record.
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i & 0xFF); // NULs and high bytes included
    // 1 + 3998 + 1 characters fill the 4000 exactly. The y at the end shows that the last byte is
    // kept and that the long run of blanks is not cut off.
    std::string trailing = "x" + std::string(3998, ' ') + "y";
    {
        auto t = DbfTable::open(path, {.shared = false});
        t->appendBlank();
        t->putRaw(1, bytes);
        t->putRaw(2, trailing);
        t->close();
    }
    // The file starts with a 32-byte header and 32 bytes for each field, so 32 + 32 is where the
    // second descriptor begins. Its bytes 16 and 17 are the low and high part of the width.
    const std::string file = dbftest::readFile(path);
    // Second descriptor: width 300 = 44 + 1 * 256.
    EXPECT_EQ(static_cast<uint8_t>(file[32 + 32 + 16]), 44);
    EXPECT_EQ(static_cast<uint8_t>(file[32 + 32 + 17]), 1);
    auto t = DbfTable::open(path);
    EXPECT_EQ(t->field(1).width, 300);
    EXPECT_EQ(t->field(2).width, 4000);
    // The first 1 is the deletion mark that stands before the fields of each record.
    EXPECT_EQ(t->recordLength(), 1u + 1 + 300 + 4000);
    EXPECT_EQ(t->raw(1), bytes);
    EXPECT_EQ(t->get(1).str(), bytes);
    EXPECT_EQ(t->raw(2), trailing);
    EXPECT_EQ((DbStruct{{"SHORT", 'C', 1, 0}, {"WIDE", 'C', 300, 0}, {"HUGE", 'C', 4000, 0}}), t->dbStruct());
}

// The header length is kept in two bytes. With 2046 fields it is 32 + 32 * 2046 + 1 = 65505, which
// fits; 2047 fields would need 65537, more than the 65535 that two bytes can hold.
TEST(DbfTable, ManyFieldsUpToTheHeaderLimit)
{
    TempDir dir;
    for (int count : {129, 1024, 2046}) {
        SCOPED_TRACE(count);
        const std::string path = dir.path("many" + std::to_string(count) + ".dbf");
        DbStruct s;
        for (int i = 1; i <= count; ++i)
            s.push_back({std::string("F").append(std::to_string(i)), 'C', 1, 0});
        DbfTable::create(path, s);
        {
            auto t = DbfTable::open(path, {.shared = false});
            for (int r = 0; r < 3; ++r) {
                t->appendBlank();
                // The letter depends on both field and record, so a field read at a wrong offset
                // or from a neighbouring record is likely to differ. The third record was written
                // with r = 2, hence the i + 2 in the check below.
                for (int i = 0; i < count; ++i)
                    t->putRaw(i, std::string(1, static_cast<char>('a' + (i + r) % 26)));
            }
            t->close();
        }
        auto t = DbfTable::open(path);
        ASSERT_EQ(t->fieldCount(), count);
        EXPECT_EQ(t->headerLength(), 32u + 32u * count + 1);
        EXPECT_EQ(t->fieldIndex(std::string("f").append(std::to_string(count))), count - 1);
        t->go(3);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(t->raw(i)[0], static_cast<char>('a' + (i + 2) % 26)) << i;
    }
    DbStruct tooMany;
    for (int i = 1; i <= 2047; ++i)
        tooMany.push_back({std::string("F").append(std::to_string(i)), 'C', 1, 0});
    EXPECT_THROW(DbfTable::create(dir.path("toomany.dbf"), tooMany), Error);
}

TEST(DbfTable, BadStructuresAreRefused)
{
    TempDir dir;
    // Each row breaks one rule: no fields, a name that starts with a digit, one of 11 characters,
    // one with a dash, and names that differ only in case. Then come a zero width, a number 21
    // wide, decimals that leave no room for the point, and negative decimals. The next two make
    // the record too long: 65535 plus the deletion mark is 65536, and 40000 + 30000 + 1 is 70001.
    // The last asks for a type that create does not write.
    const DbStruct bad[] = {
        {},
        {{"1ABC", 'C', 5, 0}},
        {{"TOOLONGNAME", 'C', 5, 0}},
        {{"A-B", 'C', 5, 0}},
        {{"SAME", 'C', 5, 0}, {"same", 'N', 5, 0}},
        {{"ZERO", 'C', 0, 0}},
        {{"NUM", 'N', 21, 0}},
        {{"NUM", 'N', 5, 5}},
        {{"NUM", 'N', 5, -1}},
        {{"BIG", 'C', 65535, 0}},
        {{"A", 'C', 40000, 0}, {"B", 'C', 30000, 0}},
        {{"INT", 'I', 4, 0}},
    };
    for (const DbStruct &s : bad) {
        try {
            DbfTable::create(dir.path("bad.dbf"), s);
            // This failure does not end the test, so the remaining structures are still tried.
            ADD_FAILURE() << "accepted " << (s.empty() ? std::string("empty") : s[0].name);
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::Argument) << e.what();
        }
        // The structure has to be checked before the file is made, so that a refusal leaves
        // nothing behind.
        EXPECT_FALSE(std::filesystem::exists(dir.path("bad.dbf")));
    }
    // Fixed-width types take their own widths whatever the row says.
    DbfTable::create(dir.path("fixed.dbf"), {{"_YEAR_", 'd', 3, 2}, {"L", 'L', 9, 0}, {"M", 'M', 4, 0}});
    // The type letter may be given in lower case and comes back as D. A width of 3 for a date
    // becomes 8, and a memo pointer gets 10.
    auto t = DbfTable::open(dir.path("fixed.dbf"));
    EXPECT_EQ(t->dbStruct(), (DbStruct{{"_YEAR_", 'D', 8, 0}, {"L", 'L', 1, 0}, {"M", 'M', 10, 0}}));
}

TEST(DbfTable, StoresOfTheWrongKindLeaveTheFieldAlone)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, kAllTypes);
    auto t = DbfTable::open(path, {.shared = false});
    t->appendBlank();
    // This value has to survive every refused store below.
    t->put("COUNT", Value::number(7));
    // put converts nothing: the text "12" is not accepted for a number, nor "T" for a logical.
    // 123456 has the right type but needs six characters where COUNT has five.
    struct Case {
        const char *field;
        Value value;
    } cases[] = {
        {"COUNT", Value::character("12")}, {"COUNT", Value::number(123456)},
        {"COUNT", Value::logical(true)},   {"NAME", Value::number(1)},
        {"OK", Value::character("T")},     {"WHEN", Value::character("20240101")},
        {"NOTES", Value::number(1)},       {"COUNT", Value()},
    };
    for (const Case &c : cases) {
        try {
            t->put(c.field, c.value);
            ADD_FAILURE() << c.field;
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::Argument) << e.what();
            // The message must contain the field name, so that the error can be traced to its
            // field.
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
    }
    // The field still holds the 7, so a refused put must not have blanked or partly overwritten
    // it.
    EXPECT_EQ(t->raw(2), "    7");
    EXPECT_THROW(t->put("NOSUCH", Value::number(1)), Error);
    EXPECT_THROW(t->putRaw(2, "1"), Error);                  // raw bytes only into C fields
    EXPECT_THROW(t->putRaw(0, std::string(13, 'x')), Error); // longer than the field
    t->put("NAME", Value::character(std::string(20, 'z')));  // character values are cut to the width
    EXPECT_EQ(t->raw(0), std::string(12, 'z'));
}

TEST(DbfTable, PhantomRecordAfterTheLastIsBlankAndRefusesWrites)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, kAllTypes);
    auto t = DbfTable::open(path, {.shared = false});
    EXPECT_TRUE(t->phantom()); // an empty table opens at its phantom record
    EXPECT_EQ(t->recNo(), 1u);
    t->appendBlank();
    t->put("COUNT", Value::number(1));
    // Record 0 and every number past the end lead to the same place, the record count plus one.
    // Here that is 2, even after go(100).
    for (uint32_t r : {0u, 2u, 100u}) {
        t->go(r);
        EXPECT_TRUE(t->phantom());
        EXPECT_EQ(t->recNo(), 2u);
        EXPECT_EQ(t->get("NAME").str(), std::string(12, ' '));
        EXPECT_EQ(t->get("COUNT").num(), 0);
        EXPECT_TRUE(t->get("WHEN").dateValue().empty());
        EXPECT_EQ(t->get("NOTES").str(), "");
        EXPECT_THROW(t->put("COUNT", Value::number(2)), Error);
        EXPECT_THROW(t->setDeleted(true), Error);
    }
    // The real record still has its value, so neither the blank phantom nor the refused writes
    // reached it.
    t->go(1);
    EXPECT_EQ(t->get("COUNT").num(), 1);
}

TEST(DbfTable, FourByteMemoPointersStartEmptyInBlankRecords)
{
    // A Visual FoxPro table of C and M fields only, which this engine writes: its memo
    // pointers are 4-byte binary numbers, so a blank record must hold zeros there.
    TempDir dir;
    const std::string path = dir.path("v.dbf");
    // The header is built by hand. The record count stays zero, so the table opens on its phantom
    // record.
    std::string h(32, '\0');
    h[0] = 0x30;
    // Appends one 32-byte descriptor with the name at 0, the type at 11, the offset in the record
    // at 12 and the width at 16. Offset and width are each written as a single byte, which is
    // enough for these small values.
    auto field = [&](const char *name, char type, uint32_t offset, uint8_t width) {
        std::string d(32, '\0');
        d.replace(0, std::strlen(name), name);
        d[11] = type;
        d[12] = static_cast<char>(offset);
        d[16] = static_cast<char>(width);
        h += d;
    };
    // Offsets start at 1 because byte 0 of a record is the deletion mark. NOTES follows the five
    // bytes of NAME, at 6.
    field("NAME", 'C', 1, 5);
    field("NOTES", 'M', 6, 4);
    h += '\r';
    // Visual FoxPro keeps 263 more bytes after the terminator, and they count in the header
    // length: 32 + 2 * 32 + 1 + 263 = 360.
    h += std::string(263, '\0');
    // The length can only be set once h is complete. 360 is stored as 0x68 and 0x01, low byte
    // first.
    h[8] = static_cast<char>(h.size() & 0xFF);
    h[9] = static_cast<char>(h.size() >> 8);
    // The record length is 1 for the deletion mark, 5 for NAME and 4 for the pointer.
    h[10] = 10;
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // and closed before the table is opened.
    std::ofstream(path, std::ios::binary) << h;
    createFpt(dir.path("v.fpt"));

    auto t = DbfTable::open(path, {.shared = false});
    ASSERT_FALSE(t->readOnly());
    EXPECT_EQ(t->get("NOTES").str(), ""); // the phantom record
    t->appendBlank();
    EXPECT_EQ(t->raw(1), std::string(4, '\0'));
    EXPECT_EQ(t->get("NOTES").str(), "");
    t->put("NOTES", Value::memo("four-byte pointer"));
    // The new open below runs before the assignment destroys the old object, so the exclusive hold
    // has to be given up here.
    t->close();
    t = DbfTable::open(path, {.shared = false});
    EXPECT_EQ(t->get("NOTES").str(), "four-byte pointer");
}

TEST(DbfTable, HeaderCountDateAndEndMarkerFollowTheRecords)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0}, {"COVER_CODE", 'C', 2, 0}});
    {
        auto t = DbfTable::open(path, {.shared = false});
        for (int i = 1; i <= 10000; ++i) {
            t->appendBlank();
            t->put(0, Value::number(i));
            t->putRaw(1, "r5");
        }
        t->commit();
        // Committed state on disk: count, records and the end marker.
        const std::string file = dbftest::readFile(path);
        // A record is 1 + 6 + 2 = 9 bytes, and the last 1 is the end marker. The table is still
        // open here, so commit alone must have brought the file to this state.
        EXPECT_EQ(file.size(), t->headerLength() + 10000u * 9 + 1);
        EXPECT_EQ(static_cast<uint8_t>(file.back()), 0x1A);
        // These are the two low bytes of the record count, low byte first: 10000 is 0x2710, stored
        // as 0x10 and 0x27.
        EXPECT_EQ(static_cast<uint8_t>(file[4]) | static_cast<uint8_t>(file[5]) << 8, 10000);
    }
    auto t = DbfTable::open(path);
    ASSERT_EQ(t->recCount(), 10000u);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The header carries the local date. tm_year counts from 1900 and tm_mon from 0, hence the
    // corrections below.
    localtime_r(&now, &tm);
    EXPECT_EQ(t->lastUpdate(), ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    uint32_t n = 0;
    for (t->go(1); !t->phantom(); t->go(t->recNo() + 1)) {
        ++n;
        ASSERT_EQ(t->number(0), n);
    }
    EXPECT_EQ(n, 10000u);
}

TEST(DbfTable, ScanVisitsRecordsInBlocksAndStopsWhereAsked)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, {{"N", 'N', 7, 0}, {"C", 'C', 3, 0}, {"D", 'N', 9, 2}});
    auto t = DbfTable::open(path, {.shared = false});
    for (int i = 1; i <= 20000; ++i) { // several read blocks
        t->appendBlank();
        t->put(0, Value::number(i));
        t->putRaw(1, i % 2 ? "odd" : "evn");
        // Quarters need at most two decimals and are exact in binary, so the scan can compare them
        // for equality.
        t->put(2, Value::number(i / 4.0));
        if (i % 1000 == 0) t->setDeleted(true);
    }
    t->go(5);
    t->put(0, Value::number(-5)); // pending in the record buffer: the scan writes it first
    uint32_t seen = 0, deleted = 0;
    // A callback without a result is called for every record to the end. Deleted records are
    // visited too: every thousandth of 20000 makes 20.
    t->scan([&](const RecordView &r) {
        ++seen;
        const double expected = r.recNo() == 5 ? -5.0 : static_cast<double>(r.recNo());
        if (r.number(0) != expected || r.raw(1) != (r.recNo() % 2 ? "odd" : "evn") ||
            r.number(2) != r.recNo() / 4.0)
            ADD_FAILURE() << "record " << r.recNo();
        deleted += r.deleted();
    });
    EXPECT_EQ(seen, 20000u);
    EXPECT_EQ(deleted, 20u);
    EXPECT_TRUE(t->phantom());
    std::vector<uint32_t> visited;
    t->scan(
        [&](const RecordView &r) {
            visited.push_back(r.recNo());
            // The record that gives false has already been visited, so 19003 is still in the list,
            // and the table stays on it after the scan.
            return r.recNo() < 19003;
        },
        19001);
    EXPECT_EQ(visited, (std::vector<uint32_t>{19001, 19002, 19003}));
    EXPECT_EQ(t->recNo(), 19003u);
    EXPECT_EQ(t->number(0), 19003);
    // The fields are numbered 0 to 2. The error raised inside the callback passes out of scan to
    // the caller.
    EXPECT_THROW(t->scan([&](const RecordView &r) { r.raw(3); }), Error);
}

TEST(DbfTable, DeletedRecordsPackAndZap)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, {{"N", 'N', 4, 0}, {"NOTES", 'M', 10, 0}});
    {
        auto t = DbfTable::open(path, {.shared = false});
        for (int i = 1; i <= 2000; ++i) {
            t->appendBlank();
            t->put(0, Value::number(i));
            t->put(1, Value::memo("memo " + std::to_string(i)));
            // This marks 3, 6 and so on up to 1998, which is 666 records.
            if (i % 3 == 0) t->setDeleted(true);
        }
        t->close();
    }
    {
        auto t = DbfTable::open(path);
        t->go(3);
        EXPECT_TRUE(t->deleted());
        t->go(4);
        EXPECT_FALSE(t->deleted());
        EXPECT_THROW(t->pack(), Error); // shared
    }
    {
        auto t = DbfTable::open(path, {.shared = false});
        t->go(5);
        ASSERT_TRUE(t->lockRecord(5)); // exclusive: always granted
        // Record 5 was not marked, so this changes nothing. Only the recall of record 6 adds to
        // the number that pack keeps.
        t->setDeleted(false);
        t->go(6);
        t->setDeleted(false); // recall
        t->pack();
        EXPECT_EQ(t->recCount(), 2000u - 666 + 1);
        EXPECT_EQ(t->recNo(), 1u);
        std::vector<int> seen;
        for (t->go(1); !t->phantom(); t->go(t->recNo() + 1)) {
            EXPECT_FALSE(t->deleted());
            const int n = static_cast<int>(t->number(0));
            // Records get new numbers when the gaps close, but each must still point to its own
            // memo.
            EXPECT_EQ(t->get(1).str(), "memo " + std::to_string(n));
            seen.push_back(n);
        }
        ASSERT_EQ(seen.size(), 1335u);
        // The survivors begin 1, 2, 4, 5, 6: record 3 is gone and the recalled 6 is kept in its
        // place.
        EXPECT_EQ(seen[3], 5);
        EXPECT_EQ(seen[4], 6);
        t->close();
    }
    // The working file used for packing must not be left next to the table.
    EXPECT_FALSE(std::filesystem::exists(path + ".$$$"));
    // Each record is 1 + 4 + 10 = 15 bytes, so the file has really shrunk to the 1335 records that
    // were kept.
    EXPECT_EQ(dbftest::readFile(path).size(), DbfTable::open(path)->headerLength() + 1335u * 15 + 1);
    {
        auto t = DbfTable::open(path, {.shared = false});
        t->zap();
        EXPECT_EQ(t->recCount(), 0u);
        EXPECT_TRUE(t->phantom());
        t->appendBlank();
        t->put(1, Value::memo("after zap"));
        t->close();
    }
    auto t = DbfTable::open(path);
    EXPECT_EQ(t->recCount(), 1u);
    EXPECT_EQ(t->get(1).str(), "after zap");
    // The size is a 512-byte header and one 64-byte block for the new memo. Had zap kept the old
    // memos, the file would be far larger.
    EXPECT_EQ(std::filesystem::file_size(t->memoPath()), 512u + 64u); // the memo file started again
}

TEST(DbfTable, ReadOnlyOpensRefuseWrites)
{
    TempDir dir;
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, {{"N", 'N', 4, 0}});
    {
        auto t = DbfTable::open(path, {.shared = false});
        // There is no close here. The record count of 1 checked below shows that destroying the
        // table also saves the new record.
        t->appendBlank();
    }
    // Exclusive use does not lift the restriction: zap, which needs an exclusive open, is refused
    // here in both modes.
    for (bool shared : {true, false}) {
        auto t = DbfTable::open(path, {.shared = shared, .readOnly = true});
        EXPECT_TRUE(t->readOnly());
        EXPECT_THROW(t->appendBlank(), Error);
        EXPECT_THROW(t->put(0, Value::number(1)), Error);
        EXPECT_THROW(t->zap(), Error);
        EXPECT_EQ(t->recCount(), 1u);
    }
}

TEST(DbfTable, UpperCaseTablesGetUpperCaseMemoFiles)
{
    TempDir dir;
    const std::string path = dir.path("PWHABITA.DBF");
    DbfTable::create(path, {{"REMARKS", 'M', 10, 0}});
    // The memo file takes the case of its extension from the table's name, which matters on file
    // systems that tell PWHABITA.FPT from PWHABITA.fpt.
    EXPECT_TRUE(std::filesystem::exists(dir.path("PWHABITA.FPT")));
    auto t = DbfTable::open(path);
    EXPECT_EQ(t->memoPath(), dir.path("PWHABITA.FPT"));
}

TEST(DbfTable, CodePageMarks)
{
    EXPECT_EQ(codePageMark(850), 0x02);
    EXPECT_EQ(codePageMark(437), 0x01);
    EXPECT_EQ(codePageMark(1252), 0x03);
    EXPECT_EQ(codePageOfMark(0x64), 852);
    // A code page without a mark gives 0 and no error.
    EXPECT_EQ(codePageMark(12345), 0);
    TempDir dir;
    DbfTable::create(dir.path("cp.dbf"), {{"A", 'C', 1, 0}}, {.codePageMark = codePageMark(437)});
    // codePage returns the mark byte from the header, 0x01, and not the page number 437.
    // codePageOfMark turns a mark into the number.
    EXPECT_EQ(DbfTable::open(dir.path("cp.dbf"))->codePage(), 0x01);
}

} // namespace
