// Loading hand-made dictionaries: the header rows completed to 18 columns, popup tables and
// their index files made or mended, the cover-scale list's pseudo-scales, duplicate codes,
// Windows paths in files.dbf, the renamed aspect list, and every message that ends the load.
#include "core/test_dict_env.h"

#include "core/dbfaccess.h"

#include <fstream>

namespace
{

using namespace dict_test;
using core::dictLogical;
using core::dictNumber;
using core::dictText;

TEST(DictLoad, FifteenColumnDictionaryCompletesItsHeaderRows)
{
    DictEnv t;
    SmallDictionary d;
    // The file then ends at FIELD_LIST, so the load has to supply the last three columns itself.
    d.dicColumns = 15;
    d.write(t.popup());
    ASSERT_TRUE(t.load());
    // aDict is indexed by file number less one: 1 is the header table, file 2.
    const auto &header = t.g().aDict[1];
    ASSERT_EQ(header.size(), 36u);
    for (size_t i = 0; i < header.size(); ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_EQ(header[i].size(), core::kDicColumns);
        // Only the sixth field, COVERSCALE, is marked in this column; the other 35 are false.
        EXPECT_EQ(dictLogical(header[i], core::kDicObli), i + 1 == 6);
        EXPECT_EQ(dictNumber(header[i], core::kDicForm), 0);
        EXPECT_FALSE(dictLogical(header[i], core::kDicExcl));
    }
    EXPECT_EQ(dictNumber(header[35], core::kDicList), 0); // REMARKS named list 7
    // Other tables keep the columns they have.
    EXPECT_EQ(t.g().aDict[2][0].size(), 15u);
    // Row 1 of file 3 is SPECIES_NR, written with the description "SPECIES_NR label", so the text
    // found here was put in by the load.
    EXPECT_EQ(dictText(t.g().aDict[2][1], core::kDicDesc), "Species");
}

TEST(DictLoad, OneTagIndexIsMadeAgainWithTwo)
{
    DictEnv t;
    SmallDictionary d;
    d.write(t.popup());
    {
        // The inner block ends the life of this workspace before the load opens the same table and
        // replaces its index.
        xbase::Workspace ws;
        xbase::WorkArea &area = ws.open(t.popup() + "authors.dbf", "a", {false, false});
        ASSERT_TRUE(area.createTag(t.popup() + "authors.cdx", {"CODE", "CODE", ""}));
    }
    // Confirms the starting point; without it the test could pass on an index that had both tags
    // from the beginning.
    ASSERT_EQ(t.tagsOf(t.popup() + "authors.dbf"), std::vector<std::string>{"CODE"});
    ASSERT_TRUE(t.load());
    // Both tags must be there, in this order: the code first, then the description.
    EXPECT_EQ(t.tagsOf(t.popup() + "authors.dbf"), (std::vector<std::string>{"CODE", "DESCRIPTIO"}));
    // Loaded in the order of the row's tag: by description.
    EXPECT_EQ(codes(t.g().aHelpLst[1]), (std::vector<std::string>{"0001", "0002"}));
}

// A lost list table is made from its dictionary rows; a list whose name ends in SYNTAXA gets
// a description of at least 56 characters.
TEST(DictLoad, MissingPopupTableIsMadeFromItsRows)
{
    DictEnv t;
    SmallDictionary d;
    // No table is added to lists for this entry, so write leaves mysyntaxa.dbf out and the load
    // has to make it.
    d.files.push_back({8, "mysyntaxa", "Syntaxa", "CODE", true, 3});
    d.dic.push_back({8, "CODE", 'C', 7});
    d.dic.push_back({8, "DESCRIPTIO", 'C', 20});
    d.dic.push_back({8, "GROUP", 'N', 3});
    d.write(t.popup());
    // The table is written first and then removed, so its files.dbf entry and its dictionary rows
    // are still there to make it from.
    std::filesystem::remove(t.popup() + "authors.dbf");
    ASSERT_TRUE(t.load());
    // Making a lost table is silent: neither an alert nor a stop message may appear.
    EXPECT_TRUE(t.scripted().texts("alert").empty() && t.scripted().texts("stop").empty());
    auto structure = [&](const char *table) { return xbase::DbfTable::open(t.popup() + table)->dbStruct(); };
    EXPECT_EQ(structure("authors.dbf"), (xbase::DbStruct{{"CODE", 'C', 4, 0}, {"DESCRIPTIO", 'C', 30, 0}}));
    // Only the description is widened, from 20 to 56; CODE and GROUP keep their dictionary sizes.
    // The authors table above keeps its 30 because its name has no such ending.
    EXPECT_EQ(structure("mysyntaxa.dbf"),
              (xbase::DbStruct{{"CODE", 'C', 7, 0}, {"DESCRIPTIO", 'C', 56, 0}, {"GROUP", 'N', 3, 0}}));
    // The list array reaches up to position 3, and a table that was just made contributes an empty
    // list there.
    ASSERT_EQ(t.g().aHelpLst.size(), 3u);
    EXPECT_TRUE(t.g().aHelpLst[1].empty() && t.g().aHelpLst[2].empty());
}

TEST(DictLoad, DuplicateCodesAreLoggedOnlyByTheManagersCheck)
{
    struct Case {
        const char *what;
        bool check;
        int level;
        std::vector<std::string> lines;
    };
    // The message needs both conditions, the check asked for and level 0. Each of the other two
    // cases drops one of them and expects an empty log.
    const std::vector<Case> cases = {
        {"manager's check", true, 0, {"Duplicated code '0001' in popup Authors"}},
        {"plain load", false, 0, {}},
        {"check by another level", true, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DictEnv t;
        SmallDictionary d;
        // Code 0001 appears twice under different descriptions, with another code between the two.
        d.lists[2] = listSource("authors", 4, {{"0001", "Abels"}, {"0002", "Bakker"}, {"0001", "Cools"}});
        d.write(t.popup());
        t.access().nLevel = c.level;
        ASSERT_TRUE(t.load(c.check));
        EXPECT_EQ(t.logLines(), c.lines);
        // Duplicates are reported at most, never removed. In description order Abels, Bakker,
        // Cools the codes read 0001, 0002, 0001 in every case.
        EXPECT_EQ(codes(t.g().aHelpLst[1]), (std::vector<std::string>{"0001", "0002", "0001"}));
    }
}

TEST(DictLoad, ListRowsAreTrimmedConvertedAndFormatted)
{
    DictEnv t;
    SmallDictionary d;
    // Code " 7" left-trimmed only; the description converted from OEM (0x82) to ANSI (0xE9).
    d.lists[2] = listSource("authors", 4, {{"  7 ", "Caf\x82"}, {"", "skipped: no code"}});
    d.write(t.popup());
    ASSERT_TRUE(t.load());
    // The second row has a blank code and is left out, although it has a description.
    ASSERT_EQ(t.g().aHelpLst[1].size(), 1u);
    // The stored code is four characters wide, two blanks, 7 and a blank; the trailing one
    // survives. The test reads the text directly because codes() would trim it.
    EXPECT_EQ(dictText(t.g().aHelpLst[1][0], 0), "7 ");
    EXPECT_EQ(dictText(t.g().aHelpLst[1][0], 1), "Caf\xE9");
}

TEST(DictLoad, NumericCodesWithAPointPictureAreFormatted)
{
    DictEnv t;
    SmallDictionary d;
    // The numeric CODE column replaces the usual character one, so the dictionary row has to be
    // changed to match it below.
    d.lists[2] = core::TableSource{"authors",
                                   {{"CODE", 'N', 5, 2}, {"DESCRIPTIO", 'C', 30, 0}},
                                   {{Value::number(1.5, 5, 2), Value::character("one and a half")}}};
    // The empty string fills eval, which comes first in DicRow, so that "99.99" lands in display.
    for (auto &row : d.dic)
        if (row.file == 7 && row.name == "CODE") row = {7, "CODE", 'N', 5, 2, "", "99.99"};
    d.write(t.popup());
    ASSERT_TRUE(t.load());
    // The number becomes text as wide as the picture: 1.5 gives five characters, with a leading
    // blank and two decimals.
    EXPECT_EQ(dictText(t.g().aHelpLst[1][0], 0), " 1.50");
}

TEST(DictLoad, CoverScaleListGainsPseudoScalesAndIsSorted)
{
    struct Case {
        const char *what;
        std::vector<std::string> codes;
        std::vector<std::string> expected;
    };
    // The load adds what is missing of 98 and 99 and sorts the result. The last case shows the
    // limit: with A1 after it, an existing 99 does not stop a second one from being added, so the
    // list holds 99 twice.
    const std::vector<Case> cases = {
        {"neither", {"02", "01"}, {"01", "02", "98", "99"}},
        {"99 last", {"01", "99"}, {"01", "98", "99"}},
        {"98 present", {"98", "01"}, {"01", "98", "99"}},
        {"a code after 99", {"99", "A1"}, {"98", "99", "99", "A1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DictEnv t;
        SmallDictionary d;
        core::TableSource &scales = d.lists[1];
        // Has to be a copy, since the rows are cleared on the next line. Each test row then
        // differs from it in the code only.
        const xbase::Array model = scales.rows[0];
        scales.rows.clear();
        for (const std::string &code : c.codes) {
            xbase::Array row = model;
            row[0] = Value::character(code);
            scales.rows.push_back(row);
        }
        d.write(t.popup());
        ASSERT_TRUE(t.load());
        // The cover scales have array position 1, hence index 0.
        EXPECT_EQ(codes(t.g().aHelpLst[0]), c.expected);
    }
}

TEST(DictLoad, CoverScaleRowsEndAtTheirFirstEmptyCode)
{
    DictEnv t;
    SmallDictionary d;
    d.write(t.popup());
    ASSERT_TRUE(t.load());
    const auto &scales = t.g().aHelpLst[0];
    // Fixes the order first, because the checks below address the scales by index.
    ASSERT_EQ(codes(scales), (std::vector<std::string>{"00", "01", "02", "98", "99"}));
    // A loaded row has three columns plus two for each class, so no class, one class and two
    // classes give 3, 5 and 7.
    EXPECT_EQ(scales[0].size(), 3u); // "00": no classes
    EXPECT_EQ(scales[1].size(), 5u); // one class, the second code empty
    ASSERT_EQ(scales[2].size(), 7u);
    EXPECT_EQ(scales[2][3].str(), "r "); // codes as stored
    // The description also keeps its stored width: 14 characters and 16 blanks make the 30 of the
    // column.
    EXPECT_EQ(scales[2][1].str(), std::string("Braun-Blanquet") + std::string(16, ' '));
    // The added pseudo-scales have no classes either, so they end after the third column like
    // "00".
    EXPECT_EQ(scales[3].size(), 3u);
    EXPECT_EQ(dictText(scales[3], 1), "Numbers (< 65025)");
    EXPECT_EQ(dictText(scales[4], 1), "Numbers (< 24000)");
}

// A FILE_NAME written on Windows names the table in the dictionary folder.
TEST(DictLoad, WindowsPathsNameTablesOfTheDictionaryFolder)
{
    DictEnv t;
    SmallDictionary d;
    // Index 6 is the authors entry, now with a drive, folders and upper case, while write still
    // stores the table as authors.dbf.
    d.files[6] = {7, "C:\\PLOTWIN\\POPUP\\AUTHORS", "Authors", "DESCRIPTIO", true, 2, false};
    d.write(t.popup());
    ASSERT_TRUE(t.load());
    // The folders from the row are dropped and the dictionary folder put in front; the name keeps
    // the case it was stored in.
    EXPECT_EQ(dictText(t.g().aFiles[6], core::kFilesName), t.popup() + "AUTHORS");
    EXPECT_EQ(codes(t.g().aHelpLst[1]), (std::vector<std::string>{"0001", "0002"}));
    EXPECT_FALSE(std::filesystem::exists(t.popup() + "AUTHORS.dbf")); // found, not made again
}

TEST(DictLoad, FileNameOfRow)
{
    // Drive and folders are cut at a backslash or at the colon of a drive, and trailing blanks go.
    // A path with forward slashes comes through whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\PLOTWIN\\POPUP\\PWSCALE", "PWSCALE"},
        {"pwscale   ", "pwscale"},
        {"..\\lists\\aspect", "aspect"},
        {"D:AUTHORS", "AUTHORS"},
        {"/srv/lists/aspect", "/srv/lists/aspect"}};
    for (const auto &[stored, name] : cases)
        EXPECT_EQ(core::fileNameOfRow(stored), name) << stored;
}

TEST(DictLoad, ExpositListTakesThePlaceOfAspect)
{
    DictEnv t;
    SmallDictionary d;
    // Adds entries 8 to 11 with aspect as the last, number 11. The three before it have no array
    // position and no table of their own.
    for (int nr = 8; nr <= 11; ++nr) {
        const std::string name = nr == 11 ? "aspect" : "list" + std::to_string(nr);
        d.files.push_back({nr, name, name, "", false, 0});
        d.dic.push_back({nr, "CODE", 'C', 3});
        d.dic.push_back({nr, "DESCRIPTIO", 'C', 20});
    }
    // The last entry pushed is aspect, so it alone gets a place in the list array, position 3.
    d.files.back().arrayPos = 3;
    // The old and the new table hold different codes, so the loaded list tells which of them was
    // read.
    d.lists.push_back(listSource("aspect", 3, {{"X", "old"}}));
    d.lists.push_back(listSource("exposit", 3, {{"N", "North"}, {"S", "South"}}));
    d.write(t.popup());
    // This table has no row in files.dbf; it just lies in the folder, and the load is expected to
    // remove it.
    core::writeTableSource(listSource("hlplists", 3, {}), t.popup());
    ASSERT_TRUE(t.load());
    // The rows of exposit appear in the place of aspect; an "X" here would mean the old table was
    // loaded.
    EXPECT_EQ(codes(t.g().aHelpLst[2]), (std::vector<std::string>{"N", "S"}));
    EXPECT_FALSE(std::filesystem::exists(t.popup() + "exposit.dbf"));
    EXPECT_FALSE(std::filesystem::exists(t.popup() + "hlplists.dbf"));
}

// Each table the dictionary cannot do without ends the program with its message.
TEST(DictLoad, FatalMessages)
{
    struct Case {
        const char *what;
        // Runs on the finished dictionary, after write and before load, and gets the popup folder.
        std::function<void(const std::string &popup)> damage;
        std::string message; // after the popup folder
    };
    const std::vector<Case> cases = {
        {"no files.dbf", [](const std::string &p) { std::filesystem::remove(p + "files.dbf"); },
         "files.dbf could not be opened"},
        {"no dbasedic.dbf", [](const std::string &p) { std::filesystem::remove(p + "dbasedic.dbf"); },
         "dbasedic.dbf not found"},
        {"a list table that is no table",
         [](const std::string &p) {
             // The stream is a temporary, so the text is written and the file closed at the end of
             // the statement, before the load looks at it.
             std::filesystem::remove(p + "authors.dbf");
             std::ofstream(p + "authors.dbf") << "not a table";
         },
         "authors.dbf could not be opened"},
        {"a list without dictionary rows or table",
         [](const std::string &p) {
             // Builds files.dbf anew from the default rows plus a copy of the last one, renamed
             // orphan and numbered 8. No dictionary row has file 8 and no such table exists, so
             // the load has nothing to make it from.
             core::TableSource files = filesSource(SmallDictionary().files);
             files.rows.push_back(files.rows.back());
             files.rows.back()[1] = Value::character("orphan");
             files.rows.back()[0] = Value::number(8);
             // The dictionary's own files.dbf is removed first, then written again with the extra
             // row.
             std::filesystem::remove(p + "files.dbf");
             core::writeTableSource(files, p);
         },
         "orphan.dbf could not be opened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DictEnv t;
        SmallDictionary d;
        d.write(t.popup());
        c.damage(t.popup());
        EXPECT_FALSE(t.load());
        // The whole list of stop messages is compared, so a second message would fail the case as
        // well.
        EXPECT_EQ(t.scripted().texts("stop"), std::vector<std::string>{"File " + t.popup() + c.message});
        // The quit handler only counts, so load returns; the count shows that the end was asked
        // for exactly once.
        EXPECT_EQ(t.quits, 1);
        EXPECT_EQ(core::workspace().aliases(), std::vector<std::string>{}); // nothing left open
    }
}

} // namespace
