// The SORT table import into an empty database: header rows into fields (a new one added),
// species by name or by hand, layer codes with an excluded layer, absent cells, relevés
// numbered by column without a number row, the refusal of a number met twice, the saved
// mapping after two imports, and the field-name check.
#include <gtest/gtest.h>

#include "headtable_env.h"
#include "import/sort_table.h"

using header_import_test::HeadEnv;
using importing::TSORT;

namespace
{

// The sort program's table: names in OEM (0x81 is u-umlaut), "^hl" a layer code, "." absent.
std::string sortFile(const std::string &numberRow)
{
    // SORT stands on the third line, which the import checks. numberRow goes in above the header
    // rows: an empty text leaves it out, and a row without a name in its first cell gives no
    // relevé numbers. The escape \x81 ends at the l of "ller", since l is no hex digit.
    return "Tabelle Wiesen\r\n\r\nSORT 4.0\r\nKopf\tx\tx\r\n----------\r\n" + numberRow +
           "Hoehe\t\t120\t1,5\t\r\nAutor\t\tM\x81ller\tX\t\r\n\r\nArtname\t\t\t\t\r\n"
           "Festuca rubra\t\t1\t.\t+\r\nQuercus robur^hl\t\tr\t\t\r\nQuercus robur^t1\t\t+\t\t\r\n"
           "Unknown plant\t\t+\tr\t\r\n";
}

// Fixture for the import with its dialog replaced. IMP_SORT opens the fake dialog, which calls
// fill with the table just read, so the checks on the loaded table and the import itself take
// place inside fill.
class SortTable : public ::testing::Test
{
  protected:
    HeadEnv t;

    struct FakeSortWindows : importing::SortWindows {
        std::function<void(TSORT &)> fill;
        std::optional<size_t> scan(const std::vector<std::pair<size_t, std::string>> &) override { return {}; }
        void dialog(TSORT &sort) override
        {
            if (fill) fill(sort);
        }
    } windows;

    // The installed pointer is to a member of this fixture, so TearDown has to withdraw it before
    // the object goes.
    void SetUp() override { importing::installSortWindows(&windows); }
    void TearDown() override { importing::installSortWindows(nullptr); }

    // Maps the rows as a user would: Hoehe to a new field, Autor to F2, the unknown plant by
    // hand, hl excluded, t1 the first tree layer, the first cover scale; then imports.
    void fillAndImport(TSORT &s)
    {
        // A test may have loaded the species already to check them; the flag keeps them from being
        // loaded a second time.
        if (!s.lLoaded) s.LoadSpecies();
        for (auto &f : s.aFields) {
            if (f.sortName == "Hoehe") f.field = "HOEHE";
            if (f.sortName == "Autor") f.field = "F2";
            if (f.sortName == "Aufnahme") f.field = "RELEVE_NR";
        }
        // Festuca rubra is left alone, as it was found by name. The two others get a number and a
        // name as if typed in; the name need not fit the plant, and the mapping test looks for it
        // as given here.
        for (auto &sp : s.aSpecies)
            if (sp.sortName == "Unknown plant") sp.nr = 101, sp.name = "Achillea millefolium";
            else if (sp.sortName == "Quercus robur") sp.nr = 104, sp.name = "Agrostis tenuis";
        // -1 leaves the rows of a layer out. The other code, t1, becomes layer 1.
        for (auto &l : s.aLayers)
            l.layer = l.code == "hl" ? -1 : 1;
        s.SetCover("02");
        EXPECT_TRUE(s.Import(nullptr));
    }
};

} // namespace

TEST_F(SortTable, HeaderAndSpeciesRowsNumberedByColumn)
{
    const auto db = t.target();
    // The number row has column letters but no name, so it is not offered as a field, and the
    // relevés get 1, 2 and 3 from their columns.
    const std::string file = t.write("wiese.tab", sortFile("\t\tA\tB\tC\r\n"));
    windows.fill = [&](TSORT &s) {
        // Counted from 0: the name is in column 0, column 1 is empty and the first relevé is in
        // column 2.
        EXPECT_EQ(s.nStartColReleves, 2u);
        ASSERT_EQ(s.aFields.size(), 2u);
        EXPECT_EQ(s.aFields[0].sortName, "Hoehe");
        // The comma in 1,5 gives one decimal, and 120 then needs five places as 120.0.
        EXPECT_EQ(std::tie(s.aFields[0].type, s.aFields[0].width, s.aFields[0].decimals),
                  std::make_tuple('N', 5, 1));
        EXPECT_EQ(s.aFields[1].sortName, "Autor");
        EXPECT_EQ(s.aFields[1].type, 'C');
        s.LoadSpecies();
        // Four species rows make three species: Quercus robur^hl and Quercus robur^t1 share one
        // entry, with the layer code split off.
        ASSERT_EQ(s.aSpecies.size(), 3u);
        EXPECT_EQ(s.aSpecies[0].sortName, "Festuca rubra");
        EXPECT_EQ(s.aSpecies[0].nr, 103);
        // 0 marks a species that was not found by name and waits for a number.
        EXPECT_EQ(s.aSpecies[2].nr, 0);
        fillAndImport(s);
    };
    t.scripted().paths = {file};
    importing::IMP_SORT();
    EXPECT_TRUE(t.alerts().empty()) << ::testing::PrintToString(t.alerts());
    // Müller is cut to four characters in F2 with its OEM byte kept. The empty cells of the third
    // column leave HOEHE and F2 blank, but relevé 3 is still made.
    EXPECT_EQ(t.header({"RELEVE_NR", "COVERSCALE", "HOEHE", "F2"}),
              (std::vector<std::string>{"RELEVE_NR=1|COVERSCALE=02|HOEHE=120.0|F2=M\x81ll",
                                        "RELEVE_NR=2|COVERSCALE=02|HOEHE=1.5|F2=X",
                                        "RELEVE_NR=3|COVERSCALE=02|HOEHE=|F2="}));
    // Records follow the rows of the file. The hl row of Quercus robur is missing because its
    // layer was excluded, the t1 row has layer 1, and a point or an empty cell makes no record.
    EXPECT_EQ(HeadEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR", "LAYER", "COVER_CODE"}),
              (std::vector<std::string>{"RELEVE_NR=3|SPECIES_NR=103|LAYER=0|COVER_CODE=+",
                                        "RELEVE_NR=1|SPECIES_NR=104|LAYER=1|COVER_CODE=+",
                                        "RELEVE_NR=1|SPECIES_NR=101|LAYER=0|COVER_CODE=+",
                                        "RELEVE_NR=2|SPECIES_NR=101|LAYER=0|COVER_CODE=r"}));
}

TEST_F(SortTable, ANumberTwiceWritesNothing)
{
    const auto db = t.target();
    const auto before = HeadEnv::snapshot(db->path);
    windows.fill = [&](TSORT &s) {
        s.LoadSpecies();
        // With a name in its first cell the number row is offered as a field, and mapping it to
        // RELEVE_NR takes the numbers from the file instead of the columns.
        for (auto &f : s.aFields)
            if (f.sortName == "Aufnahme") f.field = "RELEVE_NR";
        s.SetCover("02");
        EXPECT_FALSE(s.Import(nullptr));
    };
    // The first and the third column both have number 7. Import has to find this before its first
    // write, as the snapshots before and after must be equal.
    t.scripted().paths = {t.write("twice.tab", sortFile("Aufnahme\t\t7\t8\t7\r\n"))};
    importing::IMP_SORT();
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Releve number 7 exists more that once\nImport will be aborted!"});
    EXPECT_EQ(HeadEnv::snapshot(db->path), before);
}

TEST_F(SortTable, TheMappingFileAfterTwoImports)
{
    t.target();
    // The mapping is written before the first import. The stream is a temporary that closes at the
    // end of its statement, so the file is complete when IMP_SORT reads it.
    const std::string mapping = TSORT::mappingFile();
    // Sections are read by order, whatever their names.
    std::ofstream(mapping, std::ios::binary) << "[A]\r\n;x\r\nPlotsize = SIZE\r\n[B]\r\n;y\r\nOld herb = 102; Agrostis\r\n"
                                                "[C]\r\n;z\r\nml = 9\r\n";
    // The saved entries are already loaded when the dialog opens, even those for names that the
    // SORT file does not contain.
    windows.fill = [&](TSORT &s) {
        EXPECT_EQ(s.hFields.at("Plotsize"), "SIZE");
        EXPECT_EQ(s.hSpecies.at("Old herb"), 102);
        EXPECT_EQ(s.hLayers.at("ml"), 9);
        fillAndImport(s);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        t.scripted().paths = {t.write("wiese.tab", sortFile("\t\tA\tB\tC\r\n"))};
        // Runs inside the loop because the first round must have saved its mapping. Nothing is
        // imported this time; the mapping is saved again to show that loading and saving lose
        // nothing.
        if (round == 1) {
            // The second import offers the hand-made number of the first.
            windows.fill = [&](TSORT &s) {
                s.LoadSpecies();
                EXPECT_EQ(s.aSpecies[2].nr, 101);
                EXPECT_EQ(s.aSpecies[2].name, "Achillea millefolium");
                EXPECT_EQ(s.aFields[0].field, "HOEHE");
                EXPECT_TRUE(s.SaveMapping());
            };
            // The first round filled the database, and the import accepts only an empty one, so a
            // new target is made.
            database::CLOSEDATABASE();
            std::filesystem::remove_all(t.access().cLocPwDir + "target");
            t.g().aDbfNames.clear();
            t.target();
        }
        importing::IMP_SORT();
    }
    // Sections get their fixed names and comment lines back, with the entries sorted by name.
    // Entries not used by this file (Plotsize, Old herb, ml) are kept. The name behind 102 is
    // completed from "Agrostis" to "Agrostis capillaris", while the hand-made 104 keeps its typed
    // name. Festuca rubra, found by name, is not stored.
    EXPECT_EQ(HeadEnv::slurp(mapping),
              "[FIELDS]\r\n;SORT field = PW field\r\nAutor = F2\r\nHoehe = HOEHE\r\nPlotsize = SIZE\r\n"
              "[SPECIES]\r\n;SORT species name = PW species nr; PW species name\r\nOld herb = 102; Agrostis capillaris\r\n"
              "Quercus robur = 104; Agrostis tenuis\r\nUnknown plant = 101; Achillea millefolium\r\n"
              "[LAYERS]\r\n;SORT vegetation layer = PW vegetation layer\r\nhl = -1\r\nml = 9\r\nt1 = 1\r\n");
}

TEST_F(SortTable, FieldNamesAndRefusals)
{
    t.target();
    TSORT s(t.write("wiese.tab", sortFile("\t\tA\tB\tC\r\n")));
    ASSERT_TRUE(s.lCorrectFile);
    // Row 0 already uses PLOT, and row 1 is the one being named. So "plot" clashes with row 0,
    // whatever the case of its letters.
    s.aFields = {{"a", "PLOT"}, {"b", ""}};
    struct Case {
        const char *name;
        std::optional<std::string> fault;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"A0B", std::nullopt},
        {"0AB", "First character can not be numeric"},
        {"A^B", "Illegal character in field ('^')"},
        {"A-B", "Illegal character in field ('-')"},
        {"plot", "Field name already in use"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.CorrectFieldName(c.name, 1), c.fault) << c.name;
    // Accepted, but with a reminder. The list of messages holds just this one, so the names tried
    // above gave none.
    EXPECT_EQ(s.CorrectFieldName("RELEVE_NR", 1), std::nullopt);
    EXPECT_EQ(t.scripted().texts("info"), std::vector<std::string>{"Please note that the releve numbers must be unique"});

    // Refused before the dialog: a database with relevés, a file that is not SORT's.
    struct Refusal {
        bool withReleves;
        std::string text;
        std::vector<std::string> alerts;
    };
    // The first file is a good one, so that refusal comes from the relevé in the database. The
    // second has TABLE in place of SORT on its third line; the third has SORT, but no tab in the
    // line below it.
    const Refusal refusals[] = {
        {true, sortFile(""), {"Sorry, you can only import SORT data into an EMPTY database!"}},
        {false, "a\r\nb\r\nTABLE\r\nx\ty\r\n",
         {"Sorry, but this file lacks the proper header. Please check the manual for information",
          "Sorry, this is not a proper input file!"}},
        {false, "a\r\nb\r\nSORT\r\nxy\r\n",
         {"Sorry, but this file lacks the proper header. Please check the manual for information",
          "Sorry, this is not a proper input file!"}},
    };
    // Each case gets its own database. The old target folder has to go first, because the test has
    // already made one there.
    for (const Refusal &r : refusals) {
        database::CLOSEDATABASE();
        t.g().aDbfNames.clear();
        if (r.withReleves) t.plots({{1}});
        else {
            std::filesystem::remove_all(t.access().cLocPwDir + "target");
            t.target();
        }
        const auto before = HeadEnv::snapshot(t.g().aDbfSels.front()->path);
        t.scripted().log.clear();
        t.scripted().paths = {t.write("bad.tab", r.text)};
        // Replaces the handler so that a dialog opened in spite of the refusal fails the test.
        windows.fill = [](TSORT &) { ADD_FAILURE() << "the dialog opened"; };
        importing::IMP_SORT();
        EXPECT_EQ(t.alerts(), r.alerts);
        EXPECT_EQ(HeadEnv::snapshot(t.g().aDbfSels.front()->path), before);
        t.scripted().paths.clear();
    }
}
