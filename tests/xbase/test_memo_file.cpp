// FPT memo files: sizes around block boundaries, rewrites into new blocks that only a written
// record points at, growth at the end with the header's next-free pointer (checked against
// the file), and block sizes other than the default.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dbf_test_util.h"
#include "xbase/dbf_format.h"
#include "xbase/dbf_table.h"
#include "xbase/memo_file.h"

using namespace xbase;
using dbftest::TempDir;

namespace
{

uint32_t nextFree(const std::string &fpt)
{
    std::ifstream in(fpt, std::ios::binary);
    uint8_t b[4] = {};
    in.read(reinterpret_cast<char *>(b), 4);
    return dbf::be32(b);
}

std::string sized(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + 3) & 0xFF); // NULs and 0x1A included
    return s;
}

TEST(MemoFile, SizesRoundTripAndTheFileGrowsByWholeBlocks)
{
    TempDir dir;
    struct Case {
        size_t size;
        uint32_t blocks; // 64-byte blocks taken, the 8-byte block header included
    } cases[] = {{0, 0}, {1, 1}, {56, 1}, {57, 2}, {120, 2}, {121, 3}, {65536, 1025}, {70000, 1094}};
    const std::string path = dir.path("m.dbf");
    DbfTable::create(path, {{"ID", 'N', 3, 0}, {"TEXT", 'M', 10, 0}});
    auto t = DbfTable::open(path, {.shared = false});
    uint32_t expectNext = 512 / 64;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        t->appendBlank();
        t->put("TEXT", Value::memo(sized(c.size)));
        expectNext += c.blocks;
        EXPECT_EQ(nextFree(t->memoPath()), expectNext);
        EXPECT_EQ(std::filesystem::file_size(t->memoPath()), uint64_t(expectNext) * 64);
        EXPECT_EQ(t->raw(1) == std::string(10, ' '), c.size == 0);
    }
    t->close();
    t = DbfTable::open(path);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        t->go(i + 1);
        EXPECT_EQ(t->get("TEXT").str(), sized(cases[i].size)) << cases[i].size;
    }
}

TEST(MemoFile, RewritesTakeNewBlocksAtTheEnd)
{
    TempDir dir;
    const std::string path = dir.path("m.dbf");
    DbfTable::create(path, {{"TEXT", 'M', 10, 0}});
    auto t = DbfTable::open(path, {.shared = false});
    t->appendBlank();
    t->put(0, Value::memo(std::string(100, 'a'))); // two blocks: 8, 9
    EXPECT_EQ(t->raw(0), "         8");
    struct Step {
        size_t size;
        const char *pointer;
        uint32_t next;
    } steps[] = {
        {120, "        10", 12}, // fits the old blocks, goes to new ones all the same
        {10, "        12", 13},
        {121, "        13", 16},
        {0, "          ", 16}, // empty: no block at all
        {5, "        16", 17},
        {5, "        16", 17}, // the same text again: written nowhere
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.size);
        t->put(0, Value::memo(std::string(s.size, 'b')));
        EXPECT_EQ(t->raw(0), s.pointer);
        EXPECT_EQ(nextFree(t->memoPath()), s.next);
        EXPECT_EQ(t->get(0).str(), std::string(s.size, 'b'));
    }
}

// Another open reads the committed record's text, never the text of a change not committed yet;
// a rewrite that fails on a full disk leaves the record and its text as they were.
TEST(MemoFile, UncommittedOrFailedRewritesLeaveTheCommittedTextAlone)
{
    TempDir dir;
    const std::string path = dir.path("m.dbf");
    DbfTable::create(path, {{"TEXT", 'M', 10, 0}});
    const std::string before(100, 'a');
    {
        auto t = DbfTable::open(path, {.shared = false});
        t->appendBlank();
        t->put(0, Value::memo(before));
    }
    auto writer = DbfTable::open(path);
    auto reader = DbfTable::open(path);
    ASSERT_TRUE(writer->lockRecord(1));
    writer->put(0, Value::memo(std::string(50, 'b'))); // would fit the old blocks
    reader->go(1);
    EXPECT_EQ(reader->get(0).str(), before);
    writer->commit();
    writer->unlockAll();
    reader->refresh();
    EXPECT_EQ(reader->get(0).str(), std::string(50, 'b'));

    dbftest::FaultyFileSystem fs;
    fs.suffix = ".fpt";
    {
        dbftest::UseFileSystem use(fs);
        auto t = DbfTable::open(path);
        ASSERT_TRUE(t->lockRecord(1));
        fs.writeBudget = 20; // the new text is torn off part-way
        EXPECT_THROW(t->put(0, Value::memo(std::string(30, 'c'))), Error);
        fs.writeBudget = -1;
        t->commit();
        EXPECT_EQ(t->get(0).str(), std::string(50, 'b'));
    }
    reader->refresh();
    EXPECT_EQ(reader->get(0).str(), std::string(50, 'b'));
}

// A change of a record is all or nothing: when its memo text cannot be written, the fields
// changed before it in the same change go back too, and the failure is reported.
TEST(MemoFile, AMemoThatCannotBeWrittenLeavesTheWholeRecordAsItWas)
{
    struct Case {
        const char *name;
        bool shared;
        int64_t budget; // bytes the memo file still takes
        bool appended;  // the change fills a record just appended
    } cases[] = {
        {"exclusive, disk full", false, 0, false},     {"exclusive, text torn off", false, 20, false},
        {"shared, disk full", true, 0, false},         {"shared, text torn off", true, 20, false},
        {"exclusive, appended record", false, 0, true}, {"shared, appended record", true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("m.dbf");
        DbfTable::create(path, {{"NAME", 'C', 8, 0}, {"TEXT", 'M', 10, 0}, {"COUNT", 'N', 3, 0}});
        {
            auto t = DbfTable::open(path, {.shared = false});
            t->appendBlank();
            t->put("NAME", Value::character("old"));
            t->put("TEXT", Value::memo("old text"));
            t->put("COUNT", Value::number(1));
        }
        dbftest::FaultyFileSystem fs;
        fs.suffix = ".fpt";
        {
            dbftest::UseFileSystem use(fs);
            auto t = DbfTable::open(path, {.shared = c.shared});
            if (c.appended) {
                t->appendBlank();
            } else {
                ASSERT_TRUE(t->lockRecord(1));
                t->go(1);
            }
            t->put("NAME", Value::character("new"));
            t->put("COUNT", Value::number(2));
            fs.writeBudget = c.budget;
            EXPECT_THROW(t->put("TEXT", Value::memo(std::string(300, 'n'))), Error);
            fs.writeBudget = -1;
            EXPECT_EQ(t->get("NAME").str(), c.appended ? "        " : "old     ");
            t->commit();
        }
        auto t = DbfTable::open(path, {.shared = false});
        ASSERT_EQ(t->recCount(), c.appended ? 2u : 1u);
        t->go(t->recCount());
        EXPECT_EQ(t->get("NAME").str(), c.appended ? "        " : "old     ");
        EXPECT_EQ(t->get("TEXT").str(), c.appended ? "" : "old text");
        EXPECT_EQ(t->get("COUNT").num(), c.appended ? 0 : 1);
    }
}

TEST(MemoFile, BlockSizeComesFromTheHeader)
{
    TempDir dir;
    for (uint16_t bs : {1, 32, 512, 4096}) {
        SCOPED_TRACE(bs);
        const std::string path = dir.path("b" + std::to_string(bs) + ".dbf");
        DbfTable::create(path, {{"TEXT", 'M', 10, 0}}, {.memoBlockSize = bs});
        {
            auto t = DbfTable::open(path, {.shared = false});
            for (size_t n : {1u, 700u, 5000u}) {
                t->appendBlank();
                t->put(0, Value::memo(sized(n)));
            }
            t->close();
        }
        auto t = DbfTable::open(path);
        size_t i = 0;
        for (size_t n : {1u, 700u, 5000u}) {
            t->go(static_cast<uint32_t>(++i));
            EXPECT_EQ(t->get(0).str(), sized(n));
        }
        const uint64_t firstBlock = (512 + bs - 1) / bs;
        t->go(1);
        EXPECT_EQ(std::stoull(std::string(t->raw(0))), firstBlock);
    }
}

// The next-free pointer is checked against the file: one that lags behind the data (left by a
// writer that stopped between its data and its header) is moved past the end; one past the end
// is damage, and an append refuses it instead of growing the file to wherever it points.
TEST(MemoFile, ANextFreePointerIsCheckedAgainstTheFile)
{
    TempDir dir;
    const std::string path = dir.path("m.dbf");
    DbfTable::create(path, {{"TEXT", 'M', 10, 0}});
    {
        auto t = DbfTable::open(path, {.shared = false});
        t->appendBlank();
        t->put(0, Value::memo("first memo"));
    }
    const std::string pristine = dbftest::readFile(dir.path("m.fpt"));
    struct Case {
        uint32_t next;
        const char *pointer; // of the new memo; null: refused as corrupt
    } cases[] = {{8, "         9"}, {9, "         9"}, {10, nullptr}, {0x7FFFFFFF, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.next);
        std::string bytes = pristine;
        dbf::putBe32(reinterpret_cast<uint8_t *>(bytes.data()), c.next);
        std::ofstream(dir.path("m.fpt"), std::ios::binary | std::ios::trunc) << bytes;
        auto t = DbfTable::open(path, {.shared = false});
        t->appendBlank();
        try {
            t->put(0, Value::memo("second memo"));
            EXPECT_NE(c.pointer, nullptr);
            if (c.pointer) {
                EXPECT_EQ(t->raw(0), c.pointer);
            }
        } catch (const Error &e) {
            EXPECT_EQ(c.pointer, nullptr) << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::CorruptFile);
            EXPECT_EQ(e.file(), dir.path("m.fpt"));
            EXPECT_EQ(std::filesystem::file_size(dir.path("m.fpt")), pristine.size());
        }
        t->go(1);
        EXPECT_EQ(t->get(0).str(), "first memo");
    }
}

TEST(MemoFile, DbtMemosOfDbaseThreeAndFour)
{
    TempDir dir;
    // dBASE III: 512-byte blocks, text ended by 0x1A 0x1A.
    {
        std::ofstream f(dir.path("m3.dbt"), std::ios::binary);
        std::string hdr(512, '\0');
        hdr[0] = 3;
        f << hdr << "block one text\x1A\x1A" << std::string(512 - 16, '\0') << std::string(600, 'L')
          << "\x1A\x1A";
    }
    auto m3 = openDbt(dir.path("m3.dbt"), false);
    EXPECT_EQ(m3->read(1), "block one text");
    EXPECT_EQ(m3->read(2), std::string(600, 'L'));
    EXPECT_EQ(m3->read(0), "");
    EXPECT_THROW(m3->read(40), Error);
    EXPECT_THROW(m3->write(1, "x"), Error);
    // dBASE IV: block size in the header, FF FF 08 00 and a length that counts the 8 bytes.
    {
        std::ofstream f(dir.path("m4.dbt"), std::ios::binary);
        std::string hdr(512, '\0');
        hdr[20] = 0x00;
        hdr[21] = 0x02; // 512
        std::string block = std::string("\xFF\xFF\x08\x00", 4) + std::string("\x0D\x00\x00\x00", 4) + "hello";
        f << hdr << block;
    }
    auto m4 = openDbt(dir.path("m4.dbt"), true);
    EXPECT_EQ(m4->read(1), "hello");
}

} // namespace
