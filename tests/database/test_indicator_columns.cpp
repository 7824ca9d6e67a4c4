// The indicator columns over a real database and species list with an ecological database:
// the stored statistics against R's weighted.mean, median and the weighted deviation, the
// group and layer filters, a relevé without values, and a short alias that makes no field name.
#include "database/test_rebuild_env.h"

#include <gtest/gtest.h>

#include "database/quiet_meter.h"
#include "database/species_rows.h"

#include "core/arrayfile.h"
#include "core/cover.h"
#include "core/global_ports.h"
#include "database/header_columns.h"
#include "database/header_fillers.h"
#include "database/tindicator.h"
#include "platform/tool_output.h"
#include "species/flora.h"
#include "species/flora_eco.h"

#include <fstream>
#include <map>
#include <sstream>

namespace
{

using namespace rebuild_test;
using xbase::Value;

// One species, spread by the fixture over three tables: the group goes to the species list, f and
// moisture to the ecological table, and the stenocity to a table of its own. A stenocity of 0
// stands for a species without a value.
struct Species {
    int nr;
    int group;
    std::string f; // the indicator value as the ecological table holds it
    int moisture;  // SG_VOCHT
    int stenocity;
};

// Species 1-3 vascular plants with F 4, 6, 8; 4 a moss with "7a"; 5 a lichen with "-".
// Moisture class 7 of species 3 is outside the classes.
const std::vector<Species> kSpecies = {
    {1, 1, "4", 2, 60}, {2, 1, "6", 2, 40}, {3, 1, "8", 7, 0}, {4, 3, "7a", 0, 50}, {5, 4, "-", 5, 0}};
// The order matters: the settings rows follow it, and the species group form picks its fields by
// position here, so {0, 3} means SG_VOCHT and SG_ZOUT.
const std::vector<std::string> kGroupFields = {"SG_VOCHT", "SG_TROFIE", "SG_ZUURG", "SG_ZOUT"};

// The constructor writes the species list "Alpha" with its ecological tables and makes it the
// current list. A test then calls open() to add the relevés and connect the two. The expected
// figures in the tests all derive from kSpecies and the rows in open(), so a change to either
// changes them.
class IndicatorColumns : public ::testing::Test
{
  protected:
    IndicatorColumns()
    {
        // The directory has to be set before the scan below, which looks for the lists in it.
        t.access().cFloraDir = t.access().cLocPwDir + "species/";
        const std::string list = t.access().cFloraDir + "Alpha/";
        std::filesystem::create_directories(list);
        xbase::DbfTable::create(list + "species.dbf", {{"SPECIES_NR", 'N', 5, 0},
                                                       {"LETTERCODE", 'C', 7, 0},
                                                       {"SHORTNAME", 'C', 22, 0},
                                                       {"ABBREVIAT", 'C', 56, 0},
                                                       {"SYNONYM", 'L', 1, 0},
                                                       {"VALID_NR", 'N', 5, 0},
                                                       {"GROUP", 'N', 1, 0}});
        xbase::DbStruct eco{{"SPECIES_NR", 'N', 5, 0}, {"F", 'C', 2, 0}};
        for (const std::string &g : kGroupFields)
            eco.push_back({g, 'N', 2, 0});
        xbase::DbfTable::create(list + "ecodbase.dbf", eco);
        xbase::DbfTable::create(list + "stenocity.dbf",
                                {{"SPECIES_NR", 'N', 5, 0}, {"STENOCITY", 'N', 3, 0}});
        {
            // Inside this block eco is the open table and hides the field structure of the same
            // name.
            auto species = xbase::DbfTable::open(list + "species.dbf", {false, false});
            auto eco = xbase::DbfTable::open(list + "ecodbase.dbf", {false, false});
            auto steno = xbase::DbfTable::open(list + "stenocity.dbf", {false, false});
            for (const Species &s : kSpecies) {
                species->appendBlank();
                species->put("SPECIES_NR", Value::number(s.nr, 5));
                species->put("LETTERCODE", Value::character("SP" + std::to_string(s.nr)));
                species->put("SHORTNAME", Value::character("Species " + std::to_string(s.nr)));
                species->put("ABBREVIAT", Value::character("Species " + std::to_string(s.nr)));
                species->put("SYNONYM", Value::logical(false));
                species->put("VALID_NR", Value::number(s.nr, 5));
                species->put("GROUP", Value::number(s.group, 1));
                eco->appendBlank();
                eco->put("SPECIES_NR", Value::number(s.nr, 5));
                eco->put("F", Value::character(s.f));
                // SG_VOCHT gets the moisture class of the species; the three other fields hold 1
                // for all species, which is why SG_ZOUT_1 comes to 100 % in the test of the
                // shares.
                for (const std::string &g : kGroupFields)
                    eco->put(g, Value::number(g == "SG_VOCHT" ? s.moisture : 1, 2));
                steno->appendBlank();
                steno->put("SPECIES_NR", Value::number(s.nr, 5));
                steno->put("STENOCITY", Value::number(s.stenocity, 3));
            }
            // The tables are closed before the list is scanned and opened, so the store finds
            // complete files.
            species->close();
            eco->close();
            steno->close();
        }
        xbase::Array settings;
        // These rows describe the columns of ecodbase.dbf, with the position as the fifth value:
        // the species number is 1, F is 2 and the group fields are 3 to 6. The short alias "F"
        // supplies the start of the stored field names, as in F_MEA_P.
        settings.push_back(species::ecoRowValue({"SPECIES_NR", "N", 5, 0, 1, "Species_nr", "", true, false}));
        settings.push_back(species::ecoRowValue({"F", "C", 2, 0, 2, "Moisture", "F", false, true}));
        for (size_t g = 0; g < kGroupFields.size(); ++g)
            settings.push_back(species::ecoRowValue(
                {kGroupFields[g], "N", 2, 0, int(g) + 3, kGroupFields[g], "", false, false}));
        // A non-fatal check, because the fatal assertions of GoogleTest return from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(core::CDASAVE(list + "ecodbase.set", Value::array(settings)));
        // The program reaches the store through this installed pointer, which refers to a member
        // of the fixture and so must be withdrawn before the fixture goes.
        core::installFlora(&flora);
        flora.Scan();
        EXPECT_TRUE(flora.Set("Alpha"));
        database::installHeaderColumnWindows(nullptr);
    }
    // The body runs before the members are destroyed: the database is closed and the workspace
    // reset while flora still exists, and the installed pointer is cleared last.
    ~IndicatorColumns() override
    {
        database::CLOSEDATABASE();
        core::resetWorkspace();
        core::installFlora(nullptr);
    }

    // Relevés 1-4 (rows: relevé, species, layer, percentage or code), open as the one database.
    core::DbfEntryPtr open()
    {
        // The database has four relevés, and what follows depends on order: the scales and species
        // rows are written while the tables are closed, then the database is opened, and then the
        // ecological tables are connected.
        auto entry = t.memoDatabase("ind", 4);
        core::TCOVER percent;
        // Scale "00" takes percentages, which SaveCode turns into the code stored in the species
        // rows.
        percent.Set("00");
        // Relevé 1 has species 1 in two layers and a moss in layer 9; relevé 2 a moss and a
        // lichen; relevé 3 just the lichen, whose "-" is no number; relevé 4 the three vascular
        // plants with letter codes in place of percentages.
        const std::vector<database_test::SpeciesRow> rows = {{1, 1, 1, percent.SaveCode("50")},
                                       {1, 1, 7, percent.SaveCode("50")},
                                       {1, 2, 1, percent.SaveCode("10")},
                                       {1, 3, 1, percent.SaveCode("20")},
                                       {1, 4, 9, percent.SaveCode("30")},
                                       {2, 4, 1, percent.SaveCode("30")},
                                       {2, 5, 1, percent.SaveCode("40")},
                                       {3, 5, 1, percent.SaveCode("40")},
                                       {4, 1, 1, "r "},
                                       {4, 2, 1, "+ "},
                                       {4, 3, 1, "+ "}};
        {
            auto hab = xbase::DbfTable::open(entry->path + "pwhabita.dbf", {false, false});
            // Relevé 4 is left out and keeps the scale the database was made with, in which "r "
            // and "+ " are valid codes.
            for (uint32_t r = 1; r <= 3; ++r) {
                hab->go(r);
                hab->put("COVERSCALE", Value::character("00"));
            }
            hab->close();
            xbase::DbfTable::create(entry->path + "pwabund.dbf", database::abuStruct(true));
            database_test::appendSpeciesRows(entry->path + "pwabund.dbf", rows);
        }
        EXPECT_TRUE(database::_OPENDATABASE(entry));
        t.g().aDbfSels = {entry};
        EXPECT_TRUE(flora.EcoConnect());
        return entry;
    }

    // Field -> relevé -> stored text (right-trimmed; "" for a blank number).
    static std::map<std::string, std::map<long, std::string>> columns(const std::string &path,
                                                                      const std::vector<std::string> &fields)
    {
        // The raw text is kept instead of a number, so that a blank stays distinct from 0 and the
        // decimals are checked too, "0.00" against "0".
        std::map<std::string, std::map<long, std::string>> out;
        auto table = xbase::DbfTable::open(path, {true, true});
        for (uint32_t r = 1; r <= table->recCount(); ++r) {
            table->go(r);
            // The key is the relevé number and not the record number, so the result does not
            // depend on the order of the records.
            const long nr = long(table->get("RELEVE_NR").num());
            for (const std::string &f : fields)
                out[f][nr] = xbase::AllTrim(std::string(table->raw(table->fieldIndex(f))));
        }
        return out;
    }

    // An expected value: the stored text of one field in one relevé.
    struct Cell {
        std::string field;
        long releve;
        std::string text;
    };
    // The stored texts of the cells, each against its expected text.
    static void expectCells(const std::string &path, const std::vector<Cell> &cells)
    {
        std::vector<std::string> fields;
        for (const Cell &c : cells)
            fields.push_back(c.field);
        // The table is read once for all cells. The lookups use at(), so a relevé that is absent
        // throws instead of comparing as an empty text.
        const auto stored = columns(path, fields);
        for (const Cell &c : cells)
            EXPECT_EQ(stored.at(c.field).at(c.releve), c.text) << c.field << " of " << c.releve;
    }

    RebuildEnv t;
    species::FLORA flora;
};

// The run writes its columns to the header table, R computes the same figures from entries worked
// out by hand, and the two are compared relevé by relevé. The rules for layers, texts and cover
// codes are thus checked along with the arithmetic.
TEST_F(IndicatorColumns, StatisticsAgreeWithR)
{
    const auto entry = open();
    database::IndicatorForm form;
    // Method 3 weighs each value by its cover, so a species at 75 % counts 75 times as much as one
    // at 1 %.
    form.method = 3;
    // Position 0 is F, the first ecological column on offer.
    form.chosen = {0};
    form.statistics = {true, true, true, true};
    // Layers of a species are merged: 50 % and 50 % give 100 * (1 - 0.5 * 0.5) = 75. Relevé 1 then
    // has three observations and not four.
    form.combine = true;
    form.excluded[9] = true; // the moss layer row of relevé 1 goes
    QuietMeter meter;
    ASSERT_TRUE(database::_EXTRA(meter, form, 1, 4));
    const auto stored = columns(entry->path + "pwhabita.dbf", {"F_MEA_P", "F_STD_P", "F_MED_P", "F_OBS_P"});

    // The entries by hand: species 1 in two layers at 50 % is one entry of 75; "7a" reads 7;
    // "-" is no number; "r" and "+" are 1 % and 2 % in the test dictionary's scale "02".
    const std::string csv = t.access().cLocPwDir + "values.csv";
    {
        // The inner block ends the life of the stream, which writes the file out before R reads
        // it.
        std::ofstream out(csv);
        out << "r,x,w\n1,4,75\n1,6,10\n1,8,20\n2,7,30\n4,4,1\n4,6,2\n4,8,2\n";
    }
    // The deviation divides by the sum of the weights less one, and the median ignores the
    // weights. For relevé 1 the weights add up to 105, the mean is 520 / 105 = 4.952, the
    // deviation is sqrt(264.76 / 104) = 1.596 and the median of 4, 6 and 8 is 6.
    const std::string r =
        toolOutput("/usr/bin/Rscript -e \"x <- read.csv('" + csv +
                   "'); for (g in split(x, x[['r']])) { m <- weighted.mean(g[['x']], g[['w']]); "
                   "s <- sqrt(sum(g[['w']] * (g[['x']] - m)^2) / (sum(g[['w']]) - 1)); "
                   "cat(g[['r']][1], sprintf('%.4f', c(m, s, median(g[['x']]))), nrow(g), '\\n') }\"");
    std::istringstream in(r);
    int releves = 0;
    // Each line of output starts with the relevé number; the loop stops when no further number can
    // be read.
    for (long nr; in >> nr; ++releves) {
        double mean, sd, median, n;
        in >> mean >> sd >> median >> n;
        // The columns keep two decimals, so rounding can shift a value by 0.005; the rest of the
        // margin covers the four decimals R prints.
        EXPECT_NEAR(std::stod(stored.at("F_MEA_P").at(nr)), mean, 0.0051) << nr;
        EXPECT_NEAR(std::stod(stored.at("F_STD_P").at(nr)), sd, 0.0051) << nr;
        EXPECT_NEAR(std::stod(stored.at("F_MED_P").at(nr)), median, 0.0051) << nr;
        EXPECT_EQ(std::stod(stored.at("F_OBS_P").at(nr)), n) << nr;
    }
    // Without this count an empty output from R would pass unnoticed, as the loop would then
    // compare nothing. Relevés 1, 2 and 4 have numeric values.
    EXPECT_EQ(releves, 3);
    // No numeric value: mean, deviation and count 0, the median left as it was.
    EXPECT_EQ(stored.at("F_MEA_P").at(3), "0.00");
    EXPECT_EQ(stored.at("F_STD_P").at(3), "0.00");
    EXPECT_EQ(stored.at("F_OBS_P").at(3), "0");
    EXPECT_EQ(stored.at("F_MED_P").at(3), "");
}

// Works on the collector directly, without writing columns: Collect gathers the texts for the
// current header record, and result works out a statistic from them, with 0 for the mean, 1 for
// the deviation, 2 for the median and 3 for the count.
TEST_F(IndicatorColumns, GroupsOnlyTheChosenOnesCount)
{
    open();
    database::TINDICATOR indicator;
    // Just the first of the six groups is on, the vascular plants, which drops the moss of relevé
    // 1.
    indicator.Groups(std::array<bool, 6>{true, false, false, false, false, false});
    xbase::WorkArea &hab = core::workspace().area("hab");
    // Collect reads the relevé the header area stands on, here relevé 1.
    hab.goTop();
    ASSERT_TRUE(indicator.Collect());
    // Relevé 1 without the moss: 4, 6 and 8, each once under presence.
    EXPECT_EQ(indicator.aInd[0], (std::vector<std::string>{"4", "4", "6", "8"}));
    // Species 1 counts twice, once for each of its layers, as long as layers are not combined.
    EXPECT_EQ(indicator.result(0, 3), 4.0);
    // The setting takes effect at the next Collect, so the relevé is gathered again. The mean of
    // 4, 6 and 8 is 6 and the deviation sqrt(8 / 2) = 2.
    indicator.lCombine = true;
    ASSERT_TRUE(indicator.Collect());
    EXPECT_EQ(indicator.result(0, 0), 6.0);
    EXPECT_EQ(indicator.result(0, 1), 2.0);
    EXPECT_EQ(indicator.result(0, 3), 3.0);
    // With a list, neither groups nor layers filter.
    ASSERT_TRUE(indicator.Collect(std::vector<std::pair<int, std::string>>{{4, "  "}, {5, "  "}}, "00"));
    EXPECT_EQ(indicator.aInd[0], (std::vector<std::string>{"7a", "-"}));
    // The list keeps "-" as a text, but it is no number, so the median comes from "7a" alone.
    EXPECT_EQ(indicator.result(0, 2), 7.0);
}

// The refusal has to come before the first write: one message is shown, no browse is opened, and
// the header file stays the same byte for byte.
TEST_F(IndicatorColumns, AShortAliasThatMakesNoFieldNameIsRefused)
{
    const auto entry = open();
    // The settings row is unpacked, changed and packed again, as the store holds it in its array
    // form. A field name cannot start with a digit, so "9f" is unusable.
    species::EcoRow item = species::ecoRow(flora.aEcoSub[0]);
    item.shortAlias = "9f";
    flora.aEcoSub[0] = species::ecoRowValue(item);
    // Taken after open(), which itself fills the header table, so the comparison covers the run
    // alone.
    const std::string before = RebuildEnv::contents(entry->path + "pwhabita.dbf");
    database::IndicatorForm form;
    form.chosen = {0};
    QuietMeter meter;
    EXPECT_FALSE(database::_EXTRA(meter, form, 1, 4));
    EXPECT_EQ(t.stops().size(), 1u);
    EXPECT_EQ(t.browseOpened, 0);
    EXPECT_EQ(RebuildEnv::contents(entry->path + "pwhabita.dbf"), before);
}

TEST_F(IndicatorColumns, SpeciesGroupSharesOfTheRows)
{
    const auto entry = open();
    database::SpeciesGroupsForm form;
    // Positions in the list of group fields: SG_VOCHT and SG_ZOUT.
    form.chosen = {0, 3};
    QuietMeter meter;
    // The shares count rows, not species or cover. Species 1 in two layers and species 2 give 3 of
    // 5 rows, 60 %, and the moss 1 of 5, 20 %. Species 3 has a class that is not counted but still
    // belongs to the five, so the moisture shares of relevé 1 add up to 80.
    ASSERT_TRUE(database::_EXTRA2(meter, form, 1, 3));
    EXPECT_EQ(meter.texts, std::vector<std::string>{"Adding species group values..."});
    // Relevé 1: five rows, three in class 2, the moss in class 0, class 7 not counted;
    // relevé 4 is outside the range.
    expectCells(entry->path + "pwhabita.dbf", {{"SG_VOCHT_2", 1, "60"},
                                               {"SG_VOCHT_0", 1, "20"},
                                               {"SG_VOCHT_5", 1, "0"},
                                               {"SG_ZOUT_1", 1, "100"},
                                               {"SG_VOCHT_5", 3, "100"},
                                               {"SG_ZOUT_1", 4, ""}});
}

// The four percentages are taken over the vascular species that have a value. The values 46 and
// 45.9 fall in different classes, which fixes the limit between them. In the last row the 0 is a
// species without a value and the 60 belongs to a moss, so 36 alone makes up the 100 %, while
// vascular still counts 2. An empty list gives zeros and no division by zero.
TEST(StenoValues, Classes)
{
    struct Row {
        std::vector<database::StenoSpecies> species;
        std::array<double, 7> values; // hyper, eury, meso, oligo, sten, vascular, hemo
    } rows[] = {{{}, {0, 0, 0, 0, 0, 0, 0}},
                {{{1, 56}, {1, 46}, {1, 45.9}, {1, 10}}, {25, 25, 25, 25, 4, 4, 0.5}},
                {{{1, 0}, {3, 60}, {1, 36}}, {0, 0, 100, 0, 1, 2, 0}}};
    for (const Row &r : rows) {
        const database::StenoValues v = database::stenoValues(r.species);
        EXPECT_EQ((std::array<double, 7>{v.hyper, v.eury, v.meso, v.oligo, v.sten, v.vascular, v.hemo}),
                  r.values);
    }
}

// Counts species and not rows: species 1 occurs in two layers of relevé 1 but adds one to
// NR_OF_VASC. The percentages are over the two species with a value, 60 and 40, hence 50 each. The
// lichen of relevé 3 is no vascular plant, so its count is 0.
TEST_F(IndicatorColumns, StenotopyOfEveryReleve)
{
    const auto entry = open();
    database::ADDSTENOCITY();
    // Relevé 1: vascular 1, 2 and 3; 1 hyper- and 2 meso-stenotopic, 3 without a value.
    expectCells(entry->path + "pwhabita.dbf", {{"NR_OF_VASC", 1, "3"},
                                               {"NR_OF_STEN", 1, "2"},
                                               {"HYPEROEK", 1, "50"},
                                               {"MESOEK", 1, "50"},
                                               {"HEMO_INDEX", 1, "0.50"},
                                               {"NR_OF_VASC", 3, "0"}});
    EXPECT_TRUE(t.stops().empty());
}

} // namespace
