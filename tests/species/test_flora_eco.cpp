// The ecological database of a species list: the settings merge and check, the saved
// settings file, opening and connecting the table, and the editor's table operations.
#include <gtest/gtest.h>

#include "core/arrayfile.h"
#include "core/names.h"
#include "species/test_flora_eco_env.h"
#include "xbase/cdx_tag.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace species;
namespace fs = std::filesystem;

namespace
{

// Only the exact spelling "SPECIES_NR" becomes a numeric field of width 5. Any other name,
// including a lower-case "species_nr", becomes a character field of width 3.
xbase::DbStruct fieldsNamed(const std::vector<std::string> &names)
{
    xbase::DbStruct s;
    for (const std::string &n : names)
        s.push_back({n, n == "SPECIES_NR" ? 'N' : 'C', n == "SPECIES_NR" ? 5 : 3, 0});
    return s;
}

// Rows from "A*,B": every name gets a row, "*" marks a row whose long alias the user changed.
xbase::Value savedRows(const std::string &spec)
{
    // "-" gives an empty Value rather than an empty array, which stands for a list that has no
    // saved settings at all.
    if (spec == "-") return {};
    xbase::Array rows;
    for (const std::string &item : core::CDADELIMIT(spec, ",")) {
        // back() reads the last character, so each name in the spec must be non-empty.
        const bool custom = item.back() == '*';
        const std::string name = custom ? item.substr(0, item.size() - 1) : item;
        // Positions count from 1, so the size before the push plus one is the number of the new
        // row: the first name gets 1, the second 2.
        EcoRow row = defaultEcoRow({name, 'C', 3, 0}, static_cast<int>(rows.size()) + 1);
        if (custom) row.longAlias = xbase::PadR("Custom " + name, 25);
        rows.push_back(ecoRowValue(row));
    }
    return xbase::Value::array(rows);
}

// Turns rows back into the notation savedRows() reads, so a merge result can be compared as one
// string. The star depends on the "Custom " prefix that savedRows() puts in the long alias, so the
// two must change together.
std::string describe(const xbase::Array &rows)
{
    std::string out;
    for (const xbase::Value &value : rows) {
        const EcoRow row = ecoRow(value);
        if (!out.empty()) out += ",";
        out += row.name + (row.longAlias.starts_with("Custom ") ? "*" : "");
    }
    return out;
}

// Binary mode keeps the bytes as they are on disk, which the comparison of the settings file
// relies on. A file that can't be opened gives an empty string, not an error.
std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The loop variable is unsigned so that a byte of 0x80 or more gives a table index from 0 to 15
// instead of a negative one. The byte 0xf0 becomes "f0".
std::string hex(const std::string &bytes)
{
    static const char *digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The rows of the configuration as the dialog edits them: key on row `key`, calculate rows
// with their aliases.
void keyAndCalculate(xbase::Array &rows, size_t key, const std::vector<std::tuple<size_t, std::string, std::string>> &calc)
{
    // Rows are counted from 0 here. The toggles flip the present state, so the rows must come in
    // with these marks off. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(toggleEcoKey(rows, key));
    for (const auto &[row, longAlias, shortAlias] : calc) {
        ASSERT_TRUE(toggleEcoCalculate(rows, row));
        setEcoAlias(rows, row, EcoConfigColumn::LongAlias, longAlias);
        setEcoAlias(rows, row, EcoConfigColumn::ShortAlias, shortAlias);
    }
}

} // namespace

// The expected strings pin down how saved rows are matched to table fields. With NOTE saved second
// and EIV_L second in the table, EIV_L gets defaults and NOTE still finds its saved row. Names
// match without regard to case, and the saved spelling is the one kept.
TEST(EcoSettings, MergeWithTheTableAndFitCheck)
{
    struct Case {
        const char *saved;
        std::vector<std::string> table;
        const char *merged;
        // True only when the saved rows and the table fields agree one for one. A field too many
        // on either side makes it false, even where the merged rows look complete, as when NOTE
        // was saved but has left the table.
        bool fits;
    } cases[] = {
        {"-", {"SPECIES_NR", "EIV_L"}, "SPECIES_NR,EIV_L", false},
        {"SPECIES_NR*,EIV_L*", {"SPECIES_NR", "EIV_L"}, "SPECIES_NR*,EIV_L*", true},
        {"SPECIES_NR*,EIV_L*", {"SPECIES_NR", "EIV_L", "NOTE"}, "SPECIES_NR*,EIV_L*,NOTE", false},
        {"SPECIES_NR*,NOTE*", {"SPECIES_NR", "EIV_L", "NOTE"}, "SPECIES_NR*,EIV_L,NOTE*", false},
        // A deleted field: the rows after it lose their settings, as the walk by position has it.
        {"SPECIES_NR*,EIV_L*,NOTE*", {"SPECIES_NR", "NOTE"}, "SPECIES_NR*,NOTE", false},
        {"SPECIES_NR*,EIV_L*,NOTE*", {"SPECIES_NR", "EIV_L"}, "SPECIES_NR*,EIV_L*", false},
        {"species_nr*,eiv_l*", {"SPECIES_NR", "EIV_L"}, "species_nr*,eiv_l*", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saved + std::string(" / ") + std::to_string(c.table.size()));
        const xbase::Value saved = savedRows(c.saved);
        const xbase::Array merged = mergeEcoSettings(saved, fieldsNamed(c.table));
        EXPECT_EQ(describe(merged), c.merged);
        // Rows without a custom alias must be complete defaults: numbered by their place in the
        // table, a short alias of four blanks, a long alias padded to 25, and neither key nor
        // calculate set.
        for (size_t i = 0; i < merged.size(); ++i)
            if (!ecoRow(merged[i]).longAlias.starts_with("Custom")) {
                const EcoRow row = ecoRow(merged[i]);
                EXPECT_EQ(row.position, static_cast<int>(i) + 1);
                EXPECT_EQ(row.shortAlias, "    ");
                EXPECT_EQ(row.longAlias.size(), 25u);
                EXPECT_FALSE(row.key || row.calculate);
            }
        // The fit is asked of the saved rows, not the merged ones, because merging has already
        // brought those in line with the table. An empty Value has no array to hand over, so an
        // empty one takes its place.
        EXPECT_EQ(ecoSettingsFit(saved.isArray() ? saved.arr() : xbase::Array{}, fieldsNamed(c.table)), c.fits);
    }
    // The default long alias is the field name with a capital first letter and the rest in lower
    // case, here "Eiv_l" followed by 20 blanks.
    EXPECT_EQ(defaultEcoRow({"EIV_L", 'C', 2, 0}, 2).longAlias, xbase::PadR("Eiv_l", 25));
}

// The cases also fix the order of the checks. Rows are examined from the top and the first fault
// is the only one reported, the long alias is looked at before the short one, and a missing key is
// reported only when the aliases pass.
TEST(EcoSettings, CheckMessages)
{
    struct Case {
        int key; // 0: none
        // The row here counts from 0 while the message counts records from 1, so an empty alias on
        // row 1 is reported as "Record 2".
        std::vector<std::tuple<size_t, std::string, std::string>> calc;
        const char *message; // "" passes
    } cases[] = {
        {0, {}, "Key field not assigned"},
        {1, {}, ""},
        {1, {{1, "Light", "L"}}, ""},
        {1, {{1, "", "L"}}, "Record 2: Empty long alias"},
        {1, {{2, "Moisture", ""}}, "Record 3: Empty short alias"},
        {0, {{2, "", ""}}, "Record 3: Empty long alias"},
        {1, {{1, "Light", ""}, {2, "", ""}}, "Record 2: Empty short alias"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A new environment for each case keeps the alerts of one case out of the next.
        EcoEnv env;
        xbase::Array rows = mergeEcoSettings({}, fieldsNamed({"SPECIES_NR", "EIV_L", "EIV_F"}));
        if (c.key) {
            // The case gives the key as a record number from 1, so 1 is taken off to reach the row
            // index, and 0 stays free to mean no key.
            ASSERT_TRUE(toggleEcoKey(rows, static_cast<size_t>(c.key - 1)));
        }
        for (const auto &[row, longAlias, shortAlias] : c.calc) {
            ASSERT_TRUE(toggleEcoCalculate(rows, row));
            setEcoAlias(rows, row, EcoConfigColumn::LongAlias, longAlias);
            setEcoAlias(rows, row, EcoConfigColumn::ShortAlias, shortAlias);
        }
        EXPECT_EQ(env.flora.aEcoOke(rows), std::string(c.message).empty());
        EXPECT_EQ(env.alerts(), std::string(c.message).empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{c.message});
    }
}

// A toggle returns false when a rule forbids it and leaves one alert. The list at the end holds
// exactly two messages, which also shows that the permitted toggles stay silent.
TEST(EcoSettings, CellRulesOfTheConfiguration)
{
    EcoEnv env;
    xbase::Array rows = mergeEcoSettings({}, fieldsNamed({"SPECIES_NR", "EIV_L"}));
    EXPECT_TRUE(toggleEcoKey(rows, 0));
    EXPECT_FALSE(toggleEcoKey(rows, 1));
    // Row 0 is the key by now, and a key row can't be a calculate row as well.
    EXPECT_FALSE(toggleEcoCalculate(rows, 0));
    EXPECT_TRUE(toggleEcoCalculate(rows, 1));
    EXPECT_EQ(ecoCellText(rows, 0, EcoConfigColumn::Key), "Yes");
    EXPECT_EQ(ecoCellText(rows, 1, EcoConfigColumn::Key), "No");
    EXPECT_EQ(ecoCellText(rows, 1, EcoConfigColumn::Calculate), "Yes");
    EXPECT_EQ(ecoCellText(rows, 1, EcoConfigColumn::Number), "2");
    setEcoAlias(rows, 1, EcoConfigColumn::ShortAlias, "LIGHT");
    setEcoAlias(rows, 1, EcoConfigColumn::LongAlias, std::string(30, 'x'));
    // Aliases are cut to their stored widths, 4 for the short and 25 for the long one: "LIGHT"
    // becomes "LIGH", and 30 characters become 25.
    EXPECT_EQ(ecoRow(rows[1]).shortAlias, "LIGH");
    EXPECT_EQ(ecoRow(rows[1]).longAlias, std::string(25, 'x'));
    EXPECT_TRUE(toggleEcoKey(rows, 0)); // off again: another row may be the key
    // Row 1 is still marked for calculation here, and that doesn't stop it from becoming the key.
    // The refusal works only in the other direction, when calculate is asked for on a key row.
    EXPECT_TRUE(toggleEcoKey(rows, 1));
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"You have already defined a key field",
                                                      "This fields is already used as key field"}));
}

// Widths from 1 to 20 pass, and both ends are tried together with the values just outside them.
// "note" collides with NOTE, so the search for a name in use ignores case.
TEST(EcoSettings, ColumnRules)
{
    struct Case {
        const char *name;
        int width;
        const char *message;
    } cases[] = {
        {"EIV_L", 20, ""},
        {"EIV_L", 1, ""},
        {"EIV_L", 21, "Width must be > 0 and < 21 "},
        {"EIV_L", 0, "Width must be > 0 and < 21 "},
        {"SPECIES_NR", 5, "Field name already in use"},
        {"note", 5, "Field name already in use"},
        {"1EIV", 5, "The first character can not be a number"},
        {"", 5, "A field name is required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.width));
        EcoEnv env;
        // An empty message starts with the terminating zero, so !*c.message is true for exactly
        // the cases that should pass.
        EXPECT_EQ(ValidEcoColumn(fieldsNamed({"SPECIES_NR", "NOTE"}), c.name, c.width), !*c.message);
        EXPECT_EQ(env.alerts(), *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

TEST(EcoDatabase, ConfigurationWritesTheSavedArrayFile)
{
    EcoEnv env;
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}, {"NOTE", 'C', 10, 0}}, {{"1", "7", "x"}});

    // Cancelled: nothing written.
    env.dialogs.onConfigure = [](FLORA &, xbase::Array &) { return false; };
    // No settings file exists yet, so a cancelled dialog that saved anything would show up as a
    // new file.
    env.flora.EcoConfig();
    EXPECT_FALSE(fs::exists(env.settings()));

    // A stale settings file with shuffled positions: Save renumbers them.
    EcoRow stale = defaultEcoRow({"SPECIES_NR", 'N', 5, 0}, 9);
    // The stale file holds one row at position 9 for a table of three fields, so saving has to add
    // the two other rows as well as renumber.
    ASSERT_TRUE(core::CDASAVE(env.settings(), xbase::Value::array({ecoRowValue(stale)})));
    env.configure([](xbase::Array &rows) { keyAndCalculate(rows, 0, {{1, "Light", "L"}}); });
    // The whole file is compared byte for byte. A change in the order of the row's members, in the
    // padding or in the way values are stored breaks this test, and files already saved would then
    // differ from newly written ones.
    EXPECT_EQ(hex(fileBytes(env.settings())),
              "410300410900430a00535045434945535f4e524301004e4e00000000000014404e00000000000000004e000000000000f0"
              "3f431900537065636965735f6e72202020202020202020202020202020430400202020204c314c304109004305004549"
              "565f4c430100434e00000000000000404e00000000000000004e00000000000000404319004c69676874202020202020"
              "20202020202020202020202020204301004c4c304c314109004304004e4f5445430100434e00000000000024404e0000"
              "0000000000004e00000000000008404319004e6f746520202020202020202020202020202020202020202043040020"
              "2020204c304c30");
    // Configuring is complete in itself: it leaves no settings loaded in the object and no open
    // work area behind.
    EXPECT_TRUE(env.flora.aEco.empty());
    EXPECT_EQ(core::workspace().find(kEcoAlias), nullptr);
}

TEST(EcoDatabase, OpenNeedsFittingSettingsWithAKeyRow)
{
    EcoEnv env;
    EXPECT_FALSE(env.flora.EcoOpen()); // no table
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}}, {{"1", "7"}});
    EXPECT_FALSE(env.flora.EcoOpen()); // no settings

    // Settings without a key row, written elsewhere: a failed connection, no message.
    ASSERT_TRUE(core::CDASAVE(env.settings(), xbase::Value::array(mergeEcoSettings({}, {{"SPECIES_NR", 'N', 5, 0},
                                                                                          {"EIV_L", 'C', 2, 0}}))));
    // These settings match the table field for field, so the fit check alone would let them
    // through. It's the missing key row that makes the open fail.
    EXPECT_FALSE(env.flora.EcoOpen());
    EXPECT_TRUE(env.alerts().empty());
    // A failed open must undo what it began, or the area and the alias name would stay behind for
    // the next attempt.
    EXPECT_EQ(core::workspace().find(kEcoAlias), nullptr);
    EXPECT_TRUE(env.flora.cEcoAlias.empty());

    env.configure([](xbase::Array &rows) { keyAndCalculate(rows, 0, {}); });
    ASSERT_TRUE(env.flora.EcoOpen());
    EXPECT_EQ(env.flora.cEcoAlias, "__eco");
    // The path is kept without an extension.
    EXPECT_EQ(env.flora.cEcoFile, env.folder("Alpha") + "ecodbase");
    EXPECT_EQ(env.flora.aEco.size(), 2u);
    // The table must be open with the KEY tag in control, since lookups by species number go
    // through it.
    EXPECT_EQ(core::workspace().area(kEcoAlias).orderName(core::workspace().area(kEcoAlias).order()), "KEY");
    env.flora.EcoClose();
    EXPECT_TRUE(env.flora.cEcoFile.empty() && env.flora.aEco.empty());
    EXPECT_EQ(core::workspace().find(kEcoAlias), nullptr);
}

TEST(EcoDatabase, SynonymReachesItsAcceptedRecordThroughTheRelation)
{
    EcoEnv env;
    // The records are stored out of number order on purpose. Species 1 is the second record, so
    // reaching it by record number instead of by key would give the wrong values.
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}, {"EIV_F", 'C', 2, 0}},
                {{"2", "4", "9"}, {"1", "7", "5"}, {"3", "8", "2"}});
    env.configure([](xbase::Array &rows) { keyAndCalculate(rows, 0, {{1, "Light", "L  "}, {2, "Moisture", "F"}}); });
    ASSERT_TRUE(env.flora.EcoConnect());
    // Only the two calculate rows come into aEcoSub; the key row is left out. Short aliases arrive
    // trimmed, "L  " as "L", while long ones keep their padding to 25.
    ASSERT_EQ(env.flora.aEcoSub.size(), 2u);
    EXPECT_EQ(ecoRow(env.flora.aEcoSub[0]).shortAlias, "L");
    // The position still counts fields of the table, so the first entry of aEcoSub has 2, not 1.
    EXPECT_EQ(ecoRow(env.flora.aEcoSub[0]).position, 2);
    EXPECT_EQ(ecoRow(env.flora.aEcoSub[1]).longAlias, xbase::PadR("Moisture", 25));

    xbase::WorkArea &list = core::workspace().area("Alpha");
    xbase::WorkArea &eco = core::workspace().area(kEcoAlias);
    list.setOrder(size_t{1});
    // Species 5 is a synonym of 1 and must arrive at the record of 1. Species 6 has no record in
    // the table, so the related area has to end up at end of file instead of staying on the
    // previous hit.
    struct Reach {
        int species;
        int record; // SPECIES_NR reached in "__eco", 0: none
        const char *light;
    } reaches[] = {{5, 1, "7"}, {1, 1, "7"}, {2, 2, "4"}, {3, 3, "8"}, {6, 0, ""}};
    for (const Reach &r : reaches) {
        SCOPED_TRACE(r.species);
        // The seek moves only the species list. The eco area is never positioned here, so whatever
        // it shows has come through the relation.
        ASSERT_TRUE(list.seek(xbase::Value::character(xbase::Str(r.species, 5))));
        EXPECT_EQ(eco.eof(), r.record == 0);
        if (r.record) {
            EXPECT_EQ(eco.get("SPECIES_NR").num(), r.record);
            EXPECT_EQ(xbase::RTrim(eco.get("EIV_L").str()), r.light);
        }
    }
    env.flora.EcoDisConnect();
    EXPECT_EQ(core::workspace().find(kEcoAlias), nullptr);
    EXPECT_TRUE(env.flora.aEcoSub.empty());
    // Skipping by 0 repositions the list without moving it, which would set off a relation that
    // was still in place.
    list.skip(0); // the list moves freely again
}

TEST(EcoDatabase, ChangedKeyFieldRebuildsTheKeyTag)
{
    EcoEnv env;
    // ACCEPTED holds the species number as text, differently from SPECIES_NR.
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"ACCEPTED", 'C', 5, 0}}, {{"10", "1"}, {"1", "3"}, {"3", "10"}});
    env.configure([](xbase::Array &rows) { keyAndCalculate(rows, 0, {}); });
    const auto keyTag = [] {
        xbase::WorkArea &eco = core::workspace().area(kEcoAlias);
        return eco.controllingTag()->keyExpr();
    };
    // Returns the SPECIES_NR of the record found under the current key, or 0 when there is none.
    // With ACCEPTED as the key this number differs from the one sought, which tells the two tags
    // apart.
    const auto reached = [](int species) {
        xbase::WorkArea &eco = core::workspace().area(kEcoAlias);
        return eco.seek(xbase::Value::character(xbase::Str(species, 5))) ? static_cast<int>(eco.get("SPECIES_NR").num())
                                                                           : 0;
    };
    ASSERT_TRUE(env.flora.EcoOpen());
    // The expression brings numeric and text fields to the same form, a number right-aligned in
    // five characters, so the number 1 and the text "1" both give four blanks and a 1.
    EXPECT_EQ(keyTag(), "Str(Val(Alltrim(cValToChar(SPECIES_NR))), 5)");
    EXPECT_EQ(reached(1), 1);
    env.flora.EcoClose();

    env.configure([](xbase::Array &rows) {
        // The old key has to be switched off first, because a second key is refused while one is
        // set.
        ASSERT_TRUE(toggleEcoKey(rows, 0));
        ASSERT_TRUE(toggleEcoKey(rows, 1));
    });
    // The index file of the earlier key is still there, so the next open must notice that its
    // expression no longer matches instead of simply using it.
    ASSERT_TRUE(fs::exists(env.folder("Alpha") + "ecodbase.cdx"));
    ASSERT_TRUE(env.flora.EcoOpen());
    EXPECT_EQ(keyTag(), "Str(Val(Alltrim(cValToChar(ACCEPTED))), 5)");
    // ACCEPTED is 1 in the record with SPECIES_NR 10, and 10 in the record with SPECIES_NR 3. The
    // old tag would have given 1 and 10.
    EXPECT_EQ(reached(1), 10);
    EXPECT_EQ(reached(10), 3);
    env.flora.EcoClose();

    // Another instance holding the table keeps the rebuild from happening: no connection.
    env.configure([](xbase::Array &rows) {
        ASSERT_TRUE(toggleEcoKey(rows, 1));
        ASSERT_TRUE(toggleEcoKey(rows, 0));
    });
    {
        // The holder lives only in this block. Once it's gone the same open succeeds and rebuilds
        // the tag, so the refused attempt did no lasting harm.
        ChildHolder other(env.eco());
        ASSERT_TRUE(other.opened());
        EXPECT_FALSE(env.flora.EcoOpen());
    }
    ASSERT_TRUE(env.flora.EcoOpen());
    EXPECT_EQ(reached(1), 1);
}

TEST(EcoDatabase, ReconfigureMessageUntilTheConfigurationIsSaved)
{
    EcoEnv env;
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}}, {{"1", "7"}});
    env.configure([](xbase::Array &rows) { keyAndCalculate(rows, 0, {{1, "Light", "L"}}); });
    ASSERT_TRUE(env.flora.EcoConnect());
    env.flora.EcoDisConnect();

    FakeBrowse browse;
    env.dialogs.columns = {{"NOTE", 'C', 10, 0}};
    // The callback runs while EcoEdit() has the table open, which is where the structure can be
    // changed. The new column comes from the list set in dialogs.columns.
    env.dialogs.onEdit = [&](FLORA &f) { EXPECT_TRUE(f.EcoModiStr(&browse, std::nullopt)); };
    EXPECT_TRUE(env.flora.EcoEdit());
    const std::string message = "The ecological database has been changed, and must therefor be re-configured.\n"
                                "From the menu choose Manage | Species lists | <Select the desired list> | "
                                "Configure (eco database)";
    EXPECT_EQ(env.alerts(), std::vector<std::string>{message});

    // The saved settings have two rows and the table now has three fields, so the fit check turns
    // the connection down until the configuration is saved again.
    EXPECT_FALSE(env.flora.EcoConnect());
    // At this access level the message sends the user to the Manager instead of naming the menu
    // path.
    core::OACCESS()->nLevel = 1;
    EXPECT_FALSE(env.flora.EcoOpen());
    EXPECT_EQ(env.alerts().back(), "The ecological database has been changed, and must therefor be "
                                   "re-configured.\nAsk the Manager to do the work");
    // The dialog changes nothing. Saving alone is enough, because the merge adds a row for NOTE
    // and the file fits the table again.
    env.configure([](xbase::Array &) {});
    env.prompt.scripted.log.clear();
    ASSERT_TRUE(env.flora.EcoConnect());
    // EIV_L is still a calculate row, while NOTE came in with defaults and doesn't count.
    EXPECT_EQ(env.flora.aEcoSub.size(), 1u); // the kept rows keep their settings
    EXPECT_TRUE(env.alerts().empty());
}

TEST(EcoDatabase, NewDatabaseHoldsEveryAcceptedNumber)
{
    EcoEnv env;
    env.dialogs.onEdit = [&](FLORA &f) {
        // The editor holds the table locked, in number order.
        xbase::WorkArea &eco = core::workspace().area(kEcoAlias);
        EXPECT_EQ(eco.orderName(eco.order()), "SPECIES_NR");
        EXPECT_FALSE(f.EcoModiStr(nullptr, std::nullopt)); // the add dialog cancelled
    };
    EXPECT_FALSE(env.flora.EcoEdit());
    // The first entry of a dump is the structure and the rest are the records. Species 5 is
    // missing because it's a synonym; only accepted numbers get a record.
    EXPECT_EQ(env.dump(), (std::vector<std::string>{"SPECIES_NR:N:5", "1", "2", "3", "4", "6"}));
    EXPECT_EQ(env.prompt.scripted.texts("meter").back(), "Preparing ecological database...");
    EXPECT_EQ(core::workspace().find(kEcoAlias), nullptr);

    // A synonym's own accepted name gone from the table comes back; nothing is doubled.
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}}, {{"3", "8"}});
    env.dialogs.onEdit = [&](FLORA &f) {
        QuietProgress meter;
        // The second call must find every number present and add nothing. The existing record 3
        // keeps its place and its value, and the missing numbers follow it in order with an empty
        // EIV_L.
        f.Synchronize(nullptr, meter);
        f.Synchronize(nullptr, meter);
    };
    env.flora.EcoEdit();
    EXPECT_EQ(env.dump(), (std::vector<std::string>{"SPECIES_NR:N:5|EIV_L:C:2", "3|8", "1|", "2|", "4|", "6|"}));
}

TEST(EcoDatabase, AddAndDeleteColumnsThenEditsLandInTheirFields)
{
    EcoEnv env;
    FakeBrowse browse;
    // Each add request takes the next entry. The EIV_F of width 21 is used up by its refusal,
    // which is why a second EIV_F of width 2 follows.
    env.dialogs.columns = {{"EIV_L", 'C', 2, 0}, {"EIV_F", 'C', 21, 0}, {"EIV_F", 'C', 2, 0}, {"NOTE", 'C', 10, 0}};
    env.dialogs.onEdit = [&](FLORA &f) {
        EXPECT_TRUE(f.EcoModiStr(&browse, std::nullopt));
        EXPECT_FALSE(f.EcoModiStr(&browse, std::nullopt)); // width 21 refused
        EXPECT_TRUE(f.EcoModiStr(&browse, std::nullopt));
        EXPECT_TRUE(f.EcoModiStr(&browse, std::nullopt));
        f.SaveEcoValue("EIV_F", "3", env.recordOf(2));
        // Without a number EcoModiStr() adds a column, with one it deletes that column of the
        // browse. The first two are protected, so EIV_L is 3, EIV_F is 4 and NOTE is 5.
        EXPECT_FALSE(f.EcoModiStr(&browse, 2)); // "Species #" stays
        EXPECT_FALSE(f.EcoModiStr(&browse, 1));
        // The answers are taken in order: the first request to delete is declined, the second
        // confirmed.
        env.prompt.scripted.answers = {false, true};
        EXPECT_FALSE(f.EcoModiStr(&browse, 4)); // not confirmed
        EXPECT_TRUE(f.EcoModiStr(&browse, 4));  // EIV_F goes
        EXPECT_EQ(browse.fields, (std::vector<std::string>{"EIV_L", "NOTE"}));
        // Adding and deleting have already run, so the flag is cleared to show that storing a
        // value sets it by itself.
        f.lEcoChanged = false;
        // Deleting EIV_F moved NOTE from the fourth field to the third, so the value must find its
        // field in the new structure and not at its former place.
        f.SaveEcoValue("NOTE", "dry", env.recordOf(3));
        f.SaveEcoValue("EIV_L", "7", env.recordOf(1));
        EXPECT_TRUE(f.lEcoChanged);
    };
    EXPECT_TRUE(env.flora.EcoEdit());
    EXPECT_EQ(env.dump(), (std::vector<std::string>{"SPECIES_NR:N:5|EIV_L:C:2|NOTE:C:10", "1|7|", "2||", "3||dry",
                                                    "4||", "6||"}));
    EXPECT_EQ(env.alerts(), (std::vector<std::string>{"Width must be > 0 and < 21 ", "You can not delete column 2",
                                                      "You can not delete column 1"}));
    EXPECT_EQ(env.prompt.scripted.texts("yesno"),
              (std::vector<std::string>{"Do you really want to delete column EIV_F?",
                                        "Do you really want to delete column EIV_F?"}));
    EXPECT_EQ(browse.events.back(), "enable");
    // The table before the last change is kept.
    EXPECT_EQ(env.dump(env.folder("Alpha") + "ecodbase.old"),
              (std::vector<std::string>{"SPECIES_NR:N:5|EIV_L:C:2|EIV_F:C:2|NOTE:C:10", "1|||", "2||3|", "3|||",
                                        "4|||", "6|||"}));
    EXPECT_FALSE(fs::exists(env.folder("Alpha") + "temp.dbf"));
}

TEST(EcoDatabase, StructureChangeCarriesTheMemoFile)
{
    EcoEnv env;
    const std::string text(700, 'm'); // more than one memo block
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"NOTES", 'M', 10, 0}}, {{"2", text}, {"1", "short"}});
    FakeBrowse browse;
    env.dialogs.columns = {{"EIV_L", 'C', 2, 0}};
    env.dialogs.onEdit = [&](FLORA &f) {
        EXPECT_TRUE(f.EcoModiStr(&browse, std::nullopt));
        f.SaveEcoValue("NOTES", "edited", env.recordOf(1));
    };
    EXPECT_TRUE(env.flora.EcoEdit());
    // The long text must survive the copy into the new structure, and the edit made after the
    // change must reach the memo of the right record. No records are added for the other accepted
    // species.
    EXPECT_EQ(env.dump(), (std::vector<std::string>{"SPECIES_NR:N:5|NOTES:M:10|EIV_L:C:2", "2|" + text + "|",
                                                    "1|edited|"}));
    EXPECT_FALSE(fs::exists(env.folder("Alpha") + "temp.fpt"));
    EXPECT_FALSE(fs::exists(env.folder("Alpha") + "temp.dbf"));
}

TEST(EcoDatabase, StructureChangeNeedsTheTableAlone)
{
    EcoEnv env;
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}}, {{"1", "7"}});
    FakeBrowse browse;
    browse.fields = {"EIV_L"};
    env.dialogs.columns = {{"NOTE", 'C', 10, 0}};
    env.flora.EcoEdit(); // builds the index file
    // Another instance has it open (forked before the editor opens it, so it inherits none
    // of the editor's locks).
    ChildHolder other(env.eco());
    ASSERT_TRUE(other.opened());
    // Adding a column needs exclusive use, which the other holder prevents. The change is refused,
    // and the editor must get its table back so that the user can go on working.
    env.dialogs.onEdit = [&](FLORA &f) {
        EXPECT_FALSE(f.EcoModiStr(&browse, std::nullopt));
        // The editor holds the table again.
        EXPECT_NE(core::workspace().find(kEcoAlias), nullptr);
    };
    EXPECT_FALSE(env.flora.EcoEdit());
    EXPECT_EQ(env.alerts(), std::vector<std::string>{"Unable to open the ecological database in exclusive mode"});
    EXPECT_EQ(env.dump(), (std::vector<std::string>{"SPECIES_NR:N:5|EIV_L:C:2", "1|7"}));
}

TEST(EcoDatabase, RefusedLocksStoreNothing)
{
    EcoEnv env;
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}}, {{"1", "7"}});
    env.flora.EcoEdit(); // builds the index file
    {
        // This holder locks the table, whereas the ChildHolder of the previous test only has it
        // open. The lock already stops the editor before its dialog appears.
        LockHolder other(env.eco());
        ASSERT_TRUE(other.locked());
        // Declines the offer to retry, so the lock attempt ends at once.
        env.prompt.scripted.answers = {false};
        bool shown = false;
        env.dialogs.onEdit = [&](FLORA &) { shown = true; };
        EXPECT_FALSE(env.flora.EcoEdit());
        EXPECT_FALSE(shown);
        EXPECT_EQ(env.alerts(), std::vector<std::string>{"Unable to lock the ecological database"});
    }
    env.prompt.scripted.log.clear();
    env.dialogs.onEdit = [&](FLORA &f) {
        f.SaveEcoValue("EIV_L", "5", env.recordOf(1)); // releases the editor's hold
        LockHolder other(env.eco());
        // The other holder can get its lock only because the first save has given up the editor's
        // hold.
        ASSERT_TRUE(other.locked());
        env.prompt.scripted.answers = {false};
        // Cleared so that a refused save can be told from a successful one, which would set it.
        f.lEcoChanged = false;
        f.SaveEcoValue("EIV_L", "9", env.recordOf(1));
        EXPECT_FALSE(f.lEcoChanged);
    };
    env.flora.EcoEdit();
    EXPECT_EQ(env.prompt.scripted.texts("yesno"), std::vector<std::string>{"Can not lock file. Retry ?"});
    // The 5 stored before the lock stays and the 9 is dropped.
    EXPECT_EQ(env.dump(), (std::vector<std::string>{"SPECIES_NR:N:5|EIV_L:C:2", "1|5"}));
}

TEST(EcoDatabase, EditorRefusesATableItCannotModify)
{
    EcoEnv env;
    // The number field comes second here, while the tables the editor accepts in the other tests
    // begin with SPECIES_NR.
    env.makeEco({{"NAME", 'C', 20, 0}, {"SPECIES_NR", 'N', 5, 0}}, {});
    bool shown = false;
    env.dialogs.onEdit = [&](FLORA &) { shown = true; };
    EXPECT_FALSE(env.flora.EcoEdit());
    EXPECT_FALSE(shown);
    EXPECT_EQ(env.alerts(),
              std::vector<std::string>{"Sorry, but you can NOT modify this ecological database within Plotwise"});
    EXPECT_EQ(core::workspace().find(kEcoAlias), nullptr);
}

TEST(EcoDatabase, SearchThroughThePicker)
{
    EcoEnv env;
    env.makeEco({{"SPECIES_NR", 'N', 5, 0}, {"EIV_L", 'C', 2, 0}}, {{"1", "7"}, {"3", "8"}, {"2", "4"}});
    FakeBrowse browse;
    // One pick for each search: a species with a record, one without, and a cancelled picker.
    env.dialogs.picks = {3, 99, std::nullopt};
    env.dialogs.onEdit = [&](FLORA &f) {
        xbase::WorkArea &eco = core::workspace().area(kEcoAlias);
        eco.goTop(); // species 1
        f.EcoSearch(&browse);
        // The search starts from species 1, so arriving at 3 shows that it moved the record. The
        // two searches after it must both leave the position at 3.
        EXPECT_EQ(eco.get("SPECIES_NR").num(), 3);
        f.EcoSearch(&browse); // a species without a record: back where it was
        EXPECT_EQ(eco.get("SPECIES_NR").num(), 3);
        f.EcoSearch(&browse); // cancelled
        EXPECT_EQ(eco.get("SPECIES_NR").num(), 3);
    };
    ASSERT_TRUE(env.flora.lIsLayer());
    env.flora.EcoEdit();
    // The layer flag must be off during each pick and back on after the editor closes, also when a
    // pick finds nothing or is cancelled.
    EXPECT_EQ(env.dialogs.layersWhilePicking, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(env.flora.lIsLayer());
    // The browse is told of the current record after each search, including the two that didn't
    // move.
    EXPECT_EQ(browse.events, (std::vector<std::string>{"current", "current", "current"}));
}
