// The structure editor: the field check and its messages, FIELDINFO, the fixed-field counts,
// the page state behind the dialog's buttons, and _MODISTRUCT's refusals, cancel and rebuild
// of the page that is showing.
#include <gtest/gtest.h>

#include "database/test_rebuild_env.h"

namespace
{

using namespace rebuild_test;
using database::FieldFault;
using xbase::FieldDef;

// The positions in this list are what the editing index in the cases below refers to: 0 is
// RELEVE_NR, 2 is NOTES.
const std::vector<std::string> kLines = {database::fieldLine({"RELEVE_NR", 'N', 6, 0}),
                                         database::fieldLine({"ABCDEFGHIJ", 'C', 10, 0}),
                                         database::fieldLine({"NOTES", 'M', 10, 0})};

TEST(FieldCheck, MessagesInTheirOrder)
{
    // `editing` is the index of the line being replaced, or -1 when a new field is added. An empty
    // `expected` means the field is accepted.
    struct Case {
        FieldDef field;
        int editing;
        std::optional<FieldFault> expected;
    };
    // A numeric field with decimals needs room for a digit and the point besides them: with 2
    // decimals width 3 is refused and 4 accepted. Without decimals width 1 is enough. Names are
    // compared whole and without regard to case, so "notes" clashes with NOTES but NOTE does not.
    const Case cases[] = {
        {{"", 'C', 10, 0}, -1, FieldFault{"A field name is required", ""}},
        {{"1ST", 'C', 10, 0}, -1, FieldFault{"The first character can not be a number", "Error in field name 1ST"}},
        {{"A B", 'C', 10, 0}, -1, FieldFault{"Character not valid: <space>", "Error in field name A B"}},
        {{"A-B", 'C', 10, 0}, -1, FieldFault{"Character not valid: -", "Error in field name A-B"}},
        // The name is checked before anything else, and the decimals of "C" before the width.
        {{"1ST", 'C', 0, 2}, -1, FieldFault{"The first character can not be a number", "Error in field name 1ST"}},
        {{"TEXT", 'C', 10, 2}, -1, FieldFault{"Number of decimals must be 0 with field type 'C'", ""}},
        {{"TEXT", 'C', 0, 2}, -1, FieldFault{"Number of decimals must be 0 with field type 'C'", ""}},
        {{"NUM", 'N', 0, 0}, -1, FieldFault{"Field length must be > 0", ""}},
        {{"NUM", 'N', 3, 2}, -1, FieldFault{"Field length must be > 3", ""}},
        {{"NUM", 'N', 2, 1}, -1, FieldFault{"Field length must be > 2", ""}},
        {{"NUM", 'N', 4, 2}, -1, std::nullopt},
        {{"NUM", 'N', 1, 0}, -1, std::nullopt},
        {{"RELEVE_NR", 'N', 6, 0}, -1, FieldFault{"Fieldname RELEVE_NR already in use", ""}},
        {{"ABCDEFGHIJ", 'N', 6, 0}, -1, FieldFault{"Fieldname ABCDEFGHIJ already in use", ""}},
        {{"notes", 'C', 6, 0}, -1, FieldFault{"Fieldname notes already in use", ""}},
        {{"NOTE", 'C', 6, 0}, -1, std::nullopt},
        {{"RELEVE", 'N', 6, 0}, -1, std::nullopt},
        // The line being replaced does not count, any other does.
        {{"RELEVE_NR", 'N', 8, 0}, 0, std::nullopt},
        {{"RELEVE_NR", 'N', 8, 0}, 2, FieldFault{"Fieldname RELEVE_NR already in use", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.name + " " + c.field.type + std::to_string(c.field.width) + "." +
                     std::to_string(c.field.decimals));
        EXPECT_EQ(database::checkField(kLines, c.field, c.editing), c.expected);
    }
}

TEST(FieldInfo, TokensOfAListLine)
{
    // Tokens are split on any run of spaces, so the column layout does not matter. The type is the
    // last character of its token, as in "(D" and "Type:L", and missing decimals read as 0.
    const std::pair<std::string, FieldDef> cases[] = {
        {"RELEVE_NR  N   6  0", {"RELEVE_NR", 'N', 6, 0}},
        {"E38        N   5  1", {"E38", 'N', 5, 1}},
        {"NOTES M 10 0", {"NOTES", 'M', 10, 0}},
        {"  WIDE   C 254 0  ", {"WIDE", 'C', 254, 0}},
        {"DATUM (D 8 0", {"DATUM", 'D', 8, 0}},
        {"FLAG Type:L 1", {"FLAG", 'L', 1, 0}},
    };
    for (const auto &[line, field] : cases) EXPECT_EQ(database::FIELDINFO(line), field) << line;
    // What the list shows reads back as it was.
    for (const FieldDef &f : {FieldDef{"A", 'C', 1, 0}, FieldDef{"ABCDEFGHIJ", 'N', 19, 9}, FieldDef{"REM", 'C', 500, 0},
                              FieldDef{"WHEN", 'D', 8, 0}})
        EXPECT_EQ(database::FIELDINFO(database::fieldLine(f)), f) << database::fieldLine(f);
}

TEST(FixedFields, HeaderRunOfFieldsEqualToTheDictionary)
{
    xbase::DbStruct dictionary;
    // Forty fields, because the count under test starts its comparison at field 37 and takes the
    // first 36 as fixed.
    for (int i = 1; i <= 40; ++i) dictionary.push_back({"F" + std::to_string(i), 'C', 10, 0});
    // Builds a table from the first `count` dictionary fields and lets `change` alter it. The
    // indexes in `change` start at 0, so t[38] is field 39.
    auto with = [&](int count, std::function<void(xbase::DbStruct &)> change) {
        xbase::DbStruct table(dictionary.begin(), dictionary.begin() + std::min<size_t>(count, dictionary.size()));
        while (int(table.size()) < count) table.push_back({"X" + std::to_string(table.size()), 'C', 5, 0});
        change(table);
        return table;
    };
    struct Case {
        const char *what;
        xbase::DbStruct table;
        xbase::DbStruct dictionary;
        int fixed;
    };
    // The run ends at the first field that differs or at the end of the shorter structure. A
    // change in field 39 leaves 38 fixed, one in field 37 leaves 36. Field 4 lies before the
    // compared run, so changing it still gives 40. Name case is ignored.
    const Case cases[] = {
        {"fields 37-38 equal, 39 differs", with(40, [](auto &t) { t[38].width = 12; }), dictionary, 38},
        {"all 40 equal", with(40, [](auto &) {}), dictionary, 40},
        {"37 differs in its decimals", with(40, [](auto &t) { t[36] = {"F37", 'N', 10, 2}; }), dictionary, 36},
        {"38 differs in its type", with(40, [](auto &t) { t[37].type = 'N'; }), dictionary, 37},
        {"39 differs in its name", with(40, [](auto &t) { t[38].name = "OTHER"; }), dictionary, 38},
        {"name in another case", with(38, [](auto &t) { t[36].name = "f37"; }), dictionary, 38},
        {"table shorter", with(37, [](auto &) {}), dictionary, 37},
        {"dictionary shorter", with(40, [](auto &) {}), xbase::DbStruct(dictionary.begin(), dictionary.begin() + 36),
         36},
        {"a difference in the basic fields", with(40, [](auto &t) { t[3].width = 1; }), dictionary, 40},
    };
    for (const Case &c : cases) EXPECT_EQ(database::headerFixedCount(c.table, c.dictionary), c.fixed) << c.what;
}

// ---- the page behind the dialog ------------------------------------------------------------

database::StructPage page(int fields, int fixed, int limit)
{
    // The lines are named F1, F2 and so on, with the first `fixed` of them protected. The
    // highlighted line and edit mode keep their defaults until a test sets them.
    database::StructPage p;
    for (int i = 0; i < fields; ++i) p.lines.push_back(database::fieldLine({"F" + std::to_string(i + 1), 'C', 5, 0}));
    p.fixed = fixed;
    p.limit = limit;
    return p;
}

TEST(StructurePage, ButtonsFollowTheHighlightedLineAndTheLimit)
{
    struct Case {
        int fields, fixed, limit, current;
        bool editing;
        bool add, edit, del;
    };
    const Case cases[] = {
        {5, 3, 18, 0, false, true, false, false}, {5, 3, 18, 2, false, true, false, false},
        {5, 3, 18, 3, false, true, true, true},   {5, 3, 18, 4, false, true, true, true},
        {5, 3, 18, -1, false, true, false, false}, {18, 3, 18, 4, false, false, true, true},
        {17, 3, 18, 4, false, true, true, true},  {18, 3, 18, 4, true, true, false, true},
        {5, 3, 18, 4, true, true, false, true},
    };
    for (const Case &c : cases) {
        auto p = page(c.fields, c.fixed, c.limit);
        p.current = c.current;
        p.editing = c.editing;
        SCOPED_TRACE(std::to_string(c.fields) + " fields, line " + std::to_string(c.current));
        EXPECT_EQ(p.canAdd(), c.add);
        EXPECT_EQ(p.canEdit(), c.edit);
        EXPECT_EQ(p.canDelete(), c.del);
        EXPECT_EQ(p.addCaption(), c.editing ? "&Replace" : "&Add");
    }
}

TEST(StructurePage, AddEditReplaceAndDelete)
{
    // Takes the place of the message boxes and records their texts, so the refusals below can be
    // read back without a user.
    core::ScopedPrompt prompt;
    // Three of the four lines are fixed, which leaves F4 as the one line open to change, and the
    // limit of 6 leaves room for two more.
    auto p = page(4, 3, 6);
    // Add: the name goes in upper case, and is cleared afterwards.
    p.input = {"extra", 'N', 8, 2};
    ASSERT_TRUE(p.ADDFIELD());
    EXPECT_EQ(p.lines.back(), database::fieldLine({"EXTRA", 'N', 8, 2}));
    EXPECT_EQ(p.input.name, "");
    // The width stays in the control after an add, unlike the name.
    EXPECT_EQ(p.input.width, 8);
    // A refusal is shown and changes nothing.
    p.input = {"F2", 'C', 3, 0};
    EXPECT_FALSE(p.ADDFIELD());
    EXPECT_EQ(prompt.scripted.texts("alert"), std::vector<std::string>{"Fieldname F2 already in use"});
    EXPECT_EQ(p.lines.size(), 5u);
    // Edit without a highlighted line.
    p.current = -1;
    EXPECT_FALSE(p.EDITFIELD());
    // The alerts pile up over the whole test, so the newest one is read from the back.
    EXPECT_EQ(prompt.scripted.texts("alert").back(), "Select a field to edit");
    // Edit the fourth line: its values come into the controls, the button reads "&Replace".
    p.current = 3;
    ASSERT_TRUE(p.EDITFIELD());
    EXPECT_EQ(p.input, (FieldDef{"F4", 'C', 5, 0}));
    EXPECT_TRUE(p.editing);
    EXPECT_EQ(p.addCaption(), "&Replace");
    EXPECT_FALSE(p.canEdit());
    // Replacing keeps its own name and gives the line new values.
    p.input.width = 30;
    p.current = 4; // the user moved on in the list meanwhile
    // The replacement goes to the line that EDITFIELD took up, index 3, and not to the line
    // highlighted now. Its own name F4 does not count as already in use, because that line is left
    // out of the check.
    ASSERT_TRUE(p.ADDFIELD());
    EXPECT_EQ(p.lines[3], database::fieldLine({"F4", 'C', 30, 0}));
    EXPECT_EQ(p.lines.size(), 5u);
    EXPECT_FALSE(p.editing);
    EXPECT_EQ(p.addCaption(), "&Add");
    EXPECT_TRUE(p.canEdit());
    // Fill up to the limit: "&Add" goes grey.
    p.input = {"LAST", 'C', 1, 0};
    // EXTRA made five lines and LAST makes six, which is the limit.
    ASSERT_TRUE(p.ADDFIELD());
    EXPECT_FALSE(p.canAdd());
    p.input = {"MORE", 'C', 1, 0};
    // ADDFIELD checks the limit itself, so a call made while the button is grey is refused too.
    EXPECT_FALSE(p.ADDFIELD());
    // Delete: only after the fixed fields.
    p.current = 2;
    EXPECT_FALSE(p.deleteField());
    // This is the last line, LAST. Once it is gone index 5 no longer exists, so the highlight
    // moves to the new last line, 4.
    p.current = 5;
    ASSERT_TRUE(p.deleteField());
    EXPECT_EQ(p.lines.size(), 5u);
    EXPECT_EQ(p.current, 4);
    EXPECT_TRUE(p.canAdd());
    // Deleting the line being replaced ends edit mode.
    p.current = 3;
    ASSERT_TRUE(p.EDITFIELD());
    // If edit mode stayed on here, the next "&Replace" would write over whichever line had moved
    // up into the deleted one's place.
    ASSERT_TRUE(p.deleteField());
    EXPECT_FALSE(p.editing);
    // Read back from the lines: F4 is gone and EXTRA has moved up to fourth place with the values
    // it was added with.
    EXPECT_EQ(p.structure(), (xbase::DbStruct{{"F1", 'C', 5, 0}, {"F2", 'C', 5, 0}, {"F3", 'C', 5, 0},
                                              {"EXTRA", 'N', 8, 2}}));
}

// ---- the command -----------------------------------------------------------------------------

class ModiStruct : public ::testing::Test
{
  protected:
    // GoogleTest makes a new fixture object for each test, so databases, recorded messages and
    // dialog counts start afresh.
    RebuildEnv t;
};

TEST_F(ModiStruct, FormShowsBothTablesWithTheirFixedFieldsAndLimits)
{
    // The header's fields 37 and 38 equal the dictionary, field 39 (AUTHOR) does not. (Opening
    // would convert such a table to the dictionary's layout; the tables are opened as they are.)
    auto header = database::habStruct(true);
    // Asserted because the next line indexes field 39, which must exist.
    ASSERT_EQ(header.size(), 40u);
    header[38].width = 30;
    const auto entry = t.memoDatabase("fixed", 3, {}, header);
    t.binding.withLayers = false;
    for (auto table : {database::DbTable::Header, database::DbTable::Species})
        ASSERT_TRUE(database::openTable(entry->path, table, {true, false, false}));
    const auto form = database::structureForm(*entry, false);
    EXPECT_EQ(form.caption, "Modify database structure - FIXED");
    EXPECT_EQ(form.pages[0].lines.size(), 40u);
    EXPECT_EQ(form.pages[0].lines[38], database::fieldLine({"AUTHOR", 'C', 30, 0}));
    // Fields 37 and 38 match and the widened AUTHOR ends the run, so it counts as free although
    // the dictionary has a field of that name.
    EXPECT_EQ(form.pages[0].fixed, 38);
    EXPECT_EQ(form.pages[0].limit, 236);
    EXPECT_EQ(form.pages[1].lines.size(), database::abuStruct(true).size());
    EXPECT_EQ(form.pages[1].fixed, 3);
    EXPECT_EQ(form.pages[1].limit, 18);
    // With the second argument true both numbers go up by one, 3 to 4 and 18 to 19, so the room
    // for the user's own fields stays at 15.
    EXPECT_EQ(database::structureForm(*entry, true).pages[1].fixed, 4);
    EXPECT_EQ(database::structureForm(*entry, true).pages[1].limit, 19);
}

TEST_F(ModiStruct, WorksOnTheOpenDatabaseOrOneChosenInTheCatalogue)
{
    const auto entry = t.memoDatabase("chosen", 2);
    std::string title;
    int topic = 0;
    // Stands in for the catalogue: it notes the title and help topic and at once runs the action
    // on the entry, as if the user had picked it. It holds references to locals of this test, so
    // it must not be called after the test ends.
    database::commandHooks().selectDatabase = [&](const std::string &s, const auto &action, int help) {
        title = s;
        topic = help;
        action(entry);
    };
    database::MODISTRUCT();
    EXPECT_EQ(title, "modify the structure");
    EXPECT_EQ(topic, 13);
    EXPECT_EQ(t.structure.calls, 1);
    EXPECT_EQ(t.structure.shown.caption, "Modify database structure - CHOSEN");
    // With one database open the catalogue is not shown.
    title.clear();
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    t.g().aDbfSels = {entry};
    database::MODISTRUCT();
    EXPECT_EQ(title, "");
    EXPECT_EQ(t.structure.calls, 2);
}

TEST_F(ModiStruct, RefusalsChangeNothing)
{
    const auto entry = t.memoDatabase("held", 3);
    const auto before = OpenEnv::snapshot(entry->path);
    {
        // The holder lives in this block alone, so the refusal after it can't come from the table
        // still being in use.
        SharedHolder holder(entry->path);
        ASSERT_TRUE(holder.held());
        EXPECT_FALSE(database::_MODISTRUCT(entry));
        EXPECT_EQ(t.stops(), std::vector<std::string>{"The database is in use by someone else"});
    }
    // A user without edit rights in a networked set-up.
    t.access().lIsNetwork = true;
    t.access().nLevel = 3;
    entry->area = "C";
    EXPECT_FALSE(database::_MODISTRUCT(entry));
    EXPECT_EQ(t.stops().back(), "You have NO permission to modify the database HELD");
    // Both refusals come before the dialog, which is never shown.
    EXPECT_EQ(t.structure.calls, 0);
    EXPECT_EQ(OpenEnv::snapshot(entry->path), before);
}

TEST_F(ModiStruct, CancelWritesNothingAndTheOpenDatabaseComesBack)
{
    const auto entry = t.memoDatabase("cancel", 3);
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    t.g().aDbfSels = {entry};
    const auto before = OpenEnv::snapshot(entry->path);
    // Plays the user: it adds a field to the header page and then returns false for Cancel, so the
    // edited page has to be thrown away.
    t.structure.answer = [](database::StructureForm &form) {
        form.pages[0].input = {"NEWFIELD", 'C', 5, 0};
        form.pages[0].ADDFIELD();
        return false;
    };
    EXPECT_FALSE(database::_MODISTRUCT(entry));
    EXPECT_EQ(t.structure.calls, 1);
    // The browse is closed for the editor and opened again once after the cancel, and the header
    // table is back in the workspace.
    EXPECT_EQ(t.browseClosed, 1);
    EXPECT_EQ(t.browseOpened, 1);
    ASSERT_NE(core::workspace().find("hab"), nullptr);
    EXPECT_EQ(t.g().aDbfSels.size(), 1u);
    // Open shared again: another instance may open it beside us.
    EXPECT_NO_THROW(xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true})->close());
    // Closed before the second snapshot, so that the files compared are no longer in use by this
    // instance.
    database::CLOSEDATABASE();
    auto after = OpenEnv::snapshot(entry->path);
    // The tags built by the open are not the editor's doing.
    std::erase_if(after, [](const auto &f) { return f.first.ends_with(".cdx"); });
    // The .cdx files are taken out of both snapshots, since the first was made with the database
    // open and may hold them as well.
    auto kept = before;
    std::erase_if(kept, [](const auto &f) { return f.first.ends_with(".cdx"); });
    EXPECT_EQ(after, kept);
}

TEST_F(ModiStruct, RebuildOnTheHeaderPageAddsAndDropsFields)
{
    // Six relevés with number 2 deleted, so that the rebuild has a record to leave out.
    const auto entry = t.memoDatabase("header", 6, {2});
    // The checks in here are EXPECT and not ASSERT, because ASSERT returns without a value and
    // this function must return a bool.
    t.structure.answer = [](database::StructureForm &form) {
        auto &header = form.pages[0];
        // Fields 37 to 40 equal the dictionary's: fixed.
        EXPECT_EQ(header.fixed, 40);
        // Index 39 is field 40, the last fixed one. Index 40 is the first that may be deleted.
        header.current = 39;
        EXPECT_FALSE(header.deleteField());
        header.current = 40; // NOTES
        EXPECT_TRUE(header.deleteField());
        header.input = {"PLOTCODE", 'C', 12, 0};
        EXPECT_TRUE(header.ADDFIELD());
        // Selects the page that is showing, which decides the table to be rebuilt.
        form.page = 0;
        return true;
    };
    EXPECT_TRUE(database::_MODISTRUCT(entry));
    // From the catalogue (no database open), nothing stays open.
    EXPECT_EQ(core::workspace().find("hab"), nullptr);
    const auto dump = OpenEnv::dump(entry->path + "pwhabita.dbf");
    ASSERT_EQ(dump.size(), 6u); // the structure and five live relevés
    auto fields = OpenEnv::fieldsOf(dump[0]);
    // An added field comes last. With it taken off, the rest must equal the dictionary's fields,
    // which also proves that NOTES is gone.
    EXPECT_EQ(fields.back(), "PLOTCODE C 12 0");
    fields.pop_back();
    EXPECT_EQ(fields, OpenEnv::dictionaryFields());
    EXPECT_EQ(OpenEnv::value(dump[1], "E37"), "v1");
    // Relevé 3 directly follows relevé 1, so the deleted relevé 2 was dropped and not copied.
    EXPECT_EQ(OpenEnv::value(dump[2], "RELEVE_NR"), "3");
    // Without a memo field the table has no memo file any more.
    EXPECT_FALSE(std::filesystem::exists(entry->path + "pwhabita.fpt"));
    // A finished rebuild leaves no files under these names beside the table.
    EXPECT_FALSE(std::filesystem::exists(entry->path + "pwhab.dbf"));
    EXPECT_FALSE(std::filesystem::exists(entry->path + "pwhab.fpt"));
    EXPECT_FALSE(std::filesystem::exists(entry->path + "habita.dbf"));
}

TEST_F(ModiStruct, RebuildOnTheSpeciesPageLeavesTheHeaderAlone)
{
    const auto entry = t.memoDatabase("species", 4);
    // Opened and closed once beforehand, so that whatever opening changes in the files is already
    // in the snapshot and a later difference can only come from the editor.
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    t.g().aDbfSels = {entry};
    database::CLOSEDATABASE(true);
    const std::string header = RebuildEnv::contents(entry->path + "pwhabita.dbf");
    const auto headerFiles = OpenEnv::snapshot(entry->path);
    t.structure.answer = [](database::StructureForm &form) {
        // Both pages get a new field, but page 1 is the one showing, so ABUNDANCE is written and
        // LOST is discarded without a message.
        form.pages[0].input = {"LOST", 'C', 5, 0};
        EXPECT_TRUE(form.pages[0].ADDFIELD());
        form.pages[1].input = {"ABUNDANCE", 'N', 6, 1};
        EXPECT_TRUE(form.pages[1].ADDFIELD());
        form.page = 1;
        return true;
    };
    ASSERT_TRUE(database::_MODISTRUCT(entry));
    // The header table's files are byte for byte the same.
    for (const char *file : {"pwhabita.dbf", "pwhabita.fpt"})
        EXPECT_EQ(OpenEnv::snapshot(entry->path)[entry->path + file], headerFiles.at(entry->path + file)) << file;
    EXPECT_EQ(RebuildEnv::contents(entry->path + "pwhabita.dbf"), header);
    auto abu = xbase::DbfTable::open(entry->path + "pwabund.dbf", {true, true});
    // The new field stands last in the species table and its eight records came through the
    // rebuild.
    EXPECT_EQ(abu->dbStruct().back(), (FieldDef{"ABUNDANCE", 'N', 6, 1}));
    EXPECT_EQ(abu->recCount(), 8u);
    // The database was the one open: it is open again, with its browse.
    EXPECT_NE(core::workspace().find("abu"), nullptr);
    EXPECT_EQ(t.browseOpened, 1);
}

} // namespace
