// Damaged tables and failing disks: bytes patched at computed offsets, truncated files, a
// file system that reads short or runs full. Each is refused with a typed error naming
// the file, never a crash, and nothing is counted that was not written.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "dbf_test_util.h"
#include "xbase/dbf_format.h"
#include "xbase/dbf_table.h"

using namespace xbase;
using dbftest::TempDir;

namespace
{

// Replaces the file outright: truncating matters because several damages shorten the string, and a
// leftover tail would make the file look whole again. Binary mode keeps every byte as given.
void writeAll(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The constants below are worked out by hand from this field list, and the patches use field
// positions in it, so a change here must be carried through all of them.
const DbStruct kStruct = {
    {"NAME", 'C', 10, 0}, {"NR", 'N', 6, 0}, {"WHEN", 'D', 8, 0}, {"NOTES", 'M', 10, 0}};
// A 32-byte file header, a 32-byte descriptor for each of the four fields and the byte that ends
// the list: 161.
constexpr uint32_t kHeaderLen = 32 + 4 * 32 + 1;
// The leading byte is the deletion flag, so a record takes 35 bytes and four of them end at 161 +
// 140 = 301, just before the end marker.
constexpr uint32_t kRecordLen = 1 + 10 + 6 + 8 + 10;
constexpr uint32_t kNotesOffset = 1 + 10 + 6 + 8;

// Four records with memos; returns the table path.
std::string makeTable(const TempDir &dir)
{
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, kStruct);
    auto t = DbfTable::open(path, {.shared = false});
    // The memos are 100, 200, 300 and 400 bytes long, so each record's memo can be told by its
    // length. With 64-byte blocks and an 8-byte memo header, memo 1 fills blocks 8 and 9 and memo
    // 2 starts at block 10, which the memo damages rely on.
    for (int i = 1; i <= 4; ++i) {
        t->appendBlank();
        t->put("NAME", Value::character("row " + std::to_string(i)));
        t->put("NR", Value::number(i));
        t->put("NOTES", Value::memo(std::string(100 * i, 'm')));
    }
    // The callers read the files as raw bytes next, so everything gathered by the exclusive open
    // has to be on disk by now.
    t->close();
    return path;
}

// One way to damage a table and the error it must give. The patch edits both files' bytes in
// memory, and the offset counts within the file that the error names, which need not be the file
// that was patched.
struct Damage {
    const char *what;
    std::function<void(std::string &dbf, std::string &fpt)> patch;
    ErrorKind kind;
    const char *file; // "dbf" or "fpt": the file the error names
    int64_t offset;   // expected error offset, -2 when any
    bool failsAtOpen; // else at reading record 2's memo
};

// Table header numbers are stored low byte first: 60000 (0xEA60) becomes 60 EA. The caller makes
// sure the bytes exist, as nothing here extends the string.
void putLe16(std::string &s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void putLe32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Record numbers start at 1, so record 2's pointer lies at 161 + 35 + 25 = 221. The text must be
// exactly 10 characters, or every later byte would shift and the test would show a different
// damage.
void putMemoPointer(std::string &dbf, uint32_t recno, const std::string &text)
{
    dbf.replace(kHeaderLen + (recno - 1) * kRecordLen + kNotesOffset, 10, text);
}

TEST(DbfCorrupt, DamagedFilesAreRefusedWithTheFileAndOffset)
{
    const int64_t rec2Notes = kHeaderLen + kRecordLen + kNotesOffset;
    // Sizes are chosen against a 302-byte table. Five records would need 161 + 175 = 336 bytes.
    // The huge count also catches a size check done in 32 bits: 0xFFFFFFFF * 35 + 161 wraps to
    // 126, which would seem to fit. A header length of 97 ends after two descriptors, so the fault
    // is found at 96, where the third begins. In the memo file, block 3 is byte 192, inside the
    // 512-byte header, and memo 2's length field is at 640 + 4, the offset expected both for a
    // wild length and for a cut at 690.
    const Damage cases[] = {
        {"file shorter than a header", [](std::string &d, std::string &) { d.resize(20); },
         ErrorKind::CorruptFile, "dbf", 0, true},
        {"empty file", [](std::string &d, std::string &) { d.clear(); }, ErrorKind::CorruptFile, "dbf", 0,
         true},
        {"records cut off", [](std::string &d, std::string &) { d.resize(kHeaderLen + 2 * kRecordLen + 5); },
         ErrorKind::CorruptFile, "dbf", 4, true},
        {"record count past the file", [](std::string &d, std::string &) { putLe32(d, 4, 5); },
         ErrorKind::CorruptFile, "dbf", 4, true},
        {"huge record count", [](std::string &d, std::string &) { putLe32(d, 4, 0xFFFFFFFF); },
         ErrorKind::CorruptFile, "dbf", 4, true},
        {"unknown version byte", [](std::string &d, std::string &) { d[0] = 0x42; }, ErrorKind::CorruptFile,
         "dbf", 0, true},
        {"header length past the file", [](std::string &d, std::string &) { putLe16(d, 8, 60000); },
         ErrorKind::CorruptFile, "dbf", 8, true},
        {"header length below one field", [](std::string &d, std::string &) { putLe16(d, 8, 40); },
         ErrorKind::CorruptFile, "dbf", 8, true},
        {"header length cuts the descriptors",
         [](std::string &d, std::string &) { putLe16(d, 8, 32 + 2 * 32 + 1); }, ErrorKind::CorruptFile, "dbf",
         32 + 2 * 32, true},
        {"record length below the fields",
         [](std::string &d, std::string &) { putLe16(d, 10, kRecordLen - 1); }, ErrorKind::CorruptFile, "dbf",
         10, true},
        {"record length zero", [](std::string &d, std::string &) { putLe16(d, 10, 0); },
         ErrorKind::CorruptFile, "dbf", 10, true},
        {"field width zero", [](std::string &d, std::string &) { d[32 + 32 + 16] = 0; },
         ErrorKind::CorruptFile, "dbf", 32 + 32 + 16, true},
        {"date field of width 9", [](std::string &d, std::string &) { d[32 + 64 + 16] = 9; },
         ErrorKind::CorruptFile, "dbf", 32 + 64 + 16, true},
        {"no fields", [](std::string &d, std::string &) { d[32] = 0x0D; }, ErrorKind::CorruptFile, "dbf", 32,
         true},
        {"memo file header cut", [](std::string &, std::string &f) { f.resize(100); }, ErrorKind::CorruptFile,
         "fpt", 0, true},
        {"memo block size zero", [](std::string &, std::string &f) { f[6] = f[7] = 0; },
         ErrorKind::CorruptFile, "fpt", 6, true},
        {"memo pointer past the end",
         [](std::string &d, std::string &) { putMemoPointer(d, 2, "     99999"); }, ErrorKind::CorruptFile,
         "fpt", 99999 * 64, false},
        {"memo pointer into the header",
         [](std::string &d, std::string &) { putMemoPointer(d, 2, "         3"); }, ErrorKind::CorruptFile,
         "fpt", 3 * 64, false},
        {"memo pointer not a number",
         [](std::string &d, std::string &) { putMemoPointer(d, 2, "    12x456"); }, ErrorKind::CorruptFile,
         "dbf", rec2Notes, false},
        {"memo length past the end", [](std::string &, std::string &f) { f[10 * 64 + 4] = 0x7F; },
         ErrorKind::CorruptFile, "fpt", 10 * 64 + 4, false},
        {"memo file cut inside a memo", [](std::string &, std::string &f) { f.resize(10 * 64 + 50); },
         ErrorKind::CorruptFile, "fpt", 10 * 64 + 4, false},
    };
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = makeTable(dir);
        std::string dbf = dbftest::readFile(path), fpt = dbftest::readFile(dir.path("t.fpt"));
        c.patch(dbf, fpt);
        writeAll(path, dbf);
        writeAll(dir.path("t.fpt"), fpt);
        try {
            auto t = DbfTable::open(path);
            ASSERT_FALSE(c.failsAtOpen) << "opened";
            // Record 1's memo ends before any damage made to record 2's, so it must still read; an
            // error raised here would carry the wrong offset.
            t->go(1);
            t->get("NOTES");
            t->go(2);
            t->get("NOTES");
            ADD_FAILURE() << "read without complaint";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_EQ(e.file(), c.file == std::string("dbf") ? path : dir.path("t.fpt")) << e.what();
            if (c.offset != -2) {
                EXPECT_EQ(e.offset(), c.offset) << e.what();
            }
            EXPECT_NE(std::string(e.what()).find("corrupt file"), std::string::npos) << e.what();
        }
    }
}

// The table itself is intact, but its memo field needs the second file, so the open fails and the
// error names the memo file, not the table.
TEST(DbfCorrupt, AMissingMemoFileIsNotFound)
{
    TempDir dir;
    const std::string path = makeTable(dir);
    std::filesystem::remove(dir.path("t.fpt"));
    try {
        DbfTable::open(path);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
        EXPECT_EQ(e.file(), dir.path("t.fpt"));
    }
}

TEST(DbfCorrupt, ExtraBytesAfterTheRecordsAreIgnored)
{
    // What a crash between a record write and its header count leaves behind.
    TempDir dir;
    const std::string path = makeTable(dir);
    std::string dbf = dbftest::readFile(path);
    dbf.pop_back(); // end marker
    // A full record's worth of junk follows the four real ones while the header still counts 4, so
    // the count decides what is a record, not the file's length.
    dbf += std::string(kRecordLen, 'x') + "\x1A";
    writeAll(path, dbf);
    auto t = DbfTable::open(path, {.shared = false});
    EXPECT_EQ(t->recCount(), 4u);
    t->appendBlank(); // overwrites the orphan
    t->put("NR", Value::number(5));
    t->close();
    t = DbfTable::open(path);
    t->go(5);
    // Only NR was stored, so blanks here show that the append cleared the whole record instead of
    // keeping the orphan's x bytes.
    EXPECT_EQ(t->get("NAME").str(), std::string(10, ' '));
    EXPECT_EQ(t->number(1), 5);
}

TEST(DbfCorrupt, ShortReadsAreRefused)
{
    TempDir dir;
    const std::string path = makeTable(dir);
    // Only reads of the file with this suffix come up short, so the error must name that file. The
    // memo is fetched as well because the .fpt case may not show before then.
    for (const char *suffix : {".dbf", ".fpt"}) {
        SCOPED_TRACE(suffix);
        dbftest::FaultyFileSystem fs;
        fs.suffix = suffix;
        fs.shortReads = true;
        dbftest::UseFileSystem use(fs);
        try {
            auto t = DbfTable::open(path);
            t->go(2);
            t->get("NOTES");
            ADD_FAILURE() << "short reads went unnoticed";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::CorruptFile) << e.what();
            EXPECT_NE(e.file().find(suffix), std::string::npos) << e.what();
        }
    }
}

TEST(DbfCorrupt, AFullDiskFailsTheWriteAndCountsNothingUnwritten)
{
    // Budgets are in bytes: 3 * 35 + 10 = 115 is less than four records need, and 2 * 43 + 5 = 91
    // runs out after two shared appends.
    struct Case {
        const char *what;
        bool shared;
        int64_t budget;
    } cases[] = {
        {"exclusive, room for part of the records", false, 3 * kRecordLen + 10},
        {"exclusive, no room", false, 0},
        {"shared, room for two appends", true, 2 * (kRecordLen + 1 + 7) + 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = makeTable(dir);
        uint32_t committed = 4;
        {
            dbftest::FaultyFileSystem fs;
            fs.suffix = ".dbf";
            dbftest::UseFileSystem use(fs);
            // Declared after the file system guard, so the table is destroyed while the faulty
            // disk is still in place, and its destructor cannot finish the writes on a good one.
            auto t = DbfTable::open(path, {.shared = c.shared});
            fs.writeBudget = c.budget;
            try {
                for (int i = 0; i < 100; ++i) {
                    t->appendBlank();
                    t->put("NR", Value::number(100 + i));
                    t->put("NAME", Value::character("new"));
                    t->commit();
                    // Reached only when the commit returned, so after a failure it holds the last
                    // count that was confirmed.
                    committed = t->recCount();
                }
                ADD_FAILURE() << "the disk never filled";
            } catch (const Error &e) {
                EXPECT_EQ(e.kind(), ErrorKind::Io) << e.what();
                EXPECT_EQ(e.file(), path) << e.what();
            }
            fs.writeBudget = 0;
            if (!c.shared) {
                EXPECT_THROW(t->close(), Error); // the gathered records are still unwritten
            }
        }
        auto t = DbfTable::open(path);
        EXPECT_GE(t->recCount(), 4u);
        // One more than confirmed is allowed: the append may have been counted before a later
        // write of the same round failed.
        EXPECT_LE(t->recCount(), committed + 1);
        // Every counted record is whole: the old ones as they were, the new ones blank or written.
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            const double nr = t->number(1);
            EXPECT_TRUE(r <= 4 ? nr == r : (nr == 0 || nr >= 100)) << r;
        }
    }
}

TEST(DbfCorrupt, PackOnAFullDiskLeavesTheTableAsItWas)
{
    TempDir dir;
    const std::string path = makeTable(dir);
    std::string before;
    {
        dbftest::FaultyFileSystem fs;
        fs.suffix = ".$$$";
        // Room for 171 bytes, while the three records left after packing need 161 + 105 = 266, so
        // the work file's write is cut short. The delete goes to the .dbf, which this suffix does
        // not match, and succeeds.
        fs.writeBudget = kHeaderLen + 10;
        dbftest::UseFileSystem use(fs);
        auto t = DbfTable::open(path, {.shared = false});
        t->go(2);
        t->setDeleted(true);
        t->commit();
        // Taken after the commit, so the bytes compared at the end include record 2's deletion
        // mark.
        before = dbftest::readFile(path);
        EXPECT_THROW(t->pack(), Error);
        EXPECT_EQ(t->recCount(), 4u);
        fs.writeBudget = -1;
        // Now every write fits and only the sync fails; the pack must still give up before the
        // work file takes the table's place.
        fs.failSync = true;
        EXPECT_THROW(t->pack(), Error);
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".$$$"));
    EXPECT_EQ(dbftest::readFile(path), before);
    auto t = DbfTable::open(path);
    EXPECT_EQ(t->recCount(), 4u);
    t->go(2);
    EXPECT_TRUE(t->deleted());
    // The memo is read through record 2's old pointer, so this also shows that the memo file still
    // matches the unpacked table.
    EXPECT_EQ(t->get("NOTES").str(), std::string(200, 'm'));
}

} // namespace
