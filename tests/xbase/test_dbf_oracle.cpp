// Independent readers agree with the engine: tables written by python3-dbf (dBASE III with
// .dbt, FoxPro with .fpt) read the same through DbfTable, and tables DbfTable writes read
// the same through python3-dbf and python3-dbfread. Fixtures are made at test time by
// tests/xbase/scripts/dbf_oracle.py.
#include <gtest/gtest.h>

#include "dbf_test_util.h"
#include "xbase/dbf_field.h"
#include "xbase/dbf_table.h"

using namespace xbase;
using dbftest::runScript;
using dbftest::TempDir;

namespace
{

using dbftest::hex;

// An empty view counts as blank too, since find_first_not_of then gives npos. NUL bytes do not
// count as blank.
bool blank(std::string_view s)
{
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// The dump format of dbf_oracle.py.
std::string canonicalDump(DbfTable &t)
{
    // Records go into two lists by their deletion mark, each in record order, and the deleted ones
    // come out after the --deleted-- line. A wrongly set mark therefore shows up as a difference,
    // not only a lost record.
    std::string live, deleted;
    // The walk ends on the phantom record after the last one and leaves the table there, so a
    // caller must call go before it reads a record again.
    for (t.go(1); !t.phantom(); t.go(t.recNo() + 1)) {
        std::string line;
        for (int i = 0; i < t.fieldCount(); ++i) {
            const FieldInfo &f = t.field(i);
            const std::string_view raw = t.raw(i);
            line += '|';
            switch (f.type) {
            case 'C':
                // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0,
                // which makes the text empty. Hex keeps bytes above 0x7F comparable with no code
                // page involved.
                line += hex(raw.substr(0, raw.find_last_not_of(' ') + 1));
                break;
            case 'M':
                // The raw bytes are only the pointer into the memo file, so the text has to come
                // through get.
                line += hex(t.get(i).str());
                break;
            case 'N':
            case 'F': {
                // A blank field reads as the number 0, so the raw bytes have to decide between
                // null and a stored zero.
                if (blank(raw)) {
                    line += "null";
                    break;
                }
                char buf[40];
                // The number is right-justified over all 40 characters with no terminating NUL, so
                // the view is given its length and the leading blanks are cut off. With 3 decimals
                // 12.5 becomes 12.500.
                EXPECT_TRUE(dbf::formatNumber(t.number(i), 40, f.decimals, buf));
                std::string_view text(buf, 40);
                line += text.substr(text.find_first_not_of(' '));
                break;
            }
            case 'D':
                line += blank(raw) ? std::string("null") : std::string(raw);
                break;
            // These fields hold binary values, so there is no blank form to test for. They print
            // with four decimals whatever the field says: -42 becomes -42.0000.
            case 'I':
            case 'B':
            case 'Y': {
                char buf[40];
                EXPECT_TRUE(dbf::formatNumber(t.number(i), 40, 4, buf));
                std::string_view text(buf, 40);
                line += text.substr(text.find_first_not_of(' '));
                break;
            }
            case 'T': {
                // Only the date part goes into the dump, so two values that differ just in the
                // time of day look the same here.
                const Date d = t.get(i).dateValue();
                char buf[8];
                EXPECT_TRUE(dbf::formatDate(d, buf));
                line += d.empty() ? std::string("null") : std::string(buf, 8);
                break;
            }
            case 'L':
                // Any other byte, such as a space or a question mark, is neither true nor false
                // and prints as null.
                line += std::string("TtYy").find(raw[0]) != std::string::npos   ? "T"
                        : std::string("FfNn").find(raw[0]) != std::string::npos ? "F"
                                                                                : "null";
                break;
            default:
                line += "?";
            }
        }
        (t.deleted() ? deleted : live) += line + "\n";
    }
    return live + "--deleted--\n" + deleted;
}

std::string oracleDump(const char *reader, const std::string &path)
{
    std::string out;
    // EXPECT is used because an ASSERT macro cannot return from a function that has a result.
    // After a failed run the caller still gets whatever was printed.
    EXPECT_EQ(runScript("dbf_oracle.py", std::string(reader) + " " + path, &out), 0) << reader << " " << path;
    return out;
}

class DbfOracle : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a machine without Python reports
        // skipped tests and not failures.
        if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    }
    TempDir dir_;
};

TEST_F(DbfOracle, TablesWrittenByPythonDbfReadTheSame)
{
    struct Kind {
        const char *name;
        uint8_t version;
        bool readOnly;
    } kinds[] = {{"db3", 0x83, true}, {"fp", 0xF5, false}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string path = dir_.path(std::string("py_") + k.name + ".dbf");
        ASSERT_EQ(runScript("dbf_oracle.py", std::string("make ") + k.name + " " + path), 0);
        const std::string expected = oracleDump("dump-dbf", path);
        // The two Python readers are compared with each other first, so a dispute between them can
        // be told from an error in the engine.
        EXPECT_EQ(oracleDump("dump-dbfread", path), expected);
        auto t = DbfTable::open(path);
        EXPECT_EQ(t->version(), k.version);
        EXPECT_EQ(t->readOnly(), k.readOnly);
        EXPECT_EQ(t->recCount(), 7u);
        EXPECT_EQ(canonicalDump(*t), expected);
        // The dump left the table on its phantom record, where a memo reads as empty. A length of
        // 70000 does not fit in 16 bits, so a shortened length would show here.
        t->go(6);
        EXPECT_EQ(t->get("NOTES").str().size(), 70000u);
    }
}

TEST_F(DbfOracle, VisualFoxProTypesReadTheSame)
{
    const std::string path = dir_.path("vfp.dbf");
    ASSERT_EQ(runScript("dbf_oracle.py", "make vfp " + path), 0);
    const std::string expected = oracleDump("dump-dbf", path);
    EXPECT_EQ(oracleDump("dump-dbfread", path), expected);
    auto t = DbfTable::open(path);
    EXPECT_EQ(t->version(), 0x30);
    EXPECT_TRUE(t->readOnly());                       // types this engine does not write
    EXPECT_EQ(t->field(t->fieldIndex("M")).width, 4); // binary memo pointers
    EXPECT_EQ(canonicalDump(*t), expected);
    t->go(1);
    EXPECT_EQ(t->get("I").num(), -42);
    EXPECT_EQ(t->get("T").dateValue().julian, dbf::julianFromYmd(2020, 1, 2));
}

TEST_F(DbfOracle, TablesWeWriteReadTheSameInPython)
{
    const std::string path = dir_.path("ours.dbf");
    DbfTable::create(path, {{"NAME", 'C', 20, 0},
                            {"AMT", 'N', 10, 3},
                            {"CNT", 'N', 5, 0},
                            {"RATIO", 'F', 12, 4},
                            {"OK", 'L', 1, 0},
                            {"WHEN", 'D', 8, 0},
                            {"NOTES", 'M', 10, 0}});
    struct Row {
        const char *name;
        double amt;
        bool ok;
        int y, m, d;
        std::string notes;
        bool fill; // false: leave the numbers, logical and date blank
        bool del;
    };
    // The second name holds bytes above 0x7F. Each hex escape must be followed by something other
    // than a hex digit, or the escape would take that character in as well.
    const std::vector<Row> rows = {
        {"Quercus robur", 12.5, true, 2001, 7, 15, "short memo", true, false},
        {"\x92r\x9b \xa4 \x81", -0.125, false, 1999, 12, 31, "", true, false},
        {"", 0, false, 0, 0, 0, "x", false, false},
        {"two blocks", 123456.789, true, 2024, 2, 29, std::string(600, 'y'), true, false},
        {"deleted row", 1, false, 2000, 1, 1, "gone", true, true},
        {"big memo", 0.001, true, 1900, 1, 1, std::string(70000, 'Z') + "end", true, false},
        {"lines", 3, false, 2010, 10, 10, "line one\r\nline two\r\n", true, false},
    };
    {
        // An exclusive open needs no record locks. Each appendBlank makes the new record current,
        // and the puts after it act on that record.
        auto t = DbfTable::open(path, {.shared = false});
        for (const Row &r : rows) {
            t->appendBlank();
            t->put("NAME", Value::character(r.name));
            t->put("NOTES", Value::memo(r.notes));
            if (r.fill) {
                t->put("AMT", Value::number(r.amt));
                // The remainder keeps the value to four digits and a sign, the full width of CNT:
                // 123456 becomes -3456.
                t->put("CNT", Value::number(-(static_cast<int>(r.amt) % 10000)));
                t->put("RATIO", Value::number(r.amt / 3));
                t->put("OK", Value::logical(r.ok));
                t->put("WHEN", Value::date(Date{dbf::julianFromYmd(r.y, r.m, r.d)}));
            }
            if (r.del) t->setDeleted(true);
        }
        // A rewrite that fits reuses its blocks, one that does not moves to the end.
        t->go(1);
        t->put("NOTES", Value::memo("short"));
        t->go(4);
        t->put("NOTES", Value::memo(std::string(5000, 'w')));
        t->close();
    }
    // The dump comes from a second open, so it shows what reached the file and not what the writer
    // held in memory.
    auto t = DbfTable::open(path);
    const std::string ours = canonicalDump(*t);
    EXPECT_EQ(oracleDump("dump-dbf", path), ours);
    EXPECT_EQ(oracleDump("dump-dbfread", path), ours);
}

TEST_F(DbfOracle, WideFieldsAndManyFieldsReadTheSameInDbfread)
{
    const std::string path = dir_.path("wide.dbf");
    DbStruct s = {{"WIDE", 'C', 300, 0}, {"WIDER", 'C', 1000, 0}};
    for (int i = 1; i <= 200; ++i)
        s.push_back({std::string("N").append(std::to_string(i)), 'N', 4, 0});
    DbfTable::create(path, s);
    {
        auto t = DbfTable::open(path, {.shared = false});
        for (int r = 0; r < 5; ++r) {
            t->appendBlank();
            // The mark sits in byte 300, the last of the field. A reader that took only the low
            // byte of the width would stop after 44 characters.
            t->putRaw(0, std::string(299, static_cast<char>('a' + r)) + "!");
            t->putRaw(1, std::string(r * 200, 'q'));
            // The largest value is 4 * 1000 + 201 = 4201, which still fits the four digits.
            for (int i = 2; i < t->fieldCount(); ++i)
                t->put(i, Value::number(r * 1000 + i));
        }
        t->close();
    }
    auto t = DbfTable::open(path);
    EXPECT_EQ(oracleDump("dump-dbfread", path), canonicalDump(*t));
}

TEST_F(DbfOracle, PythonTablesStayReadableAfterWeChangeThem)
{
    const std::string path = dir_.path("edit.dbf");
    ASSERT_EQ(runScript("dbf_oracle.py", "make fp " + path), 0);
    {
        // The open is shared, so an existing record is locked before it is changed. The first
        // record is current after open, which is why only record 3 needs a go.
        auto t = DbfTable::open(path);
        ASSERT_TRUE(t->lockRecord(1));
        t->put("NOTES", Value::memo("rewritten in place"));
        ASSERT_TRUE(t->lockRecord(3));
        t->go(3);
        t->put("NOTES", Value::memo(std::string(3000, 'g'))); // grows past its block
        t->put("AMT", Value::number(-5.5));
        t->appendBlank();
        t->put("NAME", Value::character("appended"));
        t->put("NOTES", Value::memo("new memo"));
        t->put("WHEN", Value::date(Date{dbf::julianFromYmd(2020, 5, 6)}));
        // The changes are written out while the locks are still held, so no other user can lock a
        // record before its new contents are in the file.
        t->commit();
        t->unlockAll();
    }
    auto t = DbfTable::open(path);
    const std::string ours = canonicalDump(*t);
    // The dumps all read the same file and would agree even if the edits had been lost, so this
    // checks that a changed memo is really there.
    EXPECT_NE(ours.find(hex("rewritten in place")), std::string::npos);
    EXPECT_EQ(oracleDump("dump-dbf", path), ours);
    EXPECT_EQ(oracleDump("dump-dbfread", path), ours);
}

} // namespace
