// Opening a database: CHECKSTRUCT and ADJUSTSTRUCT, the tables and dictionary entries of an
// open database, CLOSEDATABASE, and the binding of the species list, which never erases the
// database's settings.
#include "database/opendb_env.h"

#include "core/arrayfile.h"
#include "database/opendb.h"
#include "database/tadmin.h"

namespace
{

using namespace opendb_test;

// Keeps the order of the rows, so an entry list can be compared with a plain vector of names and a
// swapped pair shows up as a failure.
std::vector<std::string> names(const std::vector<core::DictRow> &rows)
{
    std::vector<std::string> out;
    for (const auto &row : rows)
        out.push_back(core::dictText(row, core::kDicName));
    return out;
}

// Turns a field definition into a dictionary row under file number 2, the number the added header
// fields carry in MonitoringLayoutIsRecognised too. Columns not assigned here keep the default
// value that the kDicColumns-sized row starts with.
core::DictRow dicRow(const xbase::FieldDef &f)
{
    core::DictRow row(core::kDicColumns);
    row[core::kDicFileNr] = Value::number(2);
    row[core::kDicName] = Value::character(f.name);
    row[core::kDicType] = Value::character(std::string(1, f.type));
    row[core::kDicLen] = Value::number(f.width);
    row[core::kDicDec] = Value::number(f.decimals);
    return row;
}

TEST(CheckStruct, SixOutcomesAndTheEntriesOfTheOpenTable)
{
    OpenEnv t;
    xbase::DbStruct dict40;
    for (int i = 1; i <= 40; ++i)
        dict40.push_back({"D" + std::to_string(i), 'C', 4, 0});
    const xbase::DbStruct dict36(dict40.begin(), dict40.begin() + 36);
    // The structure is taken by value, so dict40 itself stays unchanged between cases. Fields
    // count from 1 here: field 40 replaces s[39].
    auto with = [](xbase::DbStruct s, int field, xbase::FieldDef f) {
        s[size_t(field - 1)] = f;
        return s;
    };
    xbase::DbStruct plus3 = dict40;
    for (const char *n : {"X1", "X2", "X3"})
        plus3.push_back({n, 'N', 5, 2});
    struct Case {
        const char *what;
        xbase::DbStruct dictionary, table;
        // The result expected from CHECKSTRUCT. A negative one ends the case before ADJUSTSTRUCT
        // is called; the others are passed on to it as its second argument.
        int check;
        std::vector<std::string> entries; // "": none expected (not adjusted)
    };
    auto dnames = [](int n) {
        std::vector<std::string> v;
        for (int i = 1; i <= n; ++i)
            v.push_back("D" + std::to_string(i));
        return v;
    };
    // Entries follow the table and not the dictionary where the two part: D1 to D39 are kept, then
    // W40 stands in place of D40 and X41 is added, 41 names in all.
    std::vector<std::string> made40 = dnames(39);
    made40.push_back("W40");
    made40.push_back("X41");
    std::vector<std::string> made3 = dnames(40);
    for (const char *n : {"X1", "X2", "X3"})
        made3.push_back(n);
    xbase::DbStruct differs40 = with(dict40, 40, {"W40", 'C', 4, 0});
    differs40.push_back({"X41", 'C', 9, 0});
    // The limit of 36 passed to CHECKSTRUCT separates the outcomes. A difference at field 10
    // (width 4 against 5) or at field 36 (type C against N) gives -1, since both lie within the
    // limit, while a difference at field 40 lies past it and gives 2. An unchanged table gives 0
    // with 36 fields and 1 with the full 40; three fields after a matching 40 give 3.
    const std::vector<Case> cases = {
        {"fewer fields", dict40, xbase::DbStruct(dict40.begin(), dict40.end() - 1), -1, {}},
        {"field 10 differs", dict40, with(dict40, 10, {"D10", 'C', 5, 0}), -1, {}},
        {"field 36 differs", dict40, with(dict40, 36, {"D36", 'N', 4, 0}), -1, {}},
        {"field 40 differs", dict40, differs40, 2, made40},
        {"the fixed fields only", dict36, dict36, 0, dnames(36)},
        {"the dictionary", dict40, dict40, 1, dnames(40)},
        {"extra fields", dict40, plus3, 3, made3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = t.env.root.path() + "check.dbf";
        // The cases share one path and the alias "hab", so the table of the previous case has to
        // be closed before its file is created anew.
        core::workspace().closeAll();
        xbase::DbfTable::create(path, c.table);
        ASSERT_TRUE(core::OPENDBASE(path, "hab"));
        std::vector<core::DictRow> rows;
        for (const auto &f : c.dictionary)
            rows.push_back(dicRow(f));
        EXPECT_EQ(database::CHECKSTRUCT("hab", rows, 36), c.check);
        if (c.check < 0) continue;
        const auto entries = database::ADJUSTSTRUCT("hab", c.check, rows);
        EXPECT_EQ(names(entries), c.entries);
        // Made entries are EXTENDHABDEF's: 16 elements, labelled with the name.
        for (size_t i = 0; i < entries.size(); ++i) {
            // An entry counts as made when it lies past the dictionary or its name differs from
            // the row at the same position: index 39 (W40) and 40 (X41) in one case, 40 to 42 (X1
            // to X3) in another. The size test comes first because it guards the index into the
            // dictionary.
            if (i >= c.dictionary.size() || core::dictText(entries[i], core::kDicName) != c.dictionary[i].name) {
                EXPECT_EQ(entries[i].size(), 16u) << i;
            }
        }
    }
}

TEST(OpenDatabase, OpensTheTablesWithTheirEntries)
{
    OpenEnv t;
    ASSERT_TRUE(t.loaded);
    const std::string folder = t.makeDb("plain", {{5, "remark"}, {7}});
    const auto entry = t.entryOf(folder, "plain");
    t.g().aDbfSels = {entry};
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    xbase::Workspace &ws = core::workspace();
    for (const char *alias : {"hab", "abu", "rem"})
        EXPECT_TRUE(ws.find(alias)) << alias;
    EXPECT_EQ(ws.area("hab").orderName(1), "RELEVE_NR");
    EXPECT_EQ(ws.area("abu").orderCount(), 2u);
    EXPECT_EQ(t.g().aDictHab.size(), 40u);
    EXPECT_EQ(t.g().aDictAbu.size(), 4u);
    EXPECT_EQ(t.binding.current, "Floraned");
    // A successful open may report progress through the meter, but any other logged event, such as
    // an alert, fails the test.
    for (const auto &e : t.scripted().log)
        if (e.kind != "meter") ADD_FAILURE() << e.kind << ": " << e.text;
    EXPECT_FALSE(database::QMNVERSION());

    // Closing keeps the selection only when asked.
    database::CLOSEDATABASE(true);
    EXPECT_FALSE(ws.find("hab"));
    EXPECT_EQ(t.g().aDbfSels.size(), 1u);
    // Opened again so that the call without an argument, which also empties the selection, has
    // tables to close.
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    database::CLOSEDATABASE();
    EXPECT_TRUE(t.g().aDbfSels.empty());
    for (const char *alias : {"hab", "abu", "rem"})
        EXPECT_FALSE(ws.find(alias)) << alias;
}

TEST(OpenDatabase, ReadOnlyForAUserWhoMayNotEdit)
{
    OpenEnv t;
    const std::string folder = t.makeDb("ro", {{1}});
    const auto entry = t.entryOf(folder, "ro");
    t.access().nLevel = 3;
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    EXPECT_TRUE(core::workspace().area("hab").table().readOnly());
    t.access().nLevel = 0; // the manager never opens read-only
    // No CLOSEDATABASE stands between the two opens. The second call has to replace the read-only
    // table itself, or the check below would still see the first one.
    ASSERT_TRUE(database::_OPENDATABASE(entry, false, true));
    EXPECT_FALSE(core::workspace().area("hab").table().readOnly());
}

TEST(OpenDatabase, MonitoringLayoutIsRecognised)
{
    OpenEnv t;
    // The offset 2 + 40 puts the six rows at indexes 42 to 47. They carry file number 2, so they
    // extend the header table's fields.
    t.dictionary.dic.insert(t.dictionary.dic.begin() + 2 + 40,
                            {{2, "FGR", 'C', 4}, {2, "BEGR_TYPE", 'C', 4}, {2, "BEHEER1", 'C', 4},
                             {2, "BEHEER2", 'C', 4}, {2, "PQ_NR", 'C', 4}, {2, "STARTJAAR", 'N', 4}});
    // The environment has already loaded a dictionary without these rows, so the changed one must
    // be written first and then loaded again.
    t.dictionary.write(t.popup());
    ASSERT_TRUE(t.load());
    const auto entry = t.entryOf(t.makeDb("qmn", {{1}}), "qmn");
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    EXPECT_TRUE(database::QMNVERSION());
}

// The settings file's bytes, and its elements 2 to 5.
std::string bytesOf(const std::string &file)
{
    // Binary mode and the unformatted iterator keep line ends and blanks, so two results are equal
    // only if the files match byte for byte.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OpenDatabase, SpeciesListThatFailsToBindKeepsTheSettings)
{
    struct Case {
        const char *what;
        std::string bound;                 // the list in pwdesk.set
        std::vector<std::string> lists;    // the lists that bind
        int level;                         // user level
        std::optional<std::string> answer; // the dialog: OK with this list, or Cancel
        bool opens;
        std::string listAfter; // the entry's list after the open
        bool dialog;
    };
    // Fallback names match regardless of case but only as a whole: "NEDERLND" and "floraned"
    // qualify, while "ned", "flora" and the empty name do not. The entry takes the new name when
    // Floraned stands in for nederlnd, but keeps its own in the other two fallbacks. The last row
    // has an answer ready although no dialog may appear, which shows that level 3 cannot change
    // the binding.
    const std::vector<Case> cases = {
        {"bound list binds", "Heukels", {"Heukels"}, 0, {}, true, "Heukels", false},
        {"nederlnd falls back to Floraned", "NEDERLND", {"Floraned"}, 0, {}, true, "Floraned", false},
        {"floraned falls back to Nederlnd", "floraned", {"Nederlnd"}, 0, {}, true, "floraned", false},
        {"Floranld excuses nederlnd", "Nederlnd", {"FLORANLD", "Heukels"}, 0, {}, true, "Nederlnd", false},
        {"substrings are no fallback names", "ned", {"FLORANLD", "Floraned"}, 1, {}, false, "ned", true},
        {"nor is the empty name", "", {"Floranld"}, 1, {}, false, "", true},
        {"nor flora", "flora", {"Floranld", "Floraned"}, 1, {"Floraned"}, true, "Floraned", true},
        {"editor cancels", "Gone", {"Heukels"}, 1, {}, false, "Gone", true},
        {"editor chooses another list", "Gone", {"Heukels"}, 0, {"Heukels"}, true, "Heukels", true},
        {"reader is only told", "Gone", {"Heukels"}, 3, {"Heukels"}, false, "Gone", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OpenEnv t;
        t.binding.available = c.lists;
        t.bindingWindows.answer = c.answer;
        t.access().nLevel = c.level;
        const std::string folder = t.makeDb("bind", {{1}}, true, c.bound);
        // Known values go into the settings before the bytes are recorded and the entry is read,
        // so a later comparison can tell a changed list name from lost settings.
        global_test::GlobalEnv::writeSettings(
            folder, global_test::GlobalEnv::settingsArray(c.bound, 10, 500, 1, 1, "Kaart", std::string("Eigen")));
        const std::string before = bytesOf(folder + "pwdesk.set");
        auto entry = t.entryOf(folder, "bind");
        entry->dict = ""; // the dictionary "Eigen" is not installed here
        t.scripted().answers.assign(5, true);
        EXPECT_EQ(database::_OPENDATABASE(entry), c.opens);
        EXPECT_EQ(entry->flora, c.listAfter);
        EXPECT_EQ(t.bindingWindows.shown.size(), c.dialog ? 1u : 0u);
        if (c.dialog) {
            EXPECT_EQ(t.bindingWindows.shown[0].map, "Kaart");
        }
        // An alert is expected unless the open succeeds without the dialog. The reader's case has
        // no dialog either, but its open fails, so the alert is still required there.
        const bool askedFirst = !(c.opens && !c.dialog);
        if (askedFirst) {
            ASSERT_FALSE(t.scripted().texts("alert").empty());
            EXPECT_EQ(t.scripted().texts("alert")[0],
                      "Unable to open the associated species list '" + platform::asciiUpper(c.bound) + "'");
        }
        // Two cases come here, "nor flora" and "editor chooses another list". In the others the
        // file must stay identical, even where a fallback has changed entry->flora in memory.
        if (c.dialog && c.answer && c.opens) {
            // Only element 1 changed.
            const auto after = core::dbSettingsFrom(core::CDARESTORE(folder + "pwdesk.set"));
            ASSERT_TRUE(after);
            EXPECT_EQ(*after, (core::DbSettings{*c.answer, {10, 500}, {1, 1}, "Kaart", "Eigen"}));
        } else {
            EXPECT_EQ(bytesOf(folder + "pwdesk.set"), before);
        }
        if (!c.opens) {
            for (const char *alias : {"hab", "abu", "rem"}) {
                EXPECT_FALSE(core::workspace().find(alias)) << alias;
            }
        }
    }
}

TEST(OpenDatabase, FailedOpenLeavesNoTableOpen)
{
    OpenEnv t;
    const std::string folder = t.makeDb("broken", {{1}});
    // With one of its tables gone the open must fail, and whatever it had opened by then has to be
    // closed again.
    std::filesystem::remove(folder + "remarks.dbf");
    const auto entry = t.entryOf(folder, "broken");
    EXPECT_FALSE(database::_OPENDATABASE(entry));
    for (const char *alias : {"hab", "abu", "rem"})
        EXPECT_FALSE(core::workspace().find(alias)) << alias;
}

TEST(OpenDatabase, InstalledForTheCore)
{
    OpenEnv t;
    database::installDatabaseRoutines();
    const auto entry = t.entryOf(t.makeDb("port", {{1}}), "port");
    ASSERT_TRUE(core::databasePort());
    EXPECT_TRUE(core::databasePort()->openDatabase(entry));
    EXPECT_TRUE(core::workspace().find("hab"));
    core::databasePort()->closeDatabase(false);
    EXPECT_FALSE(core::workspace().find("hab"));
    // The installed port is not part of OpenEnv, so it is taken out here to keep it from reaching
    // later tests in the same process.
    core::installDatabasePort(nullptr);
}

} // namespace
