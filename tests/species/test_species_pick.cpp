// The picker's logic: the incremental search, the genus restriction and the group filter on
// the shipped example list and small fixtures, the duplicate test, adding related species and
// the file reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "bounded_child.h"
#include "platform/tool_output.h"
#include "species/incsearch.h"
#include "species/species_pick.h"
#include "species/species_pick_rows.h"
#include "test_species_pick_env.h"

using namespace species;
using Key = SpeciesSearch;

namespace
{

// The visible records of the list's current order, scope and filter, by number.
std::vector<int> shown(xbase::WorkArea &list)
{
    // The walk moves the list itself, so the record number is kept first and restored at the end.
    // Tests that compare recNo() or CurrentName() after calling this depend on it.
    const uint32_t at = list.recNo();
    std::vector<int> out;
    for (list.goTop(); !list.eof(); list.skip(1))
        out.push_back(int(list.get("SPECIES_NR").num()));
    list.goTo(at);
    return out;
}

// CurrentName() speaks of the record the list stands on, so the names are gathered by moving
// through the list in its current order, scope and filter, then going back to the starting record.
std::vector<std::string> shownNames(SPECIES &s)
{
    xbase::WorkArea &list = *s.area();
    const uint32_t at = list.recNo();
    std::vector<std::string> out;
    for (list.goTop(); !list.eof(); list.skip(1))
        out.push_back(s.CurrentName());
    list.goTo(at);
    return out;
}

// Feeds the keys one at a time to IncrSearch and returns the result of the last one; no keys give
// 0. In "plamaj\r" six letters go in as characters and the carriage return becomes kEnter, whose
// result is what the caller sees.
int type(SPECIES &s, const std::string &keys)
{
    int result = 0;
    for (char c : keys)
        result = s.IncrSearch(c == '\r' ? Key::kEnter : c == '\b' ? Key::kBackspace : c == '\x1b' ? Key::kEscape : c);
    return result;
}

// One run of keys and the state expected after the last of them. The key and its shown form
// differ: after "poaann" cKey is "POAANN" and sayKey() is "POA-ANN", while after Enter cKey is
// empty and sayKey() names the chosen species.
struct SearchCase {
    const char *name;
    std::string keys;
    bool longCode;
    std::string cKey;
    std::string sayKey;
    int beeps;
    int result;
    std::string current; // the positioned name
    size_t order;
};

class ExampleSearch : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P(ExampleSearch, Keys)
{
    const SearchCase &c = GetParam();
    PickEnv env;
    env.setting("Format", "Beep", ".T.");
    env.useExample();
    SPECIES s;
    s.SetFlora();
    // The code length is set before typing because it decides how the seventh letter is shown:
    // "poaannu" gives "POA-ANN" with short codes and "POA-ANN.." with long ones.
    s.oSearch.setLongCode(c.longCode);
    EXPECT_EQ(type(s, c.keys), c.result);
    EXPECT_EQ(s.cKey, c.cKey);
    EXPECT_EQ(s.oSearch.sayKey(), c.sayKey);
    EXPECT_EQ(s.oSearch.beeps(), c.beeps);
    EXPECT_EQ(env.beeps.count, c.beeps); // beeps are on
    EXPECT_EQ(s.CurrentName(), c.current);
    EXPECT_EQ(s.area()->order(), c.order);
    // A refused key may beep but must not open a message, so whatever the prompt logged fails the
    // test with its kind and text.
    for (const auto &entry : env.t.prompt.scripted.log)
        ADD_FAILURE() << entry.kind << ": " << entry.text;
    EXPECT_TRUE(s.area()->filterText().empty()); // no expression text, ever
}

// A refused letter beeps and leaves key and record alone: "poaannuuu" beeps three times and stays
// at POAANN. Escape empties the key but keeps the record. Letters work on order 3 and digits on
// order 1, and the record for 234 is expected with the row that adds Enter.
INSTANTIATE_TEST_SUITE_P(
    Picker, ExampleSearch,
    ::testing::Values(
        SearchCase{"FirstLetter", "p", false, "P", "P..-...", 0, 0, "Palustriella commutata", 3},
        SearchCase{"SixLetters", "poaann", false, "POAANN", "POA-ANN", 0, 0, "Poa annua", 3},
        SearchCase{"SeventhLetterBeeps", "poaannu", false, "POAANN", "POA-ANN", 1, 0, "Poa annua", 3},
        SearchCase{"SeventhLetterLongCode", "poaannu", true, "POAANN", "POA-ANN..", 1, 0, "Poa annua", 3},
        SearchCase{"LongCodeMaximum", "poaannuuu", true, "POAANN", "POA-ANN..", 3, 0, "Poa annua", 3},
        SearchCase{"UnknownLetterStaysPut", "poaz", false, "POA", "POA-...", 1, 0, "Poa annua", 3},
        SearchCase{"Backspace", "poaa\b", false, "POA", "POA-...", 0, 0, "Poa annua", 3},
        SearchCase{"Escape", "poaa\x1b", false, "", "...-...", 0, 0, "Poa annua", 3},
        SearchCase{"LettersThenEnter", "plamaj\r", false, "", "234 - Plantago major", 0, 1, "Plantago major", 3},
        SearchCase{"NumberTyped", "23", false, "23", "23.....", 0, 0, "Abietinella abietina", 1},
        SearchCase{"NumberEnter", "234\r", false, "", "234 - Plantago major", 0, 1, "Plantago major", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Numbers the list does not hold, among them longer ones whose first five digits it does.
class UnknownNumber : public ::testing::TestWithParam<const char *>
{
};

TEST_P(UnknownNumber, LeavesTheListWhereItWas)
{
    PickEnv env;
    // The numbers overlap on purpose of the lookup: 123456 cut to five digits would hit 12345,
    // 0012345 has the value 12345, and 2340 starts with 234. A search that shortens or converts
    // the typed digits too early would land on one of these records.
    env.useList("Numbers", {{234, "PLAMAJ", "Plantago major", "Plantago major", "", "", false, 234, 1},
                            {1234, "POAANN", "Poa annua", "Poa annua", "", "", false, 1234, 1},
                            {12345, "POATRI", "Poa trivialis", "Poa trivialis", "", "", false, 12345, 1}});
    SPECIES s;
    s.SetFlora();
    // Puts the list on Poa annua and clears the key, so the digits start a new search. That record
    // is the middle one by number and by name, so a jump to the top or the end of the list would
    // show.
    type(s, "poaann\x1b");
    // Enter on an unknown number returns 0, not the 1 of a choice, and the checks below expect one
    // alert, the old record and an empty key.
    EXPECT_EQ(type(s, std::string(GetParam()) + "\r"), 0);
    EXPECT_EQ(env.t.prompt.scripted.texts("alert"), std::vector<std::string>{"Number code unknown"});
    EXPECT_EQ(s.CurrentName(), "Poa annua");
    EXPECT_EQ(s.cKey, "");
}

INSTANTIATE_TEST_SUITE_P(PickerSearch, UnknownNumber, ::testing::Values("9999", "123456", "0012345", "2340"),
                         [](const auto &info) { return std::string("Typed") + info.param; });

TEST(PickerSearch, BeepsOnlyWhenTheSettingSaysSo)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    s.SetFlora();
    type(s, "poaannu");
    // The search's own counter goes up for the refused seventh letter whatever the setting; the
    // environment's counter follows the sounds really made.
    EXPECT_EQ(s.oSearch.beeps(), 1);
    EXPECT_EQ(env.beeps.count, 0); // [Format] "Beep" defaults to ".F."
}

TEST(PickerSearch, SixLettersOfSeveralNamesBeep)
{
    PickEnv env;
    env.setting("Format", "Beep", ".T.");
    // Flacca and flava share their first three letters, so both names have the key CARFLA and the
    // sixth letter still leaves two candidates. The beep here tells of an ambiguous key, not of a
    // refused one.
    env.useList("Twins", {{1, "CARFLA1", "Carex flacca", "Carex flacca", "", "", false, 1, 1},
                          {2, "CARFLA2", "Carex flava", "Carex flava", "", "", false, 2, 1},
                          {3, "CARNIG", "Carex nigra", "Carex nigra", "", "", false, 3, 1}});
    SPECIES s;
    s.SetFlora();
    type(s, "carfla");
    EXPECT_EQ(env.beeps.count, 1);
    EXPECT_EQ(shown(*s.area()), (std::vector<int>{1, 2}));
}

TEST(PickerSearch, BlankRestrictsToTheGenusUntilBackspaceOrEscape)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    s.SetFlora();
    // The blank does not become part of the key. It sets cFilter1 to the genus with its trailing
    // blank, which keeps a longer genus name with the same beginning out.
    type(s, "poaann ");
    EXPECT_EQ(s.cFilter1, "Poa ");
    EXPECT_EQ(s.cKey, "POAANN");
    // Three backspaces take off ANN and leave POA. The restriction holds as long as three
    // characters remain; the next backspace leaves PO and drops it.
    type(s, "\b\b\b");
    EXPECT_EQ(s.cKey, "POA");
    EXPECT_EQ(s.cFilter1, "Poa ");
    for (const std::string &name : shownNames(s))
        EXPECT_NE(name.find("Poa "), std::string::npos) << name;
    EXPECT_GE(shownNames(s).size(), 3u);
    type(s, "\b"); // below three characters
    EXPECT_EQ(s.cFilter1, "");
    // The letter completes POA again, so the blank after it can take the genus a second time, and
    // Escape then has a restriction to clear.
    type(s, "a ");
    EXPECT_EQ(s.cFilter1, "Poa ");
    type(s, "\x1b");
    EXPECT_EQ(s.cFilter1, "");
    EXPECT_EQ(s.cKey, "");
    // With the restriction gone nearly the whole list is back. The example list holds 479 records
    // without filters, and the bound leaves room for those the group settings may hide.
    EXPECT_GT(shown(*s.area()).size(), 400u);
}

TEST(PickerSearch, BlankOnAFreshSearchTakesTheGenusCode)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    s.SetFlora();
    // Enter chose the species and emptied the key, so the blank that follows has no letters to
    // work with. It takes them from the positioned genus: Plantago gives PLA, and the list moves
    // from order 1 to order 3.
    type(s, "234\r"); // Plantago major, on tag 1
    type(s, " ");
    EXPECT_EQ(s.cKey, "PLA");
    EXPECT_EQ(s.cFilter1, "Plantago ");
    EXPECT_EQ(s.area()->order(), 3u);
    EXPECT_EQ(s.oSearch.sayKey(), "PLA-...");
    const std::vector<std::string> names = shownNames(s);
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names)
        EXPECT_EQ(name.rfind("Plantago ", 0), 0u) << name;
    // Enter ends the search and drops the restriction.
    EXPECT_EQ(type(s, "\r"), 1);
    EXPECT_EQ(s.cFilter1, "");
}

TEST(PickerSearch, SecondColumnSearchesTheCommonNames)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    s.SetFlora();
    type(s, "poa");
    s.oSearch.setColumn(2);
    // Changing the column starts a new key: the result is GRE, not POAGRE, although "poa" was
    // typed before. The second column searches on tag 4.
    type(s, "gre");
    EXPECT_EQ(s.nTag, 4);
    EXPECT_EQ(s.area()->order(), 4u);
    EXPECT_EQ(s.cKey, "GRE");
    type(s, "pla\r");
    EXPECT_EQ(s.CurrentName(), "Plantago major"); // Greater plantain
    // The editor always searches the scientific names.
    SPECIES editor;
    // The edit flag is set before SetFlora(true) and the typing. With it, choosing column 2 has no
    // effect on the search, which stays on order 3.
    editor.lEdit = true;
    editor.SetFlora(true);
    editor.oSearch.setColumn(2);
    type(editor, "gre");
    EXPECT_EQ(editor.area()->order(), 3u);
}

// Quotes and operators in the list's folder, alias and names are data, never expression text.
TEST(PickerSearch, QuotesAndOperatorsInNamesAreOnlyData)
{
    PickEnv env;
    // The letters match the names, not the codes: records 1 and 2 have codes starting with AAA but
    // are found by "abc". Record 3 has a code starting with ABC, but its genus word is longer, and
    // record 4 has the searched text further on in its name, so both stay out.
    env.useList("O'Hara+1", {{1, "AAA-BBB", "x", "Ab'c\" .or. .t. one", "", "", false, 1, 1},
                             {2, "AAA-CCC", "x", "Ab'c\" .or. .t. two", "", "", false, 2, 0},
                             {3, "ABC-DDD", "x", "Ab'cd other", "", "", false, 3, 1},
                             {4, "ZZZ-ZZZ", "x", "Zz)(+' ab'c\" x", "", "", false, 4, 1}},
                {.isProtected = true});
    SPECIES s;
    s.SetFlora();
    type(s, "abc ");
    EXPECT_EQ(s.cFilter1, "Ab'c\" ");
    EXPECT_EQ(shown(*s.area()), (std::vector<int>{1, 2}));
    EXPECT_TRUE(s.area()->filterText().empty());
    // With all ten flags off, group 0 remains visible. Record 2 is the one row here with group 0,
    // so it alone passes both the group filter and the genus restriction.
    env.setting("SpeciesGroups", "Groups", "0,0,0,0,0,0,0,0,0,0");
    // The setting changed after SetFlora had read it, so GroupFilter() has to be called for the
    // new flags to count.
    s.GroupFilter();
    type(s, "abc ");
    EXPECT_EQ(shown(*s.area()), (std::vector<int>{2}));
    EXPECT_TRUE(s.area()->filterText().empty());
    // Takes away the group filter and the genus restriction together and returns to order 1, so
    // all four records are back in number order.
    s.ResetFlora();
    EXPECT_EQ(shown(*s.area()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.area()->order(), 1u);
}

// {"Groups", "Synonyms"} -> the numbers shown.
struct GroupCase {
    const char *name;
    std::string groups, synonyms;
    std::vector<int> shown;
};

class GroupFilter : public ::testing::TestWithParam<GroupCase>
{
};

TEST_P(GroupFilter, Shows)
{
    const GroupCase &c = GetParam();
    PickEnv env;
    // The added rows cover group 2, group 0, group 5 and a synonym in group 0, so that each flag
    // and the synonym setting can be told apart by the numbers shown.
    std::vector<SpeciesRow> rows = sampleRows(); // 1-5 group 1 (5 a synonym), 6 group 3
    rows.push_back({7, "CHARVUL", "Chara vulgaris", "Chara vulgaris", "", "", false, 7, 2});
    rows.push_back({8, "UNKNOWN", "Unknown", "Unknown", "", "", false, 8, 0});
    rows.push_back({9, "FUNGUS", "Fungus", "Fungus", "", "", false, 9, 5});
    rows.push_back({10, "SYN0", "Syn zero", "Syn zero", "", "", true, 8, 0});
    env.useList("Groups", rows);
    // An empty text in the case means the setting is not written at all, which tests the default
    // rather than an empty value in the file.
    if (!c.groups.empty()) env.setting("SpeciesGroups", "Groups", c.groups);
    if (!c.synonyms.empty()) env.setting("SpeciesGroups", "Synonyms", c.synonyms);
    SPECIES s;
    s.SetFlora();
    xbase::WorkArea &list = *s.area();
    list.setOrder(size_t(1));
    EXPECT_EQ(shown(list), c.shown);
    EXPECT_TRUE(list.filterText().empty());
}

// The flag at place n stands for group n, and group 0 passes in all cases. "0,0,1,0,1,..."
// therefore shows 6 and 9 plus 8 and 10. The two settings fall back separately: "1,0,0" is too
// short and gives the default groups, yet its "0" for synonyms still hides 5 and 10.
INSTANTIATE_TEST_SUITE_P(
    Picker, GroupFilter,
    ::testing::Values(GroupCase{"Defaults", "", "", {1, 2, 3, 4, 5, 6, 7, 8, 10}},
                      GroupCase{"VascularWithoutSynonyms", "1,0,0,0,0,0,0,0,0,0", "0", {1, 2, 3, 4, 8}},
                      GroupCase{"MossesAndFungi", "0,0,1,0,1,0,0,0,0,0", "1", {6, 8, 9, 10}},
                      GroupCase{"NoGroupShowsGroupZero", "0,0,0,0,0,0,0,0,0,0", "1", {8, 10}},
                      GroupCase{"MalformedGroupsAreTheDefault", "1,1,x", "1", {1, 2, 3, 4, 5, 6, 7, 8, 10}},
                      GroupCase{"TooFewFlagsAreTheDefault", "1,0,0", "0", {1, 2, 3, 4, 6, 7, 8}},
                      GroupCase{"InjectedTextIsTheDefault", "1') .or. .t. .or. ('", "", {1, 2, 3, 4, 5, 6, 7, 8, 10}},
                      GroupCase{"MalformedSynonymsAreTheDefault", "1,0,0,0,0,0,0,0,0,0", "no", {1, 2, 3, 4, 5, 8, 10}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PickerSettings, GroupSettingsRoundTrip)
{
    PickEnv env;
    GroupSettings g;
    g.groups = {false, true, false, false, false, true, false, false, false, true};
    g.synonyms = false;
    ASSERT_TRUE(writeGroupSettings(env.iniFile(), g));
    // The file is loaded anew, so the checks see the text that was stored: flags 2, 6 and 10 are
    // on, which gives ones at these places.
    platform::ProfileFile ini(env.iniFile());
    ini.load();
    EXPECT_EQ(ini.getString("SpeciesGroups", "Groups"), "0,1,0,0,0,1,0,0,0,1");
    EXPECT_EQ(ini.getString("SpeciesGroups", "Synonyms"), "0");
    EXPECT_EQ(readGroupSettings(env.iniFile()), g);
    EXPECT_EQ(groupDigits(g), "026");
}

// A short selection row with the number first and the layer second, as a number. The third
// argument of CheckSpecies gives the place of the layer counted from 1, so it is 2 for these rows.
xbase::Value row(int nr, int layer)
{
    return xbase::Value::array({xbase::Value::number(nr), xbase::Value::number(layer)});
}

// The layer is in third place here and is text, so CheckSpecies gets 3 and must match "6" with the
// number 6.
xbase::Value entryRow(int nr, const std::string &layer)
{
    return xbase::Value::array(
        {xbase::Value::number(nr), xbase::Value::character("x"), xbase::Value::character(layer)});
}

TEST(PickerCheck, DuplicatesByNumberAndLayer)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    s.aSpecies = {row(237, 6), row(234, 0)};
    EXPECT_TRUE(s.CheckSpecies(237, 1, 2));
    EXPECT_FALSE(s.CheckSpecies(237, 6, 2));
    // The row being modified is counted from 1 and left out of the comparison. Row 1 is 237 in
    // layer 6, so keeping its own values is allowed; with row 2 named instead, row 1 counts again
    // and the same values are refused.
    EXPECT_TRUE(s.CheckSpecies(237, 6, 2, true, 1)); // the row being modified
    EXPECT_FALSE(s.CheckSpecies(237, 6, 2, true, 2));
    s.aSpecies = {entryRow(237, "6")};
    EXPECT_TRUE(s.CheckSpecies(237, 1, 3));
    EXPECT_FALSE(s.CheckSpecies(237, 6, 3));
    // Three of the calls above return false, and each of them gives one alert.
    EXPECT_EQ(env.t.prompt.scripted.texts("alert"),
              std::vector<std::string>(3, "Species already selected"));
}

TEST(PickerCheck, ListWithoutLayersRefusesTheSpeciesWhateverTheLayer)
{
    PickEnv env;
    env.useList("Nolayer", sampleRows(), {.codeWidth = 8});
    SPECIES s;
    s.aSpecies = {row(1, 0)};
    // The selected row has layer 0 and the question is about layer 4. In a list with layers these
    // would differ; here the number alone decides.
    EXPECT_FALSE(s.CheckSpecies(1, 4, 2));
    EXPECT_TRUE(s.CheckSpecies(2, 4, 2));
}

// The species numbers of the selection in order. A row whose first element is no number, such as
// the placeholder, comes out as -1, so tests can tell it from a real species.
std::vector<int> numbers(const SPECIES &s)
{
    std::vector<int> out;
    for (const xbase::Value &v : s.aSpecies)
        out.push_back(v.arr()[0].isNumber() ? int(v.arr()[0].num()) : -1);
    return out;
}

TEST(PickerAdd, PositionedSpeciesWithItsRelatedRecords)
{
    PickEnv env;
    std::vector<SpeciesRow> rows = sampleRows(); // 5 is a synonym of 1
    // This record is a synonym with valid number 1, like sample record 5. Adding species 1 with
    // its relatives must therefore bring in 1, 5 and 7, and the placeholder row must go.
    rows.push_back({7, "POA-ANN", "Poa annua", "Poa annua subsp. x", "", "", true, 1, 1});
    env.useList("Related", rows);
    SPECIES s;
    s.aSpecies = {xbase::Value::array(selectPlaceholder())};
    s.SetFlora();
    type(s, "poaann");
    const uint32_t at = s.area()->recNo();
    s.AddSpecies(true, 7, 5, 50); // layer 6
    EXPECT_EQ(numbers(s), (std::vector<int>{1, 5, 7}));
    const xbase::Array &first = s.aSpecies[0].arr();
    ASSERT_EQ(first.size(), select_row::kSize);
    // The layer argument counts from 1: 7 is stored as layer 6 and also picks suffix 6 for the
    // name. The two values after it are stored as text, right-aligned in five places.
    EXPECT_EQ(first[1].num(), 6);
    EXPECT_EQ(first[2].str(), "    5");
    EXPECT_EQ(first[3].str(), "   50");
    EXPECT_EQ(first[4].str(), "Poa annua " + layerSuffixes()[6]);
    // The last element marks rows that came along as relatives: false for the species itself, true
    // for the synonyms.
    EXPECT_FALSE(first[8].logical());
    EXPECT_TRUE(s.aSpecies[1].arr()[8].logical());
    EXPECT_EQ(s.aSpecies[1].arr()[4].str(), "Poa annua var. reptans " + layerSuffixes()[6]);
    // The browse is where it was: the tag, the key range and the record.
    EXPECT_EQ(s.area()->order(), 3u);
    EXPECT_EQ(s.area()->recNo(), at);
    EXPECT_EQ(shown(*s.area()), (std::vector<int>{1, 5, 7}));
}

TEST(PickerAdd, RelatedForTheWholeListOnLoadedRows)
{
    PickEnv env;
    std::vector<SpeciesRow> rows = sampleRows();
    rows.push_back({7, "CALLVUL", "Calluna vulgaris", "Erica vulgaris", "", "", true, 3, 1});
    env.useList("Related", rows);
    const std::string file = env.t.env.root.path() + "numbers.txt";
    // The temporary stream is destroyed at the end of the statement, which closes the file, so
    // LoadFile reads complete contents.
    std::ofstream(file, std::ios::binary) << "3\n1\n";
    SPECIES s;
    s.aSpecies = {xbase::Value::array(selectPlaceholder())};
    s.SetFlora();
    EXPECT_EQ(s.LoadFile(file), 2);
    // Without further arguments the call works on the rows already loaded, not on the positioned
    // record. Numbers 3 and 1 each bring their synonym, 7 and 5.
    s.AddSpecies(true);
    // Sorted by VALID_NR, descending: 3's family, then 1's.
    EXPECT_EQ(numbers(s), (std::vector<int>{3, 7, 1, 5}));
    for (size_t i : {1u, 3u})
        EXPECT_TRUE(s.aSpecies[i].arr()[select_row::kRelated].logical());
    s.AddSpecies(false);
    EXPECT_EQ(numbers(s), (std::vector<int>{3, 1}));
    // Leaves one row and marks it as related, so removing the relatives would empty the selection.
    // The placeholder must take its place, because the selection always keeps one row here.
    s.aSpecies = {s.aSpecies[0]};
    s.aSpecies[0].arr()[select_row::kRelated] = xbase::Value::logical(true);
    s.AddSpecies(false);
    EXPECT_TRUE(s.Empty()); // the placeholder again
    EXPECT_EQ(s.aSpecies.size(), 1u);
}

struct LoadCase {
    const char *name;
    std::string bytes;
    std::vector<int> loaded;
};

class PickerLoadText : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(PickerLoadText, Lines)
{
    PickEnv env;
    env.useExample();
    const std::string file = env.t.env.root.path() + "numbers.lst";
    std::ofstream(file, std::ios::binary) << GetParam().bytes;
    SPECIES s;
    s.aSpecies = {xbase::Value::array(selectPlaceholder())};
    s.SetFlora();
    s.LoadFile(file);
    std::vector<int> expected = GetParam().loaded;
    // Nothing loaded leaves the placeholder, which numbers() reports as -1.
    if (expected.empty()) expected = {-1}; // the placeholder stays
    EXPECT_EQ(numbers(s), expected);
    EXPECT_TRUE(env.t.prompt.scripted.log.empty());
}

// A line counts as a whole: blanks around 237 are accepted, but "12x" is not read as 12. Numbers
// missing from the list, such as 99999 and 0, are passed over without a message and reading goes
// on to the next line.
INSTANTIATE_TEST_SUITE_P(Picker, PickerLoadText,
                         ::testing::Values(LoadCase{"Lf", "234\n237\n", {234, 237}},
                                           LoadCase{"CrLf", "234\r\n237\r\n", {234, 237}},
                                           LoadCase{"NoLastEnd", "234\r\n 237 ", {234, 237}},
                                           LoadCase{"NotNumbersSkipped", "abc\n12x\n\n-3\n234\n", {234}},
                                           LoadCase{"UnknownNumbersSkipped", "99999\n0\n1\n", {1}},
                                           LoadCase{"Empty", "", {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A picked FIFO loads nothing and does not wait for a writer (read in a child that may not).
TEST(PickerLoad, AFifoLoadsNothingAtOnce)
{
    PickEnv env;
    env.useExample();
    // The two endings lead to the text reader and the table reader, and neither may block on
    // opening the pipe.
    for (const char *name : {"pipe.lst", "pipe.dbf"}) {
        const std::string file = env.t.env.root.path() + name;
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        const int outcome = bounded_child::run([&] {
            SPECIES s;
            s.aSpecies = {xbase::Value::array(selectPlaceholder())};
            s.SetFlora();
            return s.LoadFile(file) == 0 && s.Empty() ? 0 : 1;
        });
        EXPECT_EQ(outcome, 0) << name << " (-1: hung)";
    }
}

TEST(PickerLoad, DbfWithACharacterFirstField)
{
    PickEnv env;
    env.useExample();
    const std::string file = env.t.env.root.path() + "Chosen.DBF";
    // Of the four records two can be loaded: 237 and the 234 with blanks around it. The "x" is no
    // number and 99998 is not in the list.
    const std::string out = toolOutput("/usr/bin/python3 -c \"import dbf, sys\n"
                                       "t = dbf.Table(sys.argv[1], 'NR C(8); NAME C(20)', dbf_type='db3')\n"
                                       "t.open(dbf.READ_WRITE)\n"
                                       "for r in [('237', 'a'), ('  234 ', 'b'), ('x', 'c'), ('99998', 'd')]: "
                                       "t.append(r)\n"
                                       "t.close()\" '" +
                                       file + "'");
    ASSERT_TRUE(std::filesystem::exists(file)) << out;
    SPECIES s;
    s.aSpecies = {xbase::Value::array(selectPlaceholder())};
    // Starts the browse on the letter tag, so the last check can show that looking up numbers gave
    // this tag back.
    s.nTag = 3;
    s.SetFlora();
    EXPECT_EQ(s.LoadFile(file), 2);
    EXPECT_EQ(numbers(s), (std::vector<int>{237, 234}));
    const xbase::Array &r = s.aSpecies[0].arr();
    ASSERT_EQ(r.size(), select_row::kSize);
    EXPECT_EQ(r[1].num(), 0);
    EXPECT_EQ(r[2].str(), "    0");
    EXPECT_EQ(r[3].str(), "24000");
    // A loaded row keeps the name padded to the full field width, whereas a row added from the
    // browse has it trimmed and followed by the layer suffix.
    EXPECT_EQ(r[4].str(), xbase::PadR("Poa annua", 56)); // the full 56 characters
    EXPECT_EQ(r[5].str(), "");
    EXPECT_FALSE(r[6].logical());
    EXPECT_EQ(r[7].num(), 237);
    EXPECT_FALSE(r[8].logical());
    EXPECT_EQ(s.area()->order(), 3u); // the browse's tag again
}

TEST(PickerLifecycle, ResetFloraLeavesTheListPlain)
{
    PickEnv env;
    env.useExample();
    SPECIES s;
    s.SetFlora();
    type(s, "poa ");
    ASSERT_FALSE(s.cFilter2.empty());
    s.ResetFlora();
    xbase::WorkArea &list = *s.area();
    EXPECT_EQ(list.order(), 1u);
    EXPECT_EQ(shown(list).size(), 479u);
    // The typed letters had limited the list on tag 3, so the full count is checked on that order
    // as well as on order 1.
    list.setOrder(size_t(3));
    EXPECT_EQ(shown(list).size(), 479u);
    EXPECT_FALSE(s.oFont);
}

} // namespace

namespace
{

TEST(PickerRows, ReadAScreenAtATimeWithinRangeAndFilter)
{
    PickEnv env;
    env.setting("SpeciesGroups", "Synonyms", "0");
    env.useExample();
    SPECIES s;
    s.SetFlora();
    type(s, "poa");
    const uint32_t at = s.area()->recNo();
    // The rows are read from the list as it stands, within the key range of "poa" and the filter.
    // Successive fetches continue where the last one stopped, and fetch returns how many rows it
    // added, 0 once the end is reached.
    SpeciesRows rows(s);
    EXPECT_EQ(rows.fetch(2), 2u);
    EXPECT_FALSE(rows.atEnd());
    const size_t more = rows.fetch(100);
    EXPECT_TRUE(rows.atEnd());
    EXPECT_EQ(rows.fetch(10), 0u);
    EXPECT_EQ(s.area()->recNo(), at); // the cursor is where it was
    const std::vector<std::string> names = shownNames(s);
    ASSERT_EQ(rows.size(), 2 + more);
    ASSERT_EQ(names.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.row(i).cName, names[i]);
        EXPECT_FALSE(rows.row(i).lSynonym); // synonyms are filtered out
        EXPECT_EQ(abbreviatKey(rows.row(i).cName).substr(0, 3), "POA");
    }
    // A record far down the whole list is found by reading on to it.
    type(s, "\x1b");
    s.area()->goBottom();
    const uint32_t last = s.area()->recNo();
    // The rows read so far belong to the old key range, so they are dropped before reading the
    // list that Escape has opened up again.
    rows.reset();
    const std::optional<size_t> row = rows.locate(last, 16);
    ASSERT_TRUE(row);
    EXPECT_EQ(rows.row(*row).recno, last);
    // Reading stopped at the end of the list, so the last record is also the last row held.
    EXPECT_EQ(*row + 1, rows.size());
    s.area()->goTo(1);
    // A record number the list does not have gives no row, rather than the nearest one.
    EXPECT_FALSE(SpeciesRows(s).locate(99999));
}

} // namespace
