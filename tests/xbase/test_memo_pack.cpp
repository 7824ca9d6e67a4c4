// Memo files that hold only what their records point at: a rewrite of the same text takes no
// block, and a pack writes the memo file anew with the texts of the kept records, swapped in
// with its table so that a crash at any point leaves a complete pair, old or new.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dbf_test_util.h"
#include "xbase/dbf_format.h"
#include "xbase/dbf_paths.h"
#include "xbase/dbf_table.h"
#include "xbase/memo_file.h"

using namespace xbase;
using dbftest::TempDir;

namespace
{

constexpr uint32_t kRecords = 30;

// The text of record `id`: empty, within a block or over several blocks.
std::string textOf(uint32_t id)
{
    const size_t n = (id * 97) % 400;
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (id + i) % 26);
    return s;
}
bool deletedOne(uint32_t id)
{
    return id % 3 == 0;
}

uint64_t blocksOf(size_t n)
{
    return n == 0 ? 0 : (fpt::kBlockHeader + n + fpt::kDefaultBlockSize - 1) / fpt::kDefaultBlockSize;
}

// A table of kRecords records whose texts were each rewritten several times, the same text
// among them; every third record deleted.
void makeTable(const std::string &path)
{
    DbfTable::create(path, {{"ID", 'N', 3, 0}, {"TEXT", 'M', 10, 0}});
    auto t = DbfTable::open(path, {.shared = false});
    for (uint32_t id = 1; id <= kRecords; ++id) {
        t->appendBlank();
        t->put("ID", Value::number(id));
        for (const std::string &draft : {std::string(150, 'd'), textOf(id + 1), textOf(id), textOf(id)})
            t->put("TEXT", Value::memo(draft));
        t->setDeleted(deletedOne(id));
    }
    t->close();
}

// "" when the table holds, in order, the records of ids 1..kRecords (all of them, or only the
// live ones when packed) with their texts, else what differs.
std::string pairProblem(const std::string &path, bool readOnly, bool *packed)
{
    try {
        auto t = DbfTable::open(path, {.shared = readOnly, .readOnly = readOnly});
        *packed = t->recCount() != kRecords;
        uint32_t r = 0;
        for (uint32_t id = 1; id <= kRecords; ++id) {
            if (*packed && deletedOne(id)) continue;
            t->go(++r);
            if (t->get("ID").num() != id) return "record " + std::to_string(r) + " is not id " + std::to_string(id);
            if (t->get("TEXT").str() != textOf(id)) return "text of id " + std::to_string(id) + " differs";
        }
        if (r != t->recCount()) return "the table counts " + std::to_string(t->recCount()) + " records";
    } catch (const Error &e) {
        return e.what();
    }
    return "";
}

TEST(MemoPack, APackLeavesOnlyTheTextsOfLiveRecords)
{
    TempDir dir;
    const std::string path = dir.path("m.dbf"), memo = dir.path("m.fpt");
    makeTable(path);
    uint64_t live = 0;
    std::string expected;
    for (uint32_t id = 1; id <= kRecords; ++id) {
        if (deletedOne(id)) continue;
        live += blocksOf(textOf(id).size());
        expected += "|" + std::to_string(id) + "|" + dbftest::hex(textOf(id)) + "\n";
    }
    expected += "--deleted--\n";
    const uint64_t before = std::filesystem::file_size(memo);
    {
        auto t = DbfTable::open(path, {.shared = false});
        t->pack();
        t->go(1);
        EXPECT_EQ(t->get("TEXT").str(), textOf(1)); // the open table reads the new memo file
    }
    const uint64_t after = std::filesystem::file_size(memo);
    EXPECT_EQ(after, fpt::kHeaderSize + live * fpt::kDefaultBlockSize);
    EXPECT_LT(after, before);
    bool packed = false;
    EXPECT_EQ(pairProblem(path, false, &packed), "");
    EXPECT_TRUE(packed);
    if (std::filesystem::exists("/usr/bin/python3")) {
        std::string out;
        EXPECT_EQ(dbftest::runScript("dbf_oracle.py", "dump-dbf " + path, &out), 0);
        EXPECT_EQ(out, expected);
    }
}

// The pack process is killed before each of its file changes in turn: an open that reads,
// and the exclusive open after it, find the old pair or the new one, each complete.
TEST(MemoPack, AKilledPackLeavesTheOldPairOrTheNewOne)
{
    TempDir dir;
    const std::string path = dir.path("m.dbf"), memo = dir.path("m.fpt");
    makeTable(path);
    const std::string pristineTable = dbftest::readFile(path), pristineMemo = dbftest::readFile(memo);
    bool sawOld = false, sawNew = false;
    for (int dieAt = 0;; ++dieAt) {
        SCOPED_TRACE("killed before change " + std::to_string(dieAt));
        for (const std::string &p : workFilesBeside(path))
            std::filesystem::remove(p);
        std::filesystem::remove(packedMemoPath(memo));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << pristineTable;
        std::ofstream(memo, std::ios::binary | std::ios::trunc) << pristineMemo;
        dbftest::Child packer([&](const dbftest::Child::Channel &) {
            dbftest::WatchedFileSystem fs;
            int changes = 0;
            bool armed = false;
            fs.onChange = [&](const std::string &, uint64_t) {
                if (armed && changes++ == dieAt) ::_exit(7);
            };
            dbftest::UseFileSystem use(fs);
            auto t = DbfTable::open(path, {.shared = false});
            armed = true;
            t->pack();
            return 0;
        });
        const int status = packer.wait();
        ASSERT_TRUE(status == 7 || status == 0) << status;
        bool packedRead = false, packed = false;
        EXPECT_EQ(pairProblem(path, true, &packedRead), "");
        EXPECT_EQ(pairProblem(path, false, &packed), "");
        EXPECT_TRUE(packed || !packedRead); // a committed pack is finished, never undone
        (packed ? sawNew : sawOld) = true;
        EXPECT_FALSE(std::filesystem::exists(packedMemoPath(memo)));
        for (const std::string &p : workFilesBeside(path))
            EXPECT_FALSE(std::filesystem::exists(p)) << p;
        if (status == 0) {
            EXPECT_TRUE(packed);
            break;
        }
        ASSERT_LT(dieAt, 10000);
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

} // namespace
