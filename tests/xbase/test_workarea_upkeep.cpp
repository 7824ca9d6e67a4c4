// Key upkeep through the work area: tags follow replace, delete, recall and append; pack and
// zap rebuild every tag; tags built here read back through a fresh open; the index file is
// never older than its table after a commit; cancelled builds; SDF through the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

#include "workarea_test_util.h"
#include "xbase/cdx_file.h"
#include "xbase/error.h"

using namespace xbase;
using watest::Row;

namespace
{

using watest::kRows;

// Every entry of a tag in tag order, deleted records included.
std::vector<uint32_t> tagContents(WorkArea &a, const char *tag)
{
    // The workspace setting is switched off for the walk and put back afterwards, but the
    // controlling order is not: the area is left on this tag, which callers must allow for.
    const bool hidden = a.workspace().deletedHidden();
    a.workspace().setDeletedHidden(false);
    a.setOrder(tag);
    auto r = watest::walkForward(a);
    a.workspace().setDeletedHidden(hidden);
    return r;
}

// Fixture run twice for each test, with the table opened exclusively (false) and shared (true).
// Its members are public because the Step functions reach them through a plain WorkAreaUpkeep
// reference.
class WorkAreaUpkeep : public ::testing::TestWithParam<bool>
{
  public:
    void SetUp() override
    {
        watest::makeSpeciesTable(dir.path("pwabund.dbf"), kRows);
        area = &open();
        ASSERT_TRUE(area->createTag(bag(), {"releve_nr", watest::kReleveKey, "! Deleted()"}));
        ASSERT_TRUE(area->createTag(bag(), {"species", "str(species_nr, 5)", ""}));
    }
    bool shared() const { return GetParam(); }
    std::string bag() const { return dir.path("pwabund.cdx"); }
    // Uses the fixture's workspace unless another is passed. Tests that pass a fresh one close ws
    // first and then add the index file themselves, so what they see comes from the files.
    WorkArea &open(Workspace *in = nullptr)
    {
        return (in ? *in : ws).open(dir.path("pwabund.dbf"), "abu", {shared(), false});
    }
    // A change as a program makes it: lock the record (shared), change, commit, unlock.
    void change(uint32_t recno, const std::function<void(WorkArea &)> &edit)
    {
        area->goTo(recno);
        // A failed lock leaves only this helper, without the edit; the calling test carries on and
        // its next comparison shows the difference.
        ASSERT_TRUE(area->lockRecord());
        edit(*area);
        // The commit comes before the unlock, so row and keys are written while the record is
        // still held.
        area->commit();
        area->unlock();
    }

    dbftest::TempDir dir;
    Workspace ws;
    WorkArea *area = nullptr;
};

// One change and the record numbers both tags must then list, in tag order. Steps build on each
// other, so inserting or reordering one alters the expected lists of those after it.
struct Step {
    const char *name;
    std::function<void(WorkAreaUpkeep &)> apply;
    std::vector<uint32_t> releve, species;
};

TEST_P(WorkAreaUpkeep, TagsFollowEveryChange)
{
    const std::vector<Step> steps = {
        {"replace a key field",
         [](WorkAreaUpkeep &t) {
             // Relevé 3 becomes 1, which takes record 4 from the end of the relevé tag to its
             // front. The species tag does not contain the relevé and stays as it was.
             t.change(4, [](WorkArea &a) { a.replace("RELEVE_NR", Value::number(1)); });
         },
         {4, 2, 6, 5, 8, 1},
         {7, 4, 3, 2, 5, 6, 1, 8}},
        {"delete leaves the FOR tag only",
         [](WorkAreaUpkeep &t) { t.change(2, [](WorkArea &a) { a.deleteRecord(); }); },
         {4, 6, 5, 8, 1},
         {7, 4, 3, 2, 5, 6, 1, 8}},
        {"recall returns to the FOR tag",
         [](WorkAreaUpkeep &t) { t.change(3, [](WorkArea &a) { a.recall(); }); },
         {4, 3, 6, 5, 8, 1},
         {7, 4, 3, 2, 5, 6, 1, 8}},
        {"append",
         [](WorkAreaUpkeep &t) {
             // The new record 9 has species 150: it goes after record 5 within relevé 2, and
             // between species 100 and 200 in the other tag.
             ASSERT_TRUE(t.area->tryAppend());
             watest::putRow(*t.area, {2, 150, "+", 1});
             t.area->commit();
             t.area->unlock();
         },
         {4, 3, 6, 5, 9, 8, 1},
         {7, 4, 3, 2, 5, 9, 6, 1, 8}},
        {"equal keys keep record order",
         [](WorkAreaUpkeep &t) {
             // With species 5, record 1 moves to the front of the species tag, ahead of record 7,
             // and to the front of relevé 2 in the other.
             t.change(1, [](WorkArea &a) { a.replace("SPECIES_NR", Value::number(5)); });
         },
         {4, 3, 6, 1, 5, 9, 8},
         {1, 7, 4, 3, 2, 5, 9, 6, 8}},
        {"a field outside every key",
         [](WorkAreaUpkeep &t) {
             // Neither key reads COVER_CODE, so both lists repeat those of the step before.
             t.change(5, [](WorkArea &a) { a.replace("COVER_CODE", Value::character("5")); });
         },
         {4, 3, 6, 1, 5, 9, 8},
         {1, 7, 4, 3, 2, 5, 9, 6, 8}},
        {"replace and delete before leaving the record",
         [](WorkAreaUpkeep &t) {
             t.change(6, [](WorkArea &a) {
                 // The record must leave the relevé tag by the key it had there, relevé 1,
                 // although its fields now say 2. The species tag has no FOR condition and keeps
                 // it.
                 a.replace("RELEVE_NR", Value::number(2));
                 a.deleteRecord();
             });
         },
         {4, 3, 1, 5, 9, 8},
         {1, 7, 4, 3, 2, 5, 9, 6, 8}},
        {"a key changed there and back",
         [](WorkAreaUpkeep &t) {
             t.change(8, [](WorkArea &a) {
                 // LAYER is the last character of the relevé key. A key left over from the value 7
                 // would list record 8 twice.
                 a.replace("LAYER", Value::number(7));
                 a.replace("LAYER", Value::number(0));
             });
         },
         {4, 3, 1, 5, 9, 8},
         {1, 7, 4, 3, 2, 5, 9, 6, 8}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.apply(*this);
        EXPECT_EQ(tagContents(*area, "releve_nr"), s.releve);
        EXPECT_EQ(tagContents(*area, "species"), s.species);
    }
    // The last tagContents call left the species tag in control, which counts all nine records,
    // deleted ones included.
    EXPECT_EQ(area->keyCount(), 9u);
    area->setOrder("releve_nr");
    EXPECT_EQ(area->keyCount(), 6u);

    // The file holds what the area showed.
    ws.closeAll();
    Workspace fresh;
    WorkArea &again = open(&fresh);
    again.addIndex(bag());
    EXPECT_EQ(tagContents(again, "releve_nr"), steps.back().releve);
    EXPECT_EQ(tagContents(again, "species"), steps.back().species);
}

TEST_P(WorkAreaUpkeep, KeysChangeWhenTheRecordIsLeft)
{
    area->goTo(4);
    ASSERT_TRUE(area->lockRecord());
    area->replace("RELEVE_NR", Value::number(1));
    area->setOrder("releve_nr");
    area->goTop(); // leaving the record brings its keys up to date
    EXPECT_EQ(area->recNo(), 4u);
    area->skip(1);
    EXPECT_EQ(area->recNo(), 2u);
    // A skip from a record whose key just changed starts from its new place.
    ASSERT_TRUE(area->seek(Value::character("     2  3001")));
    ASSERT_TRUE(area->lockRecord());
    area->replace("RELEVE_NR", Value::number(0));
    // Relevé 0 makes record 1 the first key, so the next one is record 4. From its old place, last
    // in the tag, the skip would have reached the end.
    area->skip(1);
    EXPECT_EQ(area->recNo(), 4u);
    area->unlock();
}

TEST_P(WorkAreaUpkeep, PackAndZapRebuildEveryTag)
{
    if (shared()) {
        // Both need an exclusive open. The refusal must come before anything is touched, so the
        // index file and its six relevé keys are checked afterwards.
        const std::vector<std::function<void()>> ops = {[&] { area->pack(); }, [&] { area->zap(); }};
        for (const auto &op : ops) {
            try {
                op();
                FAIL() << "pack or zap ran on a shared open";
            } catch (const Error &e) {
                EXPECT_EQ(e.kind(), ErrorKind::ShareConflict);
            }
        }
        EXPECT_TRUE(FileSystem::current().exists(bag()));
        EXPECT_EQ(tagContents(*area, "releve_nr").size(), 6u);
        return;
    }
    area->setOrder("species");
    area->setScope(Value::character("  300"));
    area->pack();
    EXPECT_EQ(area->recCount(), 6u);
    EXPECT_EQ(area->order(), 2u); // order and scope survive the rebuild
    // Pack drops the deleted records 3 and 7, so the former record 8 is now 6. The scope still
    // selects the two rows of species 300, under their new numbers.
    EXPECT_EQ(watest::walkForward(*area), (std::vector<uint32_t>{1, 6}));
    area->clearScope();
    // Pack renumbers the records, so the tags are compared by the field values they lead to.
    // Reading them this way also changes the controlling order.
    auto keys = [](WorkArea &a, const char *tag) {
        std::vector<std::pair<int, int>> r;
        for (uint32_t recno : tagContents(a, tag)) {
            a.goTo(recno);
            r.emplace_back(static_cast<int>(a.get("RELEVE_NR").num()),
                           static_cast<int>(a.get("SPECIES_NR").num()));
        }
        return r;
    };
    const std::vector<std::pair<int, int>> byReleve = {{1, 100}, {1, 200}, {2, 100},
                                                       {2, 300}, {2, 300}, {3, 10}};
    EXPECT_EQ(keys(*area, "releve_nr"), byReleve);
    EXPECT_EQ(keys(*area, "species").front(), std::make_pair(3, 10));

    area->zap();
    EXPECT_EQ(area->recCount(), 0u);
    for (const char *tag : {"releve_nr", "species"}) {
        area->setOrder(tag);
        EXPECT_EQ(area->keyCount(), 0u);
    }
    area->appendBlank();
    watest::putRow(*area, {4, 44, "4", 4});
    area->commit();
    area->setOrder("releve_nr");
    // The key is relevé in six characters, species in five and layer in one: 4, 44 and 4 give this
    // string.
    EXPECT_TRUE(area->seek(Value::character("     4   444")));

    ws.closeAll();
    Workspace fresh;
    WorkArea &again = open(&fresh);
    again.addIndex(bag());
    EXPECT_EQ(again.orderCount(), 2u);
    EXPECT_EQ(tagContents(again, "releve_nr"), (std::vector<uint32_t>{1}));
    EXPECT_EQ(tagContents(again, "species"), (std::vector<uint32_t>{1}));
}

TEST_P(WorkAreaUpkeep, IndexFileIsNeverOlderThanItsTableAfterCommit)
{
    // Nanoseconds are kept, since whole seconds would hide a table written just after its index.
    auto mtime = [](const std::string &path) {
        struct stat st {
        };
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    };
    // COVER_CODE is in no key, so that commit has no key to change and the index file must still
    // not fall behind; RELEVE_NR does change a key.
    for (const char *field : {"COVER_CODE", "RELEVE_NR"}) {
        SCOPED_TRACE(field);
        // Let the clock move on, so a table written after the index would be visibly newer.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        area->goTo(1);
        ASSERT_TRUE(area->lockRecord());
        area->replace(field,
                      std::string_view(field) == "RELEVE_NR" ? Value::number(9) : Value::character("9"));
        area->commit();
        area->unlock();
        // Equal times pass, as both files may be written within one tick of the file system's
        // clock.
        EXPECT_GE(mtime(bag()), mtime(dir.path("pwabund.dbf")));
    }
}

TEST_P(WorkAreaUpkeep, TagBuiltHereReadsBackThroughAFreshOpen)
{
    struct Entry {
        std::string key;
        uint32_t recno;
        int layer;
    };
    std::vector<Entry> rows;
    auto keyOf = [](const Row &r) {
        char key[16];
        // Mirrors str(releve_nr, 6) + str(species_nr, 5): right-aligned and blank-padded to 11
        // characters, so comparing strings gives the tag's order.
        std::snprintf(key, sizeof key, "%6d%5d", r.releve, r.species);
        return std::string(key);
    };
    for (size_t i = 0; i < kRows.size(); ++i)
        rows.push_back({keyOf(kRows[i]), uint32_t(i + 1), kRows[i].layer});
    // Enough records for several levels of pages.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(area->tryAppend());
        // The multiplier scatters the relevés, 0, 919, 838 and so on, so keys do not arrive in
        // sorted order. The layer is 0 in every third row, which the FOR condition leaves out.
        const Row r{(i * 7919) % 1000, i % 97, "x", i % 3};
        watest::putRow(*area, r);
        area->commit();
        area->unlock();
        rows.push_back({keyOf(r), area->recNo(), r.layer});
    }
    ASSERT_TRUE(
        area->createTag(bag(), {"rs", "str(releve_nr, 6) + str(species_nr, 5)", "layer > 0", true, true}));
    ws.closeAll();

    // The index file alone, without a work area.
    auto file = CdxFile::open(bag(), false, true);
    CdxTag *tag = file->findTag("rs");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->keyExpr(), "str(releve_nr, 6) + str(species_nr, 5)");
    EXPECT_EQ(tag->forExpr(), "layer > 0");
    EXPECT_TRUE(tag->unique());
    EXPECT_TRUE(tag->descending());
    EXPECT_EQ(tag->keyLength(), 11u);
    // Unique keeps the first record of each key that passes the FOR condition; descending
    // walks from the greatest key.
    std::erase_if(rows, [](const Entry &e) { return e.layer == 0; });
    // Rows were collected in record order, and a stable sort keeps that order among equal keys, so
    // the first of each run is the lowest record number.
    std::stable_sort(rows.begin(), rows.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    std::vector<std::pair<std::string, uint32_t>> expected;
    for (const Entry &e : rows)
        if (expected.empty() || expected.back().first != e.key) expected.emplace_back(e.key, e.recno);
    // Reversed only after duplicates are dropped; the other way round, the last record of each key
    // would be kept.
    std::reverse(expected.begin(), expected.end());
    std::vector<std::pair<std::string, uint32_t>> got;
    for (bool ok = tag->first(); ok; ok = tag->next())
        got.emplace_back(tag->key(), tag->recno());
    EXPECT_EQ(got, expected);
}

TEST_P(WorkAreaUpkeep, CancelledBuildLeavesNoTagAndProgressCountsRecords)
{
    // With the eight rows of the fixture this makes 100 records, so the expected progress calls
    // fall on every tenth.
    for (int i = 0; i < 92; ++i) {
        ASSERT_TRUE(area->tryAppend());
        watest::putRow(*area, {i, i, "c", 0});
        area->commit();
        area->unlock();
    }
    std::vector<uint32_t> seen;
    IndexBuildOptions opt;
    opt.progress = [&](uint32_t recno, uint32_t total) {
        EXPECT_EQ(total, 100u);
        seen.push_back(recno);
    };
    EXPECT_TRUE(area->createTag(bag(), {"cover", "cover_code", ""}, opt));
    EXPECT_EQ(seen, (std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    seen.clear();
    // True once three progress calls have come in, at record 30. It counts through seen, which is
    // why seen is cleared before this build.
    opt.cancelled = [&] { return seen.size() == 3; };
    EXPECT_FALSE(area->createTag(bag(), {"layer", "str(layer, 1)", ""}, opt));
    // Position 0 means there is no such tag. The three orders left are the fixture's two and the
    // finished cover tag.
    EXPECT_EQ(area->orderPosition("layer"), 0u);
    EXPECT_EQ(area->orderCount(), 3u);
    // The six undeleted rows of the fixture and the 92 appended ones: the cancelled build left the
    // existing tags whole.
    EXPECT_EQ(tagContents(*area, "releve_nr").size(), 98u);
}

TEST_P(WorkAreaUpkeep, KeysOfUnsupportedShapesAreRefused)
{
    try {
        area->createTag(bag(), {"flag", "layer > 0", ""});
        FAIL() << "a logical key was taken";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Expression);
    }
    try {
        // COVER_CODE is two characters wide, so 121 copies make 242 bytes, the first even length
        // above the 240 a CDX key may have.
        area->createTag(bag(), {"long", "replicate(cover_code, 121)", ""});
        FAIL() << "a key of 242 bytes was taken";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Argument);
    }
    EXPECT_THROW(area->createTag(bag(), {"bad", "no_such_field", ""}), Error);
    EXPECT_EQ(area->orderCount(), 2u);
}

TEST_P(WorkAreaUpkeep, SdfTextThroughTheArea)
{
    // Export walks the order and the filter.
    area->setOrder("releve_nr");
    area->setFilter("layer = 1");
    const std::string out = dir.path("out.txt");
    EXPECT_EQ(area->copyToSdf(out), 4u);
    std::ifstream in(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Fields are written at full width without separators: relevé 6, species 5, cover code 2,
    // layer 1. The deleted rows are missing because the controlling tag excludes them.
    EXPECT_EQ(text, "     1  1002 1\r\n     1  2001 1\r\n     2  1003 1\r\n     2  3001 1\r\n");
    // Otherwise the layer 0 line imported below would be hidden from the walk.
    area->clearFilter();

    // Import keys every line it appends.
    const std::string lines = dir.path("in.txt");
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the import reads it. Binary mode keeps the line ends as written.
    std::ofstream(lines, std::ios::binary) << "     0    1x 0\r\n     9    2y 1\r\n";
    EXPECT_EQ(area->appendFromSdf(lines), 2u);
    // Relevé 0 sorts first and relevé 9 last, so the imported records 9 and 10 frame the old ones.
    EXPECT_EQ(tagContents(*area, "releve_nr"), (std::vector<uint32_t>{9, 2, 6, 5, 8, 1, 4, 10}));
    // The key lacks the layer, so the seek matches on its first 11 of 12 characters.
    EXPECT_TRUE(area->seek(Value::character("     9    2")));
    EXPECT_EQ(area->get("COVER_CODE").str(), "y ");
}

INSTANTIATE_TEST_SUITE_P(ExclusiveAndShared, WorkAreaUpkeep, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Shared" : "Exclusive"; });

} // namespace
