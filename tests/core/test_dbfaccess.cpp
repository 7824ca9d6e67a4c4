// Opening tables with their index files: which index files are rebuilt (missing, empty,
// older than the table, unreadable) and which are left alone, the meter texts, names
// matched without regard to case, one rebuild per open at most, the alias rules; the index
// definition from its array form, the build of one tag, the age test, the catch boundary
// and the identifiers.
#include "test_dbfaccess_fixture.h"

#include <filesystem>
#include <regex>
#include <set>

#include "core/access.h"
#include "core/names.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_test_util.h"

using namespace core;
using namespace dbfaccess_test;
namespace fs = std::filesystem;

namespace
{

// The numbers of the default test table in ascending order, as a walk along the first tag of
// twoTags() gives them. kRebuildTexts holds one meter text per tag, so comparing with it also
// proves that the rebuild ran exactly once.
const std::vector<int> kByNumber = {10, 30, 40, 50};
const std::vector<std::string> kRebuildTexts = {"Creating index  (1)...", "Creating index  (2)..."};

std::set<std::string> entries(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

// --- which index files are rebuilt ---------------------------------------------------------

struct IndexStateCase {
    const char *name;
    // Brings the good index file of a table into the state under test.
    std::function<void(DbfAccessTest &, const std::string &table, const std::string &index)> prepare;
    std::vector<int> byNumber; // the walk in the first tag after the open
    bool rebuilt;
};

class IndexState : public DbfAccessTest, public ::testing::WithParamInterface<IndexStateCase>
{
};

TEST_P(IndexState, IsRebuiltOnlyWhenItCannotServe)
{
    const std::string table = makeTable("pwhabita.dbf");
    const std::string index = dir / "pwhabita.cdx";
    ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    workspace().close("hab");
    // Both times are pinned because the age test compares them: files written moments apart could
    // share a time or not, depending on the speed of the machine. The index starts ten seconds
    // younger, so without a change by prepare there is nothing to rebuild.
    setMtime(table, localTime(2024, 5, 14, 12, 0, 0));
    setMtime(index, localTime(2024, 5, 14, 12, 0, 10));
    ui.log.clear();

    GetParam().prepare(*this, table, index);
    ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));

    xbase::WorkArea *hab = workspace().current();
    ASSERT_NE(hab, nullptr);
    EXPECT_EQ(hab->alias(), "HAB");
    ASSERT_EQ(hab->orderCount(), 2u);
    EXPECT_EQ(hab->order(), 1u);
    EXPECT_EQ(walk(*hab), GetParam().byNumber);
    hab->setOrder(2);
    EXPECT_TRUE(hab->seek(xbase::Value::character("POA")));
    EXPECT_EQ(ui.texts("meter"), GetParam().rebuilt ? kRebuildTexts : std::vector<std::string>{});
    EXPECT_EQ(ui.log.size(), ui.texts("meter").size()) << "no other message";
}

INSTANTIATE_TEST_SUITE_P(
    DbfAccess, IndexState,
    ::testing::Values(IndexStateCase{"Fresh", [](auto &, auto &, auto &) {}, kByNumber, false},
                      IndexStateCase{"Missing",
                                     [](auto &, auto &, const std::string &index) { fs::remove(index); },
                                     kByNumber, true},
                      IndexStateCase{"Empty",
                                     [](auto &, auto &, const std::string &index) {
                                         // Resizing stamps the file with the present time, so the
                                         // time is put back to keep the empty contents, and not an
                                         // odd date, as the reason for the rebuild.
                                         fs::resize_file(index, 0);
                                         setMtime(index, localTime(2024, 5, 14, 12, 0, 10));
                                     },
                                     kByNumber, true},
                      // Records added while the index was not open; same day, earlier time.
                      IndexStateCase{"OlderThanTable",
                                     [](auto &, const std::string &table, const std::string &index) {
                                         // The times are set after the record is added, since
                                         // writing changes the table's own. One second of age is
                                         // enough: 12:00:29 against 12:00:30 forces the rebuild,
                                         // and number 5 then appears at the head of the walk.
                                         appendRecords(table, {{5, "Zea"}});
                                         setMtime(table, localTime(2024, 5, 14, 12, 0, 30));
                                         setMtime(index, localTime(2024, 5, 14, 12, 0, 29));
                                     },
                                     {5, 10, 30, 40, 50},
                                     true},
                      // A stale file that still reads: not rebuilt when it was written after the table.
                      IndexStateCase{"NewerThanTableMissingRecords",
                                     [](auto &, const std::string &table, const std::string &index) {
                                         // The same record is added, but the index is one second
                                         // younger and is taken as current, so the walk along its
                                         // tag misses number 5. The open judges by age and does
                                         // not compare the records with the index.
                                         appendRecords(table, {{5, "Zea"}});
                                         setMtime(table, localTime(2024, 5, 14, 12, 0, 30));
                                         setMtime(index, localTime(2024, 5, 14, 12, 0, 31));
                                     },
                                     kByNumber, false},
                      IndexStateCase{"Unreadable",
                                     [](DbfAccessTest &t, auto &, const std::string &index) {
                                         // The temporary stream is closed at the end of this
                                         // statement, so its bytes are written before the time is
                                         // set. The file is younger than the table, which leaves
                                         // its contents as the reason for the rebuild.
                                         std::ofstream(index, std::ios::binary | std::ios::trunc)
                                             << std::string(2048, '\xAB');
                                         setMtime(index, localTime(2024, 5, 14, 12, 0, 10));
                                         (void)t;
                                     },
                                     kByNumber, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DbfAccessTest, AgeCheckWithoutDefinitionsErasesAnOlderIndex)
{
    const std::string table = makeTable("pwabund.dbf");
    const std::string index = dir / "pwabund.cdx";
    ASSERT_TRUE(OPENDBASE(table, "abu", true, true, false, twoTags()));
    workspace().close("abu");
    setMtime(index, localTime(2024, 5, 14, 12, 0, 0));
    setMtime(table, localTime(2024, 5, 14, 12, 0, 1));
    ui.log.clear();

    // Without definitions nothing can be rebuilt, so with the last argument true an older index is
    // erased and the table opens with no order at all. One second of age is enough here too.
    ASSERT_TRUE(OPENDBASE(table, "abu", true, true, false, {}, true));
    EXPECT_FALSE(fs::exists(index));
    EXPECT_EQ(workspace().area("abu").orderCount(), 0u);
    EXPECT_TRUE(ui.log.empty());
}

TEST_F(DbfAccessTest, EmptyTableIsIndexedWithoutMeter)
{
    const std::string table = makeTable("remarks.dbf", {});
    // With no records there is nothing to measure, so the index is made without a meter text; the
    // file still has to exist and hold both tags.
    ASSERT_TRUE(OPENDBASE(table, "rem", true, true, false, twoTags()));
    EXPECT_EQ(workspace().area("rem").orderCount(), 2u);
    EXPECT_TRUE(fs::exists(dir / "remarks.cdx"));
    EXPECT_TRUE(ui.log.empty());
}

TEST_F(DbfAccessTest, SingleDefinitionMeterText)
{
    const std::string table = makeTable("species.dbf");
    ASSERT_TRUE(OPENDBASE(table, "spc", true, true, false, {twoTags()[1]}));
    EXPECT_EQ(ui.texts("meter"), std::vector<std::string>{"Creating index ..."});
    EXPECT_EQ(workspace().area("spc").orderName(1), "NAME");
}

TEST_F(DbfAccessTest, NamesAreMatchedWithoutRegardToCase)
{
    makeTable("PWHABITA.DBF");
    // The request differs from the file in case and lacks the extension. The table is found under
    // its own spelling, while the new index file is named in small letters, after neither of the
    // two.
    ASSERT_TRUE(OPENDBASE(dir / "PwHabita", "hab", true, true, false, twoTags()));
    EXPECT_EQ(workspace().area("hab").table().path(), dir / "PWHABITA.DBF");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"PWHABITA.DBF", "PWHABITA.FPT", "pwhabita.cdx"}));

    // An index file spelled otherwise is the table's own.
    workspace().close("hab");
    fs::rename(dir / "pwhabita.cdx", dir / "PWHABITA.CDX");
    // Five seconds younger than the table, so that age is no reason to rebuild. An open that
    // looked just for the small-letter name would miss the file and leave a second one beside it,
    // which the list of entries would show.
    setMtime(dir / "PWHABITA.CDX", mtimeOf(dir / "PWHABITA.DBF") + 5);
    ui.log.clear();
    ASSERT_TRUE(OPENDBASE(dir / "pwhabita.dbf", "hab", true, true, false, twoTags()));
    EXPECT_TRUE(ui.log.empty());
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"PWHABITA.DBF", "PWHABITA.FPT", "PWHABITA.CDX"}));
}

TEST_F(DbfAccessTest, OtherExtensionStaysInTheIndexName)
{
    const std::string table = makeTable("plots.dat");
    ASSERT_TRUE(OPENDBASE(table, "", true, true, false, twoTags()));
    // The extension .cdx is put after the full name, so plots.dat and a plots.dbf beside it would
    // not share an index file.
    EXPECT_TRUE(fs::exists(dir / "plots.dat.cdx"));
    EXPECT_NE(workspace().find("plots"), nullptr) << "the base name is the alias when none is given";
}

TEST_F(DbfAccessTest, MissingTableOrNameFailsWithoutMessage)
{
    EXPECT_FALSE(OPENDBASE("", "hab"));
    EXPECT_FALSE(OPENDBASE(dir / "nothing.dbf", "hab", true, true, false, twoTags()));
    EXPECT_FALSE(_OPENDBASE(dir / "nothing", "hab"));
    EXPECT_TRUE(ui.log.empty());
    EXPECT_TRUE(entries(dir.path()).empty()) << "no index file made for a missing table";
    EXPECT_EQ(workspace().find("hab"), nullptr);
}

// A build the user cancels, or that cannot be made, leaves neither a partial index file nor
// the alias open.
TEST_F(DbfAccessTest, CancelledOrFailedBuildFailsTheOpen)
{
    const std::string table = makeTable("pwhabita.dbf");
    // The build is stopped after its first step, when an index file may already be begun; the open
    // has to remove it and close the table again.
    ui.cancelAfterSteps = 1;
    EXPECT_FALSE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    EXPECT_FALSE(fs::exists(dir / "pwhabita.cdx"));
    EXPECT_EQ(workspace().find("hab"), nullptr);

    ui.cancelAfterSteps = -1;
    EXPECT_FALSE(OPENDBASE(table, "hab", true, true, false, {{"bad", "str(no_such_field, 6)"}}));
    EXPECT_FALSE(fs::exists(dir / "pwhabita.cdx"));
    EXPECT_EQ(workspace().find("hab"), nullptr);
}

// An index file that cannot be read even after it was built anew fails the open instead of
// being erased and built over and over.
TEST_F(DbfAccessTest, IndexIsRebuiltAtMostOncePerOpen)
{
    // Index files are written as usual but refused when opened, the first few times: an
    // open that kept rebuilding would get through in the end and report success.
    class RefusingFileSystem : public xbase::FileSystem
    {
      public:
        // More refusals than one rebuild can use up. With one rebuild at most the open gives up
        // while refusals remain; a loop would get past the fifth and succeed.
        int refusals = 5;
        std::unique_ptr<xbase::File> open(const std::string &path, xbase::OpenMode mode) override
        {
            const bool opening = mode == xbase::OpenMode::ReadOnly || mode == xbase::OpenMode::ReadWrite;
            if (opening && path.ends_with(".cdx") && refusals > 0) {
                --refusals;
                xbase::throwCorrupt(path, 0, "refused by the test");
            }
            return real().open(path, mode);
        }
        bool exists(const std::string &path) override { return real().exists(path); }
        void remove(const std::string &path) override { real().remove(path); }
        void rename(const std::string &from, const std::string &to) override { real().rename(from, to); }
    } refusing;

    const std::string table = makeTable("pwhabita.dbf");
    dbftest::UseFileSystem use(refusing);
    EXPECT_FALSE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    EXPECT_EQ(ui.texts("meter"), kRebuildTexts);
    EXPECT_EQ(workspace().find("hab"), nullptr);
}

TEST_F(DbfAccessTest, SameAliasTwice)
{
    const std::string table = makeTable("pwhabita.dbf");
    ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    xbase::WorkArea *first = workspace().current();

    // The first is still open: the second open fails and leaves it as it was.
    EXPECT_FALSE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    ASSERT_EQ(workspace().find("hab"), first);
    EXPECT_EQ(walk(*first), kByNumber);

    // An index to rebuild closes the first before the rebuild, so the open succeeds.
    setMtime(dir / "pwhabita.cdx", mtimeOf(table) - 60);
    ui.log.clear();
    // The pointer taken from the first open must not be used from here on, as its area was closed
    // before the rebuild.
    EXPECT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    EXPECT_EQ(ui.texts("meter"), kRebuildTexts);
    EXPECT_EQ(workspace().aliases(), std::vector<std::string>{"HAB"});
}

TEST_F(DbfAccessTest, SameAreaReplacesTheCurrentTable)
{
    const std::string first = makeTable("first.dbf"), second = makeTable("second.dbf");
    ASSERT_TRUE(OPENDBASE(first, "one"));
    ASSERT_TRUE(OPENDBASE(second, "two", false));
    EXPECT_EQ(workspace().aliases(), std::vector<std::string>{"TWO"});
}

// --- a table another process has open --------------------------------------------------------

struct HeldCase {
    const char *name;
    std::function<void(const std::string &index, time_t tableTime)> prepare;
    bool opens;
};

class HeldTable : public DbfAccessTest, public ::testing::WithParamInterface<HeldCase>
{
};

TEST_P(HeldTable, IndexIsNotTouchedUnderAnotherUser)
{
    const std::string table = makeTable("pwhabita.dbf");
    const std::string index = dir / "pwhabita.cdx";
    ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    workspace().close("hab");
    GetParam().prepare(index, mtimeOf(table));
    const bool hadIndex = fs::exists(index);
    // The index is brought into its state before the other process opens the table, and its bytes
    // and time are kept as the measure for "not touched".
    const std::string before = hadIndex ? dir.read("pwhabita.cdx") : "";
    const time_t beforeTime = hadIndex ? mtimeOf(index) : 0;
    ui.log.clear();

    // The child process opens the table, reports with "o" and then blocks in receive, so t holds
    // the table for as long as the parent needs it. It ends when the parent sends a byte.
    dbftest::Child other([&](const dbftest::Child::Channel &ch) {
        auto t = xbase::DbfTable::open(table);
        ch.send('o');
        ch.receive();
        return 0;
    });
    // Waiting for the report is what makes the result certain: before it, the table might not be
    // held yet and the open could rebuild the index.
    ASSERT_EQ(other.channel().receive(), 'o');

    // The checks from here on are EXPECT and not ASSERT, because an early return would skip the
    // byte that lets the child end.
    EXPECT_EQ(OPENDBASE(table, "hab", true, true, false, twoTags()), GetParam().opens);
    EXPECT_TRUE(ui.texts("meter").empty());
    EXPECT_EQ(fs::exists(index), hadIndex);
    if (hadIndex) {
        EXPECT_EQ(dir.read("pwhabita.cdx"), before);
        EXPECT_EQ(mtimeOf(index), beforeTime);
    }
    if (GetParam().opens) {
        EXPECT_EQ(walk(workspace().area("hab")), kByNumber);
    } else {
        EXPECT_EQ(workspace().find("hab"), nullptr);
    }
    other.channel().send('q');
    EXPECT_EQ(other.wait(), 0);
}

// An index that is merely old is used as it stands, since a rebuild is ruled out while another
// process has the table, and its order is still right as no record was added. Where no usable
// index exists, the open fails rather than build one.
INSTANTIATE_TEST_SUITE_P(
    DbfAccess, HeldTable,
    ::testing::Values(HeldCase{"OlderIndexServes",
                               [](const std::string &index, time_t t) { setMtime(index, t - 3600); }, true},
                      HeldCase{"MissingIndexFails",
                               [](const std::string &index, time_t) { fs::remove(index); }, false},
                      HeldCase{"UnreadableIndexFails",
                               [](const std::string &index, time_t t) {
                                   std::ofstream(index, std::ios::binary | std::ios::trunc)
                                       << std::string(1024, '\x5A');
                                   setMtime(index, t + 60);
                               },
                               false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- single functions ----------------------------------------------------------------------

TEST(IndexDefinitionArray, ElementsInOrderMissingOnesEmpty)
{
    using xbase::Value;
    const xbase::BlockRef key = COMPILE("1"), cond = COMPILE(".T.");
    // The positions are fixed: tag, key text, key block, bag, condition text, condition block,
    // unique, descending. Both blocks must come back as the very ones passed in and not be
    // compiled anew from the texts; the block for "1" has nothing to do with the key text, so a
    // mix-up shows.
    const IndexDefinition full = IndexDefinition::fromArray(
        {Value::character("releve_nr"), Value::character("str(releve_nr, 6)"), Value::block(key),
         Value::character("/db/pwhabita"), Value::character("! Deleted()"), Value::block(cond),
         Value::logical(true), Value::logical(true)});
    EXPECT_EQ(full.tag, "releve_nr");
    EXPECT_EQ(full.key, "str(releve_nr, 6)");
    EXPECT_EQ(full.keyBlock, key);
    EXPECT_EQ(full.bag, "/db/pwhabita");
    EXPECT_EQ(full.forText, "! Deleted()");
    EXPECT_EQ(full.forBlock, cond);
    EXPECT_TRUE(full.unique);
    EXPECT_TRUE(full.descending);

    // Trailing elements may be left out and an empty Value() may stand in the middle; both give
    // the default, which is a null block, an empty text or false.
    const IndexDefinition shortForm =
        IndexDefinition::fromArray({Value::character("file_nr"), Value::character("Str(file_nr, 2, 0)"),
                                    Value(), Value::character("/dict/dbasedic")});
    EXPECT_EQ(shortForm.tag, "file_nr");
    EXPECT_EQ(shortForm.bag, "/dict/dbasedic");
    EXPECT_EQ(shortForm.keyBlock, nullptr);
    EXPECT_EQ(shortForm.forText, "");
    EXPECT_FALSE(shortForm.unique);
    EXPECT_FALSE(shortForm.descending);
}

TEST(IndexDefinitionArray, WrongElementsAreRefused)
{
    using xbase::Value;
    // One fault per array: a number as tag, text where a block belongs, a number where a logical
    // belongs, and nine elements where eight are the most.
    const std::vector<xbase::Array> bad = {
        {Value::number(1)},
        {Value::character("t"), Value::character("k"), Value::character("not a block")},
        {Value::character("t"), Value::character("k"), Value(), Value(), Value(), Value(), Value::number(1)},
        xbase::Array(9, Value()),
    };
    for (const auto &a : bad) {
        try {
            IndexDefinition::fromArray(a);
            ADD_FAILURE() << "accepted an array of " << a.size();
        } catch (const xbase::Error &e) {
            EXPECT_EQ(e.kind(), xbase::ErrorKind::Argument);
        }
    }
}

// The browse builds its sort and filter tags into a bag of its own, under a meter.
TEST_F(DbfAccessTest, BuildIndexIntoItsBag)
{
    const std::string table = makeTable("pwhabita.dbf");
    ASSERT_TRUE(OPENDBASE(table, "hab"));
    // The bag is given without extension and .cdx is added, here with the spelling kept. Name
    // order gives the same sequence as number order in this table, so the walk alone does not tell
    // the two apart.
    EXPECT_TRUE(BUILDINDEX({"order", "name", {}, dir / "Order"}));
    EXPECT_EQ(walk(workspace().area("hab")), (std::vector<int>{10, 30, 40, 50}));
    bool cancel = false, built = false;
    prompt().meter("", "", [&](Progress &p) {
        // The condition drops number 10 and the last member true turns the order round, hence 50,
        // 40, 30. The new tag also becomes the controlling one, and the earlier Order.cdx stays on
        // disk as its own file.
        built = BUILDINDEX({"filter", "name", {}, dir / "filter", "releve_nr > 20", {}, false, true}, &p,
                           &cancel);
    });
    EXPECT_TRUE(built);
    EXPECT_FALSE(cancel);
    xbase::WorkArea &hab = workspace().area("hab");
    EXPECT_EQ(hab.orderName(hab.order()), "FILTER");
    EXPECT_TRUE(hab.controllingTag()->descending());
    EXPECT_EQ(walk(hab), (std::vector<int>{50, 40, 30}));
    EXPECT_TRUE(fs::exists(dir / "filter.cdx"));
    EXPECT_TRUE(fs::exists(dir / "Order.cdx"));
}

TEST_F(DbfAccessTest, BuildIndexStopsOnCancelAndOnBadKeys)
{
    const std::string table = makeTable("pwhabita.dbf");
    ASSERT_TRUE(OPENDBASE(table, "hab"));
    bool cancel = false, built = true;
    ui.cancelAfterSteps = 1;
    prompt().meter("", "", [&](Progress &p) {
        built = BUILDINDEX({"order", "name", {}, dir / "order"}, &p, &cancel);
    });
    EXPECT_FALSE(built);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(workspace().area("hab").orderPosition("order"), 0u);

    cancel = true; // set by the caller beforehand: nothing is built
    EXPECT_FALSE(BUILDINDEX({"order", "name", {}, dir / "order"}, nullptr, &cancel));
    // Here the key does not parse, and in the next call it names an unknown field; both come back
    // as false and not as an exception.
    EXPECT_FALSE(BUILDINDEX({"order", "name +", {}, dir / "order"}));
    EXPECT_FALSE(BUILDINDEX({"order", "no_such_field", {}, dir / "order"}));

    workspace().closeAll();
    EXPECT_FALSE(BUILDINDEX({"order", "name"})) << "no current area";
}

TEST_F(DbfAccessTest, OpenIndexRefusesWhatItCannotAdd)
{
    const std::string table = makeTable("pwhabita.dbf");
    EXPECT_FALSE(OPENINDEX(dir / "pwhabita.cdx")) << "no current area";
    ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    workspace().close("hab");
    ASSERT_TRUE(_OPENDBASE(dir / "pwhabita", "hab"));
    EXPECT_FALSE(OPENINDEX(dir / "none.cdx"));
    dir.write("junk.cdx", std::string(1536, '\x11'));
    EXPECT_FALSE(OPENINDEX(dir / "junk.cdx"));
    // Works after the refusals above, so a failed OPENINDEX leaves the area usable. The repeated
    // call is refused because its tags are already there, and the count stays at 2 and does not
    // become 4.
    EXPECT_TRUE(OPENINDEX(dir / "pwhabita.cdx"));
    EXPECT_FALSE(OPENINDEX(dir / "pwhabita.cdx")) << "already in the order list";
    EXPECT_EQ(workspace().area("hab").orderCount(), 2u);
}

struct AgeCase {
    const char *name;
    time_t first, second;
    bool newer;
};

class Recenter : public DbfAccessTest, public ::testing::WithParamInterface<AgeCase>
{
};

TEST_P(Recenter, ComparesDateThenTime)
{
    dir.write("a.dbf", "a");
    dir.write("a.cdx", "b");
    setMtime(dir / "a.dbf", GetParam().first);
    setMtime(dir / "a.cdx", GetParam().second);
    EXPECT_EQ(RECENTER(dir / "a.dbf", dir / "a.cdx"), GetParam().newer);
}

// Equal times do not count as newer, so an index written in the same second as its table is kept.
// The last two cases fail if the clock time is compared without the date: 1:00 on the 15th is
// later than 23:00 on the 14th.
INSTANTIATE_TEST_SUITE_P(DbfAccess, Recenter,
                         ::testing::Values(AgeCase{"LaterTime", localTime(2024, 5, 14, 12, 0, 30),
                                                   localTime(2024, 5, 14, 12, 0, 10), true},
                                           AgeCase{"EarlierTime", localTime(2024, 5, 14, 12, 0, 10),
                                                   localTime(2024, 5, 14, 12, 0, 30), false},
                                           AgeCase{"Same", localTime(2024, 5, 14, 12, 0, 10),
                                                   localTime(2024, 5, 14, 12, 0, 10), false},
                                           AgeCase{"LaterDateEarlierClock", localTime(2024, 5, 15, 1, 0, 0),
                                                   localTime(2024, 5, 14, 23, 0, 0), true},
                                           AgeCase{"EarlierDateLaterClock", localTime(2024, 5, 14, 23, 0, 0),
                                                   localTime(2024, 5, 15, 1, 0, 0), false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Users who may not change the central data never find a read-only table newer, so they
// never start an index rebuild.
TEST_F(DbfAccessTest, RecenterForReadOnlyNetworkUsers)
{
    struct Case {
        bool network;
        int level;
        mode_t mode;
        bool newer;
    };
    // The table is 20 seconds newer in all rows, so true is the plain answer. False needs three
    // things at once: a network, a level above 0 and a read-only table. Rows three to five each
    // take one of them away.
    const Case cases[] = {
        {true, 1, 0444, false}, {true, 3, 0444, false}, {true, 1, 0644, true},
        {true, 0, 0444, true},  {false, 3, 0444, true},
    };
    dir.write("a.dbf", "a");
    dir.write("a.cdx", "b");
    setMtime(dir / "a.dbf", localTime(2024, 5, 14, 12, 0, 30));
    setMtime(dir / "a.cdx", localTime(2024, 5, 14, 12, 0, 10));
    ACCESS &access = env.newAccess();
    for (const Case &c : cases) {
        access.lIsNetwork = c.network;
        access.nLevel = c.level;
        ::chmod((dir / "a.dbf").c_str(), c.mode);
        EXPECT_EQ(RECENTER(dir / "a.dbf", dir / "a.cdx"), c.newer)
            << "network " << c.network << " level " << c.level << " mode " << std::oct << c.mode;
    }
}

TEST_F(DbfAccessTest, RecenterNeedsBothFiles)
{
    dir.write("a.dbf", "a");
    // A missing file on either side gives false, so the age test does not report a missing index;
    // a caller has to test for that separately.
    EXPECT_FALSE(RECENTER(dir / "a.dbf", dir / "a.cdx"));
    EXPECT_FALSE(RECENTER(dir / "b.dbf", dir / "a.dbf"));
}

TEST(Myhandler, HandsBackTheEngineError)
{
    EXPECT_FALSE(MYHANDLER([] {}).has_value());
    const auto e =
        MYHANDLER([] { throw xbase::Error(xbase::ErrorKind::CorruptFile, "bad page", "x.cdx", 512); });
    // This is an ASSERT because the lines below read through e, which is undefined on an empty
    // optional.
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind(), xbase::ErrorKind::CorruptFile);
    EXPECT_EQ(e->file(), "x.cdx");
    EXPECT_EQ(e->offset(), 512);
    // Errors of other types pass through, so faults in the program are not mistaken for damaged
    // files.
    EXPECT_THROW(MYHANDLER([] { throw std::logic_error("not ours"); }), std::logic_error);
}

TEST(Getguid, BracedUpperCaseRandomGuids)
{
    // The form of a version 4 GUID: the third group starts with 4 and the fourth with 8, 9, A or
    // B, as the two top bits of that digit are fixed to binary 10. The braces and capitals are
    // part of the form.
    const std::regex form(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string g = GETGUID();
        EXPECT_TRUE(std::regex_match(g, form)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 100u);
}
