// Species rows read in natural order, block by block: the rows of each relevé in the order
// of the species table's relevé tag (species, layer, record), deleted rows as the workspace
// says, relevés asked for out of turn refused so the caller reads them itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "export/driver/species_blocks.h"
#include "export/driver/walk.h"
#include "export_env.h"
#include "xbase/dbf_table.h"

namespace
{

using xbase::Value;

struct Folder {
    Folder()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plotdesk-blocks-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern + "/";
    }
    ~Folder() { std::filesystem::remove_all(dir); }
    std::string dir;
};

struct StoredRow {
    long releve;
    int species;
    const char *code;
    int layer;
    bool deleted = false;
};

std::unique_ptr<xbase::DbfTable> speciesTable(const std::string &path, const std::vector<StoredRow> &rows)
{
    xbase::DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0},
                                   {"SPECIES_NR", 'N', 5, 0},
                                   {"COVER_CODE", 'C', 2, 0},
                                   {"LAYER", 'N', 1, 0}});
    auto t = xbase::DbfTable::open(path, {false, false});
    for (const StoredRow &r : rows) {
        t->appendBlank();
        t->put(0, Value::number(double(r.releve), 6));
        t->put(1, Value::number(r.species, 5));
        t->putRaw(2, r.code);
        t->put(3, Value::number(r.layer, 1));
        if (r.deleted) t->setDeleted(true);
    }
    t->commit();
    return t;
}

// "species/layer/code" of each row.
std::vector<std::string> texts(const std::vector<exporting::SpeciesRow> &rows)
{
    std::vector<std::string> out;
    for (const auto &r : rows)
        out.push_back(std::to_string(r.species) + "/" + std::to_string(r.layer) + "/" + r.coverCode);
    return out;
}

using Names = std::vector<std::string>;

const std::vector<StoredRow> kScrambled = {
    {2, 300, "1", 0}, {1, 200, "2", 1}, {9, 100, "3", 0},       {2, 100, "4", 2},
    {1, 200, "5", 0}, {2, 100, "+", 2}, {1, 150, "r", 0, true}, {3, -5, "1", 0},
    {3, 10, "2", 0},  {3, 0, "3", 0},   {2, 50, "a", 0},
};

TEST(SpeciesBlocks, RowsOfEachReleveInTagOrderFromBoundedBlocks)
{
    Folder folder;
    auto table = speciesTable(folder.dir + "pwabund.dbf", kScrambled);
    struct Case {
        bool hideDeleted;
        size_t maxRows;
        Names one, two, three;
        int sweeps;
    } cases[] = {
        // Two rows a block: each relevé is a block of its own, the second one larger.
        {true,
         2,
         {"200/0/5 ", "200/1/2 "},
         {"50/0/a ", "100/2/4 ", "100/2/+ ", "300/0/1 "},
         {"0/0/3 ", "-5/0/1 ", "10/0/2 "},
         4},
        // One block for all; the deleted row is a row like any other when shown.
        {false,
         100,
         {"150/0/r ", "200/0/5 ", "200/1/2 "},
         {"50/0/a ", "100/2/4 ", "100/2/+ ", "300/0/1 "},
         {"0/0/3 ", "-5/0/1 ", "10/0/2 "},
         2},
    };
    for (const Case &c : cases) {
        exporting::SpeciesBlocks blocks(*table, {3, 1, 2}, c.hideDeleted, c.maxRows);
        ASSERT_TRUE(blocks.usable());
        std::vector<exporting::SpeciesRow> rows;
        std::vector<uint32_t> recnos;
        EXPECT_FALSE(blocks.rowsOf(9, rows, recnos)); // not selected
        ASSERT_TRUE(blocks.rowsOf(1, rows, recnos));
        EXPECT_EQ(texts(rows), c.one) << c.maxRows;
        ASSERT_TRUE(blocks.rowsOf(2, rows, recnos));
        EXPECT_EQ(texts(rows), c.two) << c.maxRows;
        EXPECT_EQ(recnos, (std::vector<uint32_t>{11, 4, 6, 1}));
        ASSERT_TRUE(blocks.rowsOf(2, rows, recnos)); // the same relevé again
        EXPECT_EQ(texts(rows), c.two);
        ASSERT_TRUE(blocks.rowsOf(3, rows, recnos));
        EXPECT_EQ(texts(rows), c.three) << c.maxRows;
        EXPECT_EQ(blocks.sweeps(), c.sweeps);
        // Once a later block is read an earlier relevé is the caller's to find.
        EXPECT_EQ(blocks.rowsOf(1, rows, recnos), c.maxRows == 100);
    }
}

// Another process changes the shared table after the count and before a later block is read:
// a row moved into a relevé beyond its counted rows is left out instead of being written over
// the block's end, and a deleted row is simply missing.
TEST(SpeciesBlocks, AnotherProcessChangesTheTableBetweenTheSweeps)
{
    Folder folder;
    const std::string path = folder.dir + "pwabund.dbf";
    speciesTable(path, {{1, 10, "1", 0}, {2, 20, "2", 0}, {3, 30, "3", 0}, {2, 21, "4", 0}, {3, 31, "5", 0}})
        ->close();
    auto table = xbase::DbfTable::open(path, {true, false});
    exporting::SpeciesBlocks blocks(*table, {1, 2, 3}, true, 1);
    std::vector<exporting::SpeciesRow> rows;
    std::vector<uint32_t> recnos;
    ASSERT_TRUE(blocks.rowsOf(1, rows, recnos));
    EXPECT_EQ(texts(rows), Names{"10/0/1 "});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 1;
        try {
            auto other = xbase::DbfTable::open(path, {true, false});
            other->lockRecord(3);
            other->go(3);
            other->put(0, Value::number(2, 6)); // relevé 3's first row now belongs to 2
            other->commit();
            other->lockRecord(5);
            other->go(5);
            other->setDeleted(true);
            other->commit();
            other->close();
            code = 0;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(blocks.rowsOf(2, rows, recnos));
    EXPECT_EQ(texts(rows), (Names{"20/0/2 ", "30/0/3 "})); // two rows counted, two served
    ASSERT_TRUE(blocks.rowsOf(3, rows, recnos));
    EXPECT_EQ(texts(rows), Names{});
}

TEST(SpeciesBlocks, TablesItCannotReadAreRefused)
{
    Folder folder;
    auto table = speciesTable(folder.dir + "pwabund.dbf", kScrambled);
    EXPECT_FALSE(exporting::SpeciesBlocks(*table, {}, true, 10).usable());
    EXPECT_FALSE(exporting::SpeciesBlocks(*table, {1, 1000000}, true, 10).usable());
    xbase::DbfTable::create(folder.dir + "text.dbf", {{"RELEVE_NR", 'C', 6, 0}, {"SPECIES_NR", 'N', 5, 0}});
    auto text = xbase::DbfTable::open(folder.dir + "text.dbf", {false, false});
    EXPECT_FALSE(exporting::SpeciesBlocks(*text, {1}, true, 10).usable());
}

TEST(SpeciesBlocks, FirstRecordOfEachReleve)
{
    Folder folder;
    xbase::DbfTable::create(folder.dir + "pwhabita.dbf", {{"RELEVE_NR", 'N', 6, 0}});
    auto t = xbase::DbfTable::open(folder.dir + "pwhabita.dbf", {false, false});
    for (long nr : {5, 3, 5, 7}) {
        t->appendBlank();
        t->put(0, Value::number(double(nr), 6));
    }
    t->setDeleted(true); // 7
    t->commit();
    const auto first = exporting::firstRecords(*t, {3, 5, 7, 8}, true);
    ASSERT_EQ(first.size(), size_t(exporting::SpeciesBlocks::kMaxNumber) + 1);
    EXPECT_EQ(first[3], 2u);
    EXPECT_EQ(first[5], 1u);
    EXPECT_EQ(first[7], 0u);
    EXPECT_EQ(first[8], 0u);
    EXPECT_EQ(exporting::firstRecords(*t, {3, 5, 7, 8}, false)[7], 4u);
}

} // namespace
