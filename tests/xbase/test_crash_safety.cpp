// Index files that stay in step with their table through crashes and failed writes: the
// unfinished-change mark left by a writer that died, pages written only when they can be
// trusted, nothing written to the index after a failed table write, index entries past the
// table's end, tags rebuilt beside their file, wide numeric fields, and work files a crash
// left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "dbf_test_util.h"
#include "index_agreement.h"
#include "workarea_test_util.h"
#include "xbase/cdx_file.h"
#include "xbase/dbf_format.h"
#include "xbase/workspace.h"

using namespace xbase;
using dbftest::TempDir;

namespace
{

bool endsWith(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

using DyingFileSystem = dbftest::DyingWriterFileSystem;

class CrashSafety : public ::testing::Test
{
  public:
    void SetUp() override
    {
        watest::makeSpeciesTable(table(), watest::kRows);
        Workspace ws;
        WorkArea &a = ws.open(table(), "abu", {false, false});
        ASSERT_TRUE(a.createTag(bag(), {"releve_nr", watest::kReleveKey, "! Deleted()"}));
        ASSERT_TRUE(a.createTag(bag(), {"species", "str(species_nr, 5)", ""}));
    }
    std::string table() const { return dir.path("pwabund.dbf"); }
    std::string bag() const { return dir.path("pwabund.cdx"); }

    // Opens the table with its index file: "" when the tags agree with the table, "refused"
    // when the index file is refused as corrupt, else what disagrees.
    std::string reopen(bool shared = false)
    {
        Workspace ws;
        WorkArea &a = ws.open(table(), "abu", {shared, false});
        try {
            a.addIndex(bag());
        } catch (const Error &e) {
            if (e.kind() == ErrorKind::CorruptFile) return "refused";
            return e.what();
        }
        return idxcheck::disagreement(a);
    }

    TempDir dir;
};

// A writer killed after its table write and before its index pages: the next open refuses
// the index (and a reader that was open meanwhile, once it looks again), for a rebuild.
TEST_F(CrashSafety, AWriterThatDiedPartWayLeavesTheIndexStale)
{
    struct Case {
        const char *name;
        bool shared;
        std::function<void(WorkArea &)> change;
    } cases[] = {
        {"shared append", true,
         [](WorkArea &a) {
             ASSERT_TRUE(a.tryAppend());
             watest::putRow(a, {4, 1, "1", 1});
             a.commit();
         }},
        {"shared key replaced", true,
         [](WorkArea &a) {
             a.goTo(2);
             ASSERT_TRUE(a.lockRecord());
             a.replace("RELEVE_NR", Value::number(9));
             a.commit();
         }},
        {"shared delete", true,
         [](WorkArea &a) {
             a.goTo(1);
             ASSERT_TRUE(a.lockRecord());
             a.deleteRecord();
             a.commit();
         }},
        {"shared field outside every key", true,
         [](WorkArea &a) {
             a.goTo(1);
             ASSERT_TRUE(a.lockRecord());
             a.replace("COVER_CODE", Value::character("5"));
             a.commit();
         }},
        {"exclusive appends", false,
         [](WorkArea &a) {
             for (int i = 0; i < 3; ++i) {
                 a.appendBlank();
                 watest::putRow(a, {5, 10 + i, "r", 0});
             }
             a.commit();
         }},
        {"exclusive key replaced", false,
         [](WorkArea &a) {
             a.goTo(4);
             a.replace("SPECIES_NR", Value::number(1));
             a.commit();
         }},
    };
    const std::string pristineTable = dbftest::readFile(table()), pristineBag = dbftest::readFile(bag());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(table(), std::ios::binary) << pristineTable;
        std::ofstream(bag(), std::ios::binary) << pristineBag;
        ASSERT_EQ(reopen(), "");
        Workspace readerWs;
        WorkArea *reader = nullptr;
        if (c.shared) {
            reader = &readerWs.open(table(), "rd", {true, false});
            reader->addIndex(bag());
            reader->setOrder(1);
            reader->goTop();
        }
        dbftest::Child child([&](const dbftest::Child::Channel &) {
            DyingFileSystem fs;
            dbftest::UseFileSystem use(fs);
            Workspace ws;
            WorkArea &a = ws.open(table(), "abu", {c.shared, false});
            a.addIndex(bag());
            fs.armed = true;
            c.change(a);
            return 1; // not reached: the process dies in the commit
        });
        ASSERT_EQ(child.wait(), 0);
        if (reader) {
            try {
                reader->seek(Value::character("     1"));
                ADD_FAILURE() << "the reader went on with a stale index";
            } catch (const Error &e) {
                EXPECT_EQ(e.kind(), ErrorKind::CorruptFile) << e.what();
            }
            readerWs.closeAll();
        }
        EXPECT_EQ(reopen(c.shared), "refused");
    }
}

// Two users saving into one table: writer 1 dies part-way while writer 2, whose cached index
// state is still the file's latest version (it made the last commit), goes on. Its next change
// must not take the dead writer's mark for its own and clear it: the change is refused and the
// index file stays marked, for the next open to rebuild. An import marks without moving the
// version, so only the mark itself tells writer 2.
TEST_F(CrashSafety, ASecondWriterNeverClearsADeadWritersMark)
{
    struct Case {
        const char *name;
        bool afterTableWrite; // else: dies after the mark, before its table write
        bool appendNext;      // writer 2's next change appends a record, else replaces a key
        bool sdf;             // writer 1 imports rows from a text file, else replaces a key
    } cases[] = {{"dies after the mark", false, false, false},
                 {"dies after the table write", true, false, false},
                 {"dies after the table write, then an append", true, true, false},
                 {"dies in an import after the mark", false, false, true},
                 {"dies in an import after the table write", true, true, true}};
    const std::string rows = dir.path("rows.txt");
    std::ofstream(rows) << "     9  1231 1\r\n     9  1242 1\r\n";
    const std::string pristineTable = dbftest::readFile(table()), pristineBag = dbftest::readFile(bag());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(table(), std::ios::binary) << pristineTable;
        std::ofstream(bag(), std::ios::binary) << pristineBag;
        Workspace ws;
        WorkArea &w2 = ws.open(table(), "w2", {true, false});
        w2.addIndex(bag());
        w2.goTo(1);
        ASSERT_TRUE(w2.lockRecord());
        w2.replace("COVER_CODE", Value::character("4"));
        w2.commit();
        w2.unlock();
        dbftest::Child writer1([&](const dbftest::Child::Channel &) {
            DyingFileSystem fs;
            fs.afterTableWrite = c.afterTableWrite;
            dbftest::UseFileSystem use(fs);
            Workspace ws1;
            WorkArea &a = ws1.open(table(), "w1", {true, false});
            a.addIndex(bag());
            if (c.sdf) {
                fs.armed = true;
                a.appendFromSdf(rows);
                return 1; // not reached: the process dies in the import
            }
            a.goTo(2);
            if (!a.lockRecord()) return 2;
            fs.armed = true;
            a.replace("RELEVE_NR", Value::number(9));
            a.commit();
            return 1; // not reached: the process dies in the commit
        });
        ASSERT_EQ(writer1.wait(), 0);
        const uint32_t countBefore = DbfTable::open(table(), {.shared = true, .readOnly = true})->recCount();
        if (c.appendNext) {
            ASSERT_TRUE(w2.tryAppend());
        } else {
            w2.goTo(4);
            ASSERT_TRUE(w2.lockRecord());
        }
        w2.replace("SPECIES_NR", Value::number(77));
        try {
            w2.commit();
            ADD_FAILURE() << "the second writer committed over a dead writer's mark";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::CorruptFile) << e.what();
        }
        if (c.appendNext) {
            // The refused record was never written, and its number is free again.
            auto other = DbfTable::open(table());
            EXPECT_EQ(other->recCount(), countBefore);
            EXPECT_EQ(other->appendBlank(), countBefore + 1);
        }
        ws.closeAll();
        EXPECT_EQ(reopen(true), "refused");
        Workspace check;
        WorkArea &t = check.open(table(), "t", {false, true});
        t.goTo(4);
        EXPECT_EQ(t.get("SPECIES_NR").num(), 10) << "the refused change reached the table";
    }
}

// While a live writer holds its change open (from an append to the commit), others read the
// committed state; the appended record is theirs once it is committed.
TEST_F(CrashSafety, AWriterAtWorkIsNotTakenForADeadOne)
{
    dbftest::Child child([&](const dbftest::Child::Channel &ch) {
        Workspace ws;
        WorkArea &a = ws.open(table(), "abu", {true, false});
        a.addIndex(bag());
        if (!a.tryAppend()) return 2;
        ch.send('a');
        if (ch.receive() != 'c') return 3;
        watest::putRow(a, {4, 1, "1", 1});
        a.commit();
        a.unlock();
        ch.send('d');
        return 0;
    });
    ASSERT_EQ(child.channel().receive(), 'a');
    Workspace ws;
    WorkArea &a = ws.open(table(), "abu", {true, false});
    ASSERT_NO_THROW(a.addIndex(bag()));
    a.setOrder("species");
    EXPECT_EQ(a.keyCount(), 8u);
    child.channel().send('c');
    ASSERT_EQ(child.channel().receive(), 'd');
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(a.keyCount(), 9u);
    EXPECT_EQ(idxcheck::disagreement(a), "");
}

// A full disk at any write of a batch of commits: whatever reached the files, the next open
// either refuses the index or finds it in step with the table. Pages whose write failed are
// never taken for written by a later commit or by the close.
TEST_F(CrashSafety, AFullDiskAtAnyIndexWriteNeverLeavesATornIndexInUse)
{
    const std::string pristineTable = dbftest::readFile(table()), pristineBag = dbftest::readFile(bag());
    for (bool shared : {false, true}) {
        for (int64_t budget = 0;; budget += 257) {
            SCOPED_TRACE((shared ? "shared, budget " : "exclusive, budget ") + std::to_string(budget));
            std::ofstream(table(), std::ios::binary) << pristineTable;
            std::ofstream(bag(), std::ios::binary) << pristineBag;
            dbftest::FaultyFileSystem fs;
            fs.suffix = ".cdx";
            bool failed = false;
            {
                dbftest::UseFileSystem use(fs);
                Workspace ws;
                WorkArea &a = ws.open(table(), "abu", {shared, false});
                a.addIndex(bag());
                fs.writeBudget = budget;
                try {
                    for (int i = 0; i < 60; ++i) {
                        ASSERT_TRUE(a.tryAppend());
                        watest::putRow(a, {10 + i % 7, 1000 - i, "1", i % 3, i % 5 == 0});
                        if (i % 10 == 9) a.unlock();
                    }
                    a.unlock();
                } catch (const Error &e) {
                    EXPECT_EQ(e.kind(), ErrorKind::Io) << e.what();
                    failed = true;
                }
                try {
                    ws.closeAll();
                } catch (const Error &) {
                    failed = true;
                }
            }
            const std::string outcome = reopen();
            if (failed)
                EXPECT_TRUE(outcome == "" || outcome == "refused") << outcome;
            else
                EXPECT_EQ(outcome, "");
            if (!failed) break;
        }
    }
}

// A table write that fails (exclusive: at the commit that writes the batch) leaves the index
// file as it was marked: close() and the destructors write nothing more to it.
TEST_F(CrashSafety, AFailedTableWriteStopsAllIndexWrites)
{
    const std::string pristineTable = dbftest::readFile(table()), pristineBag = dbftest::readFile(bag());
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "exclusive");
        std::ofstream(table(), std::ios::binary) << pristineTable;
        std::ofstream(bag(), std::ios::binary) << pristineBag;
        dbftest::FaultyFileSystem fs;
        fs.suffix = ".dbf";
        {
            dbftest::UseFileSystem use(fs);
            Workspace ws;
            WorkArea &a = ws.open(table(), "abu", {shared, false});
            a.addIndex(bag());
            for (int i = 0; i < 4; ++i) {
                ASSERT_TRUE(a.tryAppend());
                watest::putRow(a, {20 + i, 7, "1", 1});
            }
            fs.writeBudget = 10; // the table's next write is torn off
            EXPECT_THROW(a.commit(), Error);
            fs.writeBudget = -1;
            try {
                ws.closeAll();
            } catch (const Error &) {
            }
        }
        EXPECT_EQ(reopen(), "refused");
    }
}

// An index entry for a record past the table's end is a corrupt index, not a phantom record
// that every skip finds again.
TEST_F(CrashSafety, AnEntryPastTheTablesEndIsCorrupt)
{
    {
        std::fstream f(table(), std::ios::in | std::ios::out | std::ios::binary);
        uint8_t b[4];
        dbf::putLe32(b, 5);
        f.seekp(dbf::kOffRecCount);
        f.write(reinterpret_cast<char *>(b), 4);
    }
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "exclusive");
        Workspace ws;
        WorkArea &a = ws.open(table(), "abu", {shared, false});
        a.addIndex(bag());
        a.setOrder("species");
        try {
            int steps = 0;
            for (a.goTop(); !a.eof() && steps < 20; a.skip())
                ++steps;
            ADD_FAILURE() << "walked " << steps << " steps";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::CorruptFile);
            EXPECT_EQ(e.file(), bag());
        }
    }
}

// An exclusive batch large enough for the index to write pages before its commit writes the
// table's count first: no page on disk names a record the table's header does not count.
TEST(CrashSafetyBatch, EarlyIndexPagesFollowTheTablesCount)
{
    TempDir dir;
    const std::string table = dir.path("wide.dbf"), bag = dir.path("wide.cdx");
    DbfTable::create(table, {{"NAME", 'C', 240, 0}});
    // The table's count on disk at the first index page the batch writes early, and the
    // records complete by then.
    int64_t countOnDisk = -1;
    uint32_t appended = 0, appendedThen = 0;
    dbftest::WatchedFileSystem fs;
    dbftest::UseFileSystem use(fs);
    Workspace ws;
    WorkArea &a = ws.open(table, "w", {false, false});
    a.appendBlank();
    a.replace("NAME", Value::character("seed"));
    ASSERT_TRUE(a.createTag(bag, {"name", "name", ""}));
    a.commit();
    fs.onChange = [&](const std::string &path, uint64_t offset) {
        if (countOnDisk >= 0 || offset < cdx::kHeaderSize || !endsWith(path, ".cdx")) return;
        std::ifstream in(table, std::ios::binary);
        uint8_t b[4] = {};
        in.seekg(dbf::kOffRecCount);
        in.read(reinterpret_cast<char *>(b), 4);
        countOnDisk = dbf::le32(b);
        appendedThen = appended;
    };
    std::mt19937 rng(7);
    std::string name(240, ' ');
    for (uint32_t i = 2; countOnDisk < 0 && i < 200000; ++i) {
        for (char &c : name)
            c = static_cast<char>('a' + rng() % 26);
        a.appendBlank();
        appended = i - 1; // the records before this one are complete
        a.replace("NAME", Value::character(name));
    }
    ASSERT_GE(countOnDisk, 0) << "the batch never wrote pages early";
    EXPECT_GE(static_cast<uint32_t>(countOnDisk), appendedThen);
}

// Re-indexing a tag of an exclusive open builds the file beside: a build that fails or is
// cancelled part-way leaves the file with every tag it had.
TEST_F(CrashSafety, ATagBuiltAgainIsThereUntilItsSuccessorIs)
{
    struct Case {
        const char *name;
        int64_t budget; // bytes the disk takes during the build; -1: no limit
        bool cancel;
    } cases[] = {{"full disk at once", 0, false}, {"full disk part-way", 3000, false}, {"cancelled", -1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dbftest::FaultyFileSystem fs;
        fs.suffix = "";
        {
            dbftest::UseFileSystem use(fs);
            Workspace ws;
            WorkArea &a = ws.open(table(), "abu", {false, false});
            a.addIndex(bag());
            IndexBuildOptions options;
            options.step = 1;
            options.cancelled = [&] { return c.cancel; };
            fs.writeBudget = c.budget;
            bool built = true;
            try {
                built = a.createTag(bag(), {"releve_nr", "str(releve_nr, 6)", ""}, options);
            } catch (const Error &) {
                built = false;
            }
            EXPECT_FALSE(built);
            fs.writeBudget = -1;
            try {
                ws.closeAll();
            } catch (const Error &) {
            }
        }
        EXPECT_EQ(reopen(), "");
        auto file = CdxFile::open(bag(), false);
        EXPECT_EQ(file->tagNames(), (std::vector<std::string>{"RELEVE_NR", "SPECIES"}));
        EXPECT_EQ(file->findTag("releve_nr")->keyExpr(), watest::kReleveKey);
        EXPECT_FALSE(std::filesystem::exists(bag() + ".tmp"));
    }
}

// A numeric field may be up to 255 bytes wide in a table another program wrote; storing into
// one writes the field's own width and nothing past it.
TEST(WideNumericField, StoresIntoAFieldOf200Bytes)
{
    TempDir dir;
    const std::string path = dir.path("wide.dbf");
    DbfTable::create(path, {{"AMOUNT", 'C', 200, 0}, {"NEXT", 'C', 3, 0}});
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(dbf::kHeaderSize + dbf::kFldType);
        f.put('N');
    }
    auto t = DbfTable::open(path, {.shared = false});
    t->appendBlank();
    t->put(1, Value::character("end"));
    struct Case {
        double value;
        std::string stored;
    } cases[] = {{12345, std::string(195, ' ') + "12345"},
                 {-7, std::string(198, ' ') + "-7"},
                 {1e30, std::string(169, ' ') + "1" + std::string(30, '0')}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        t->put(0, Value::number(c.value));
        EXPECT_EQ(t->raw(0), c.stored);
        EXPECT_EQ(t->raw(1), "end");
    }
    t->close();
    t = DbfTable::open(path);
    EXPECT_EQ(t->get(0).num(), 1e30);
}

// Work files of a pack, zap or rebuild that a crash left beside the table go at the next open
// that holds the table alone; a shared open leaves them (their owner may be at work).
TEST_F(CrashSafety, LeftoverWorkFilesGoAtTheNextExclusiveOpen)
{
    const std::vector<std::string> leftovers = {table() + ".$$$", dir.path("pwabund.fpt.$$$"), bag() + ".tmp"};
    for (const std::string &p : leftovers)
        std::ofstream(p) << "left";
    const std::string keep = dir.path("pwabund.txt");
    std::ofstream(keep) << "other";
    {
        Workspace ws;
        ws.open(table(), "abu", {true, false});
        for (const std::string &p : leftovers)
            EXPECT_TRUE(std::filesystem::exists(p)) << p;
    }
    {
        Workspace ws;
        ws.open(table(), "abu", {false, true}); // read-only: nothing is written or removed
        for (const std::string &p : leftovers)
            EXPECT_TRUE(std::filesystem::exists(p)) << p;
    }
    Workspace ws;
    ws.open(table(), "abu", {false, false});
    for (const std::string &p : leftovers)
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
    EXPECT_TRUE(std::filesystem::exists(keep));
}

} // namespace
