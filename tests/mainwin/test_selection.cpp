// The selection's table: opening over the layouts it may find, selecting, deselecting and
// flipping over the header browse's order and filter, the random draw, saving and retrieving.
#include "mainwin/test_selection_env.h"
#include "xbase/cdx_tag.h"

#include <QtCore/qnamespace.h>

#include <fstream>

using namespace selection_test;
using mainwin::SELECTION;

namespace
{

// Both layouts come from the code under test, so the cases below state only how a table differs
// from them. kNetworked has the extra area field, and which of the two fits depends on the
// installation the environment is built for.
const xbase::DbStruct kSingle = mainwin::selectionStruct(false);
const xbase::DbStruct kNetworked = mainwin::selectionStruct(true);

// Takes the layout by value, so the shared constants stay as they are. `field` counts from 0: 0 is
// the number, 1 the database, 2 the folder. Only type and widths change, so a case differs from a
// fitting table in exactly that one respect.
xbase::DbStruct with(xbase::DbStruct s, size_t field, char type, int width, int decimals = 0)
{
    s[field].type = type;
    s[field].width = width;
    s[field].decimals = decimals;
    return s;
}

// Orders count from 1, since order 0 is the plain record order and has no tag. Names are lowered
// so that the comparison doesn't depend on the case in which the index stores them.
std::vector<std::string> tagsOf(const xbase::WorkArea &sel)
{
    std::vector<std::string> tags;
    for (size_t i = 1; i <= sel.orderCount(); ++i)
        tags.push_back(platform::asciiLower(sel.orderName(i)));
    return tags;
}

} // namespace

// Each case puts a table on disk before SELECTION is constructed, because the constructor is what
// inspects it. Whatever was found, the result must be an open table of the right layout with both
// tags. Only a fitting layout keeps its entries.
TEST(SelectionOpen, LayoutsFoundAtStart)
{
    // Written with 20 before 10, so that reading them back as 10, 20 shows the index in control
    // and not the record order.
    const std::vector<Entry> two = {{20, "Alpha", "Grp", ""}, {10, "Beta", "", ""}};
    struct Case {
        const char *name;
        bool networked;
        std::optional<xbase::DbStruct> existing; // none: no table
        std::string message;                     // the alert, "" none
        bool mruCleared;
        bool kept; // the entries stay
    };
    // An unusable table is replaced silently in most cases. An alert comes only when the table has
    // the other installation's layout. The recently used list is cleared in those two cases and
    // when the database field has another width, but not for a wrong number type or folder width.
    const std::vector<Case> cases = {
        {"missing", false, std::nullopt, "", false, false},
        {"fits", false, kSingle, "", false, true},
        {"fits_networked", true, kNetworked, "", false, true},
        {"first_field_other", false,
         xbase::DbStruct{{"NUMMER", 'N', 6, 0}, {"DATABASE", 'C', 100, 0}, {"FOLDER", 'C', 100, 0}}, "",
         false, false},
        {"two_fields", false, xbase::DbStruct{{"RELEVE_NR", 'N', 6, 0}, {"DATABASE", 'C', 100, 0}}, "", false,
         false},
        {"networked_without_area", true, kSingle,
         "You probably have installed the wrong Plotwise version\r\nMulti-user instead of Single-user "
         "version",
         true, false},
        {"single_with_area", false, kNetworked,
         "You probably have installed the wrong Plotwise version\r\nSingle-user instead of Multi-user "
         "version",
         true, false},
        {"database_width", false, with(kSingle, 1, 'C', 50), "", true, false},
        {"number_as_text", false, with(kSingle, 0, 'C', 6), "", false, false},
        {"folder_width", false, with(kSingle, 2, 'C', 60), "", false, false},
    };
    for (const Case &c : cases) {
        SelectionEnv env(c.networked);
        if (c.existing) SelectionEnv::writeTable(env.dbf(), *c.existing, two);
        {
            // The selection lives in this inner block so that its destructor has run before the
            // check after it, which expects the "sel" area to be closed.
            SELECTION selection;
            ASSERT_TRUE(selection.opened()) << c.name;
            const xbase::WorkArea &sel = core::workspace().area("sel");
            // Compared with the installation's own layout and not with what the case wrote, so a
            // replaced table has to be created in the right form as well.
            EXPECT_EQ(sel.table().dbStruct(), c.networked ? kNetworked : kSingle) << c.name;
            EXPECT_EQ(tagsOf(sel), (std::vector<std::string>{"all_fields", "databases"})) << c.name;
            const std::vector<Entry> expected = {{10, "Beta", "", ""}, {20, "Alpha", "Grp", ""}};
            EXPECT_EQ(SelectionEnv::entries(), c.kept ? expected : std::vector<Entry>{}) << c.name;
            EXPECT_EQ(env.prompt.scripted.texts("alert"),
                      c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
                << c.name;
            EXPECT_EQ(env.mru.cleared, c.mruCleared ? 1 : 0) << c.name;
        }
        EXPECT_EQ(core::workspace().find("sel"), nullptr) << c.name;
    }
}

// In contrast to a wrong layout, a bad or outdated index must not cost any entries: the table is
// kept and only its index is built anew, without an alert or a stop.
TEST(SelectionOpen, IndexRebuiltAfterAbnormalEndOrOlderLayoutEntriesStay)
{
    struct Case {
        const char *name;
        bool abnormalEnd;
        std::string cdxBytes; // written over selected.cdx; "" an index of an older key
    };
    const std::vector<Case> cases = {
        {"abnormal_end_garbage_index", true, std::string(1024, 'x')},
        {"older_key", false, ""},
    };
    for (const Case &c : cases) {
        SelectionEnv env;
        SelectionEnv::writeTable(env.dbf(), kSingle, {{30, "Alpha", "Grp", ""}, {10, "Beta", "", ""}});
        // The older index is built by opening the table under another alias with a key that lacks
        // the folder. That alias is closed again before SELECTION opens the same file.
        if (c.cdxBytes.empty()) {
            core::IndexDefinition old;
            old.tag = "all_fields";
            old.key = "Str(releve_nr, 6, 0)+database";
            ASSERT_TRUE(core::OPENDBASE(env.dbf(), "old", true, false, false, {old}));
            core::workspace().close("old");
        } else {
            // The stream is a temporary, closed at the end of the statement, so the bytes are on
            // disk before the selection opens.
            std::ofstream(env.cdx(), std::ios::binary) << c.cdxBytes;
        }
        // Set only for the garbage index. With the older key the flag stays false, so the rebuild
        // has to follow from the index itself.
        env.access().lRebuild = c.abnormalEnd;
        SELECTION selection;
        ASSERT_TRUE(selection.opened()) << c.name;
        xbase::WorkArea &sel = core::workspace().area("sel");
        std::string key = sel.controllingTag()->keyExpr();
        EXPECT_NE(platform::asciiLower(key).find("folder+database"), std::string::npos) << c.name << key;
        EXPECT_EQ(SelectionEnv::entries(),
                  (std::vector<Entry>{{10, "Beta", "", ""}, {30, "Alpha", "Grp", ""}}))
            << c.name;
        // A seek with the full key succeeds only if the new index really holds the entries under
        // number, folder and database. The key expression alone would not show that.
        EXPECT_TRUE(sel.seek(xbase::Value::character(mainwin::selectionKey(30, "Grp", "Alpha")))) << c.name;
        EXPECT_TRUE(env.prompt.scripted.texts("alert").empty()) << c.name;
        EXPECT_TRUE(env.prompt.scripted.texts("stop").empty()) << c.name;
    }
}

TEST(SelectionOpen, HeldByAnotherProcessStopsWithoutWriting)
{
    SelectionEnv env;
    // Taken before the fork, so the parent already holds the selection when the child asks for it.
    ASSERT_TRUE(mainwin::holdSelection());
    // last_write_time throws for a missing file, so the table has to exist by now. The time is
    // compared after the child has ended.
    const auto before = std::filesystem::last_write_time(env.dbf());
    const pid_t child = ::fork();
    // The child has its own copy of memory, so the parent can't see its alerts or failed
    // expectations. It therefore installs a prompt of its own, judges the outcome itself and
    // reports it through the exit code. It leaves by _exit, which skips the destructors and exit
    // handlers inherited from the parent.
    if (child == 0) {
        core::ScriptedPrompt own;
        core::setPrompt(&own);
        const bool held = mainwin::holdSelection();
        const bool stopped = own.texts("stop") == std::vector<std::string>{mainwin::selectionStopMessage()};
        ::_exit(!held && stopped ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The refused attempt must leave no trace: the table has its old time and no index file has
    // appeared beside it.
    EXPECT_EQ(std::filesystem::last_write_time(env.dbf()), before);
    EXPECT_FALSE(std::filesystem::exists(env.cdx()));
    EXPECT_NE(mainwin::selectionStopMessage().find(env.dbf() + "\r\nMake sure that you are NOT logged in"),
              std::string::npos);
    // The selection opens under its own instance's hold.
    SELECTION selection;
    EXPECT_TRUE(selection.opened());
}

TEST(SelectionSelect, OverTheBrowseOrderAndFilter)
{
    // Header rows 10..60; the browse shows them by NAME (the reverse record order) with the
    // filter releve_nr > 20, so 30, 40, 50 and 60 are seen.
    struct Case {
        const char *name;
        // 1 selects, 2 deselects, 3 flips.
        int mode;
        std::vector<Entry> before;
        std::vector<Entry> after;
    };
    // The filter hides 10 and 20 from each mode. Select all starts from an empty selection, so the
    // hidden 10 and both Beta entries go and 30 to 60 remain. Flip changes only what is seen: 30
    // was selected and goes, 40, 50 and 60 come in, and the hidden 10 stays.
    const std::vector<Case> cases = {
        {"select_all_keeps_only_this_database",
         1,
         {{10, "Alpha", "Grp", ""}, {99, "Beta", "", ""}, {30, "Beta", "", ""}},
         {{30, "Alpha", "Grp", ""},
          {40, "Alpha", "Grp", ""},
          {50, "Alpha", "Grp", ""},
          {60, "Alpha", "Grp", ""}}},
        {"flip_filtered_only",
         3,
         {{10, "Alpha", "Grp", ""}, {30, "Alpha", "Grp", ""}},
         {{10, "Alpha", "Grp", ""},
          {40, "Alpha", "Grp", ""},
          {50, "Alpha", "Grp", ""},
          {60, "Alpha", "Grp", ""}}},
        // Deselecting looks entries up by number alone: 40 of another database goes too.
        {"deselect_by_number_alone",
         2,
         {{40, "Beta", "", ""}, {50, "Alpha", "Grp", ""}, {10, "Alpha", "Grp", ""}, {99, "Beta", "", ""}},
         {{10, "Alpha", "Grp", ""}, {99, "Beta", "", ""}}},
    };
    for (const Case &c : cases) {
        SelectionEnv env;
        env.openDatabase({10, 20, 30, 40, 50, 60});
        SELECTION selection;
        SelectionEnv::fill(c.before);
        xbase::WorkArea &hab = env.hab();
        hab.setOrder("name");
        hab.setFilter("releve_nr > 20");
        // Record 5 is relevé 50, which passes the filter. A run walks the whole browse and must
        // come back to this record and to the order by name.
        hab.goTo(5);
        CountingMeter meter;
        bool abort = false;
        selection._Select(c.mode, &meter, abort);
        EXPECT_EQ(SelectionEnv::entries(), c.after) << c.name;
        EXPECT_EQ(hab.recNo(), 5u) << c.name;
        EXPECT_EQ(hab.order(), hab.orderPosition("name")) << c.name;
        // The meter's total counts all six header records, while its last position counts the four
        // that pass the filter, so a filtered run ends below its total.
        EXPECT_EQ(meter.total, 6) << c.name;
        EXPECT_EQ(meter.last, 4) << c.name;
        EXPECT_GE(env.browse.resets, 1) << c.name;
        // Deselect and flip pack the table: no deleted record is left behind.
        EXPECT_EQ(core::workspace().area("sel").recCount(), c.after.size()) << c.name;
    }
}

TEST(SelectionSelect, AreaOfTheOpenDatabaseInANetworkedInstallation)
{
    // In a networked installation the entry also carries the area the database was opened with,
    // here "C", which must reach each selected row.
    SelectionEnv env(true);
    env.openDatabase({7, 8}, "C");
    SELECTION selection;
    bool abort = false;
    selection.SelectAll(nullptr, abort);
    EXPECT_EQ(SelectionEnv::entries(),
              (std::vector<Entry>{{7, "Alpha", "Grp", "C"}, {8, "Alpha", "Grp", "C"}}));
    // Selecting again finds every full key: nothing is added twice.
    selection.SelectAll(nullptr, abort);
    EXPECT_EQ(SelectionEnv::entries().size(), 2u);
}

TEST(SelectionRandom, DrawsDistinctNumbersAndEnds)
{
    struct Case {
        const char *name;
        std::vector<long> numbers;
        long count;
        // -1 never cancels.
        int cancelAt;
        size_t drawn;
    };
    // A relevé number can stand on several header rows but is drawn once. With 5, 9 and 12 as the
    // only distinct numbers, a request for 6 has to end at 3 instead of searching on for a fourth.
    // With four distinct numbers a request for 3 is met in full. A cancel at 4 keeps the 3 already
    // drawn.
    const std::vector<Case> cases = {
        {"repeated_numbers_capped", {5, 5, 9, 9, 9, 12}, 6, -1, 3},
        {"repeated_numbers_fewer", {5, 5, 9, 9, 9, 12, 12, 40}, 3, -1, 3},
        {"cancel_keeps_drawn", {1, 2, 3, 4, 5, 6, 7, 8}, 8, 4, 3},
        {"nothing", {1, 2, 3}, 0, -1, 0},
    };
    for (const Case &c : cases) {
        SelectionEnv env;
        env.openDatabase(c.numbers);
        SELECTION selection;
        // An entry of another database, there to show that a draw replaces the selection, whereas
        // a request for 0 leaves it alone.
        SelectionEnv::fill({{77, "Beta", "", ""}});
        selection.seedRandom(12345);
        env.hab().goTo(2);
        CountingMeter meter;
        meter.cancelAt = c.cancelAt;
        bool abort = false;
        selection._Random(c.count, &meter, abort);
        const auto got = SelectionEnv::entries();
        // With nothing to draw the old entry must survive, so the checks below, which expect
        // entries of Alpha only, don't apply.
        if (c.count == 0) {
            EXPECT_EQ(got, (std::vector<Entry>{{77, "Beta", "", ""}})) << c.name;
            continue;
        }
        EXPECT_EQ(got.size(), c.drawn) << c.name;
        EXPECT_EQ(abort, c.cancelAt > 0) << c.name;
        std::set<long> distinct;
        for (const auto &[nr, db, folder, area] : got) {
            distinct.insert(nr);
            EXPECT_EQ(db, "Alpha") << c.name;
            EXPECT_NE(std::find(c.numbers.begin(), c.numbers.end(), nr), c.numbers.end()) << c.name << nr;
        }
        // The set drops repeats, so equal sizes mean that no number was drawn twice.
        EXPECT_EQ(distinct.size(), got.size()) << c.name;
        EXPECT_EQ(env.hab().recNo(), 2u) << c.name;
    }
}

TEST(SelectionRandom, TheSeedDecidesTheDraw)
{
    // Each call builds a fresh environment and selection, so the seed is the only thing that
    // differs between draws. The numbers are 3, 6 and so on to 150, of which ten are drawn.
    auto draw = [](uint64_t seed) {
        SelectionEnv env;
        std::vector<long> numbers;
        for (long n = 1; n <= 50; ++n)
            numbers.push_back(n * 3);
        env.openDatabase(numbers);
        SELECTION selection;
        selection.seedRandom(seed);
        bool abort = false;
        selection._Random(10, nullptr, abort);
        return SelectionEnv::entries();
    };
    // Entries are read in key order, so these compare which numbers were drawn and not the
    // sequence in which they came.
    EXPECT_EQ(draw(7), draw(7));
    EXPECT_NE(draw(7), draw(8));
}

TEST(SelectionSaved, SaveIsReadByDbfreadAndRestoreBringsItBack)
{
    SelectionEnv env;
    const std::vector<Entry> saved = {{3, "Alpha", "Grp", ""}, {12, "Beta", "", ""}};
    std::string file;
    {
        SELECTION selection;
        SelectionEnv::fill(saved);
        selection.Save("spring");
        file = env.access().cOldSelDir + "spring.dbf";
        // The saved file is read back by a separate DBF reader, which shows that it is a valid
        // table beyond this program's own code. The fields are joined by bars, so the empty folder
        // of Beta leaves a bar at the end.
        EXPECT_EQ(SelectionEnv::readWithDbfread(file), (std::vector<std::string>{"3|Alpha|Grp", "12|Beta|"}));
        EXPECT_EQ(SelectionEnv::entries(), saved);
        // Through the file dialog: the name gets the extension of the filter.
        env.prompt.scripted.paths.push_back(env.access().cOldSelDir + "summer");
        selection.Save();
        EXPECT_EQ(SelectionEnv::readWithDbfread(env.access().cOldSelDir + "summer.dbf").size(), 2u);
        // The selection is emptied and given an unrelated entry, so that Restore has to replace
        // what is there. Had it added to it, 99 would still be among the entries.
        selection.Clear();
        SelectionEnv::fill({{99, "Gamma", "", ""}});
        env.prompt.scripted.paths.push_back(file);
        selection.Restore();
        EXPECT_EQ(SelectionEnv::entries(), saved);
        // The selection takes its name from the chosen file, without folder and extension.
        EXPECT_EQ(selection.cSelection, "spring");
        // The index was built for the copy: full keys are found.
        EXPECT_TRUE(core::workspace().area("sel").seek(
            xbase::Value::character(mainwin::selectionKey(12, "", "Beta"))));
    }
}

TEST(SelectionSaved, RestoreRefusesAForeignTableAndKeepsTheSelection)
{
    struct Case {
        const char *name;
        bool networked;
        std::optional<xbase::DbStruct> layout; // none: not a table
        std::string message;
    };
    const std::string notCorrect = "This is not a correct file";
    // Restore asks for an exact match with the installation's layout. A table with one field too
    // many is refused although its first three fields fit, and so is one without the area in a
    // networked installation. Unlike at start, such a mismatch gets the same general message as
    // any other wrong layout.
    const std::vector<Case> cases = {
        {"folder_width", false, with(kSingle, 2, 'C', 50), notCorrect},
        {"number_type", false, with(kSingle, 0, 'C', 6), notCorrect},
        {"database_width", false, with(kSingle, 1, 'C', 80), notCorrect},
        {"extra_field", false, kNetworked, notCorrect},
        {"area_missing_networked", true, kSingle, notCorrect},
        {"other_fields", false, xbase::DbStruct{{"NAME", 'C', 10, 0}}, notCorrect},
        {"not_a_table", false, std::nullopt, "Unable to open "},
    };
    for (const Case &c : cases) {
        SelectionEnv env(c.networked);
        const std::string file = env.access().cOldSelDir + "foreign.dbf";
        if (c.layout)
            SelectionEnv::writeTable(file, *c.layout, {{5, "Alpha", "", "C"}});
        else
            std::ofstream(file) << "plain text, not a table";
        SELECTION selection;
        const std::vector<Entry> working = {{1, "Alpha", "Grp", c.networked ? "P" : ""}};
        SelectionEnv::fill(working);
        // A marker value: a refused file must change neither the entries nor this name.
        selection.cSelection = "before";
        env.prompt.scripted.paths.push_back(file);
        selection.Restore();
        // Only the message for a file that isn't a table ends with its path.
        const std::string expected = c.layout ? c.message : c.message + file;
        EXPECT_EQ(env.prompt.scripted.texts("alert"), std::vector<std::string>{expected}) << c.name;
        EXPECT_EQ(SelectionEnv::entries(), working) << c.name;
        EXPECT_EQ(selection.cSelection, "before") << c.name;
        // At start a wrong database width clears the recently used list; a refused file must not,
        // since the working selection stays valid.
        EXPECT_EQ(env.mru.cleared, 0) << c.name;
    }
}

TEST(SelectionEntries, DeleteClearAndView)
{
    SelectionEnv env;
    env.openDatabase({10, 20, 30});
    SELECTION selection;
    // Each entry leads View down a different path: 20 is in the open database, 25 has its name but
    // no header row there, and 30 belongs to a database that isn't in the catalogue.
    SelectionEnv::fill({{10, "Alpha", "Grp", ""},
                        {20, "Alpha", "Grp", ""},
                        {25, "Alpha", "Grp", ""},
                        {30, "Other", "", ""}});
    xbase::WorkArea &sel = core::workspace().area("sel");

    // The entry's relevé in the open database: the header browse goes to it.
    sel.goTop();
    sel.skip(1);
    // Opening and selecting may already have reset the browse, so the count is compared with its
    // value just before the call.
    const int resets = env.browse.resets;
    selection.View();
    EXPECT_EQ(long(env.hab().get("RELEVE_NR").num()), 20);
    EXPECT_EQ(env.browse.resets, resets + 1);
    // A number the database lacks.
    sel.skip(1);
    selection.View();
    EXPECT_EQ(env.prompt.scripted.texts("alert"), std::vector<std::string>{"Releve 25 not found"});
    // Another database the catalogue does not know: the open one is closed first.
    sel.skip(1);
    selection.View();
    EXPECT_EQ(env.prompt.scripted.texts("alert").back(), "Database OTHER unknown");

    // Enter views, Delete removes the current entry and stands on the one before.
    sel.goTop();
    // Two steps from the top is 25. After the deletion the cursor must be on 20, and the record
    // count of 3 shows that the row was packed away and not just marked as deleted.
    sel.skip(2);
    selection.KeyDown(Qt::Key_Delete);
    EXPECT_EQ(
        SelectionEnv::entries(),
        (std::vector<Entry>{{10, "Alpha", "Grp", ""}, {20, "Alpha", "Grp", ""}, {30, "Other", "", ""}}));
    EXPECT_EQ(long(sel.get("RELEVE_NR").num()), 20);
    EXPECT_EQ(sel.recCount(), 3u);
    selection.Clear();
    EXPECT_TRUE(SelectionEnv::entries().empty());
    EXPECT_EQ(sel.recCount(), 0u);
}

// Enough entries to show that the index still finds and counts them after many additions and
// removals, which the small tables above can't show.
TEST(SelectionSelect, HundredsOfRelevesKeepAUsableIndex)
{
    SelectionEnv env;
    std::vector<long> numbers;
    for (long n = 1; n <= 600; ++n)
        numbers.push_back(n);
    env.openDatabase(numbers);
    SELECTION selection;
    bool abort = false;
    selection.SelectAll(nullptr, abort);
    xbase::WorkArea &sel = core::workspace().area("sel");
    EXPECT_EQ(sel.keyCount(), 600u);
    EXPECT_TRUE(sel.seek(xbase::Value::character(mainwin::selectionKey(321, "Grp", "Alpha"))));
    // All 600 are selected at this point, so the flip takes out the 400 seen, 201 to 600, and
    // leaves 1 to 200.
    env.hab().setFilter("releve_nr > 200");
    selection.FlipSelect(nullptr, abort);
    EXPECT_EQ(core::workspace().area("sel").keyCount(), 200u);
    EXPECT_EQ(SelectionEnv::entries().back(), (Entry{200, "Alpha", "Grp", ""}));
    selection.seedRandom(3);
    // Only 400 numbers lie above 200, so 450 can be reached only if the draw also takes relevés
    // the filter hides. The 200 entries left by the flip must be replaced, or the count would not
    // come out at 450.
    selection._Random(450, nullptr, abort);
    EXPECT_EQ(core::workspace().area("sel").keyCount(), 450u);
    // Reading the entries one by one must give the same number as the index's own key count.
    EXPECT_EQ(SelectionEnv::entries().size(), 450u);
}
