// The saline-marsh type table over three relevés of two databases: the cells before the
// writer, the column order by type, an unknown type code, a database without the type
// field, and the workbook as an outside reader sees it.
#include "identify_env.h"

#include "analysis/ostrak_table.h"
#include "support/command_output.h"
#include "xbase/workarea.h"

using namespace identify_test;
using analysis::OstrakGrid;

namespace
{

// Each test starts with relevés 1, 7 and 3 selected over two databases. Relevés 1 and 3 get codes
// that the lookup table knows, and relevé 7 carries "Xx9", which it does not, so known and unknown
// types meet in one grid.
class OstrakTable : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        DbShape shape;
        // The shape with this extra field goes to the environment and to Dune alike. The database
        // "Bare" is later made without the shape, and that is what stops its export.
        shape.extraHab = {{"OSTRAK2009", 'C', 10, 0}};
        env = std::make_unique<IdentifyEnv>(1, shape);
        setCode(1, "Qq");
        setCode(3, "Wzm");
        DbShape dune = shape;
        env->database("Dune", {{7, {{1, "r", 0}}, {{"OSTRAK2009", Value::character("Xx9")}}}}, dune);
        env->select({{1, "Marsh"}, {7, "Dune"}, {3, "Marsh"}});
        const std::string dir = env->base() + "Ostrak/";
        std::filesystem::create_directories(dir);
        xbase::DbfTable::create(dir + "ostraktypen.dbf", {{"OSTRAK08DE", 'C', 12, 0},
                                                          {"HOOFDTYPE", 'C', 4, 0},
                                                          {"QRN_TYPE", 'C', 6, 0},
                                                          {"SYNTAX_VVN", 'C', 10, 0},
                                                          {"BEDR_VVN", 'C', 4, 0},
                                                          {"TMAP_CODE", 'C', 6, 0},
                                                          {"HABITATCOD", 'C', 6, 0}});
        {
            // The inner scope ends this handle's life before the next table is made. Just three of
            // the seven fields are filled; the others stay blank in both records.
            auto t = xbase::DbfTable::open(dir + "ostraktypen.dbf", {false, false});
            for (const auto &[code, main, qrn] :
                 std::vector<std::tuple<std::string, std::string, std::string>>{{"Qq", "5", "q5"},
                                                                                {"Wzm", "1", "q1"}}) {
                t->appendBlank();
                t->put("OSTRAK08DE", Value::character(code));
                t->put("HOOFDTYPE", Value::character(main));
                t->put("QRN_TYPE", Value::character(qrn));
            }
        }
        xbase::DbfTable::create(dir + "ostrakspeciesorder.dbf",
                                {{"SPECIES_NR", 'N', 5, 0}, {"LAYER", 'N', 1, 0}, {"SRTGROEP", 'C', 1, 0}});
        auto t = xbase::DbfTable::open(dir + "ostrakspeciesorder.dbf", {false, false});
        // Species 99 has a place in the order but no row in the expected grid, and species 3 has a
        // row there but no place here, so it falls under "Overige soorten".
        for (const auto &[nr, group] :
             std::vector<std::pair<int, std::string>>{{1, "A"}, {99, "C"}, {2, "C"}}) {
            t->appendBlank();
            t->put("SPECIES_NR", Value::number(nr, 5));
            t->put("SRTGROEP", Value::character(group));
        }
    }
    void TearDown() override { env.reset(); }

    // Writes a type code into an existing relevé of the open "hab" area. A failed ASSERT leaves
    // this helper only, so SetUp would go on after it.
    void setCode(long releve, const std::string &code)
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.setOrder("releve_nr");
        // The index key is text padded to six positions, so relevé 1 is sought as "     1". The
        // record must be found and locked before the replace.
        ASSERT_TRUE(hab.seek(Value::character(xbase::Str(double(releve), 6))));
        ASSERT_TRUE(hab.lockRecord());
        hab.replace("OSTRAK2009", Value::character(code));
        hab.unlock();
    }

    std::unique_ptr<IdentifyEnv> env;
    Meter meter;
    bool cancel = false;
};

} // namespace

TEST_F(OstrakTable, CellsInTypeOrder)
{
    const auto grid = analysis::ostrakGrid(meter, cancel);
    ASSERT_TRUE(grid);
    // The columns follow the main type, not the selection order 1, 7, 3: relevé 3 has type 1,
    // relevé 1 has type 5, and relevé 7, without a known type, comes last. It keeps its code "Xx9"
    // in the grid, but its main type and QRN cells stay empty.
    const OstrakGrid expected = {
        {"", "Opnamenummer", "3", "1", "7"},
        {"", "Hoofdtype", "1", "5", ""},
        {"", "Ostrak-code", "Wzm", "Qq", "Xx9"},
        {"", "Aantal soorten", "1", "2", "1"},
        {"", "QRN-type", "q1", "q5", ""},
        {"", "", "", "", ""},
        {"", "Zoute watervegetatie", "", "", ""},
        {"    1", "Zostera marina", "", "r", "r"},
        {"", "Soorten van de lage kwelder", "", "", ""},
        {"    2", "Salicornia europaea", "", "+", ""},
        {"", "Overige soorten", "", "", ""},
        {"    3", "Puccinellia maritima", "+", "", ""},
    };
    EXPECT_EQ(*grid, expected);
    // The whole list is compared, so a second alert for the same code would fail here too.
    EXPECT_EQ(env->scripted().texts("alert"),
              std::vector<std::string>{"Ostraktype 'Xx9' niet gevonden in opzoektabel"});
    // Each cell is followed by a tab, the last one included, and each row ends in CR LF.
    EXPECT_EQ(analysis::ostrakText({{"", "a", "1"}, {"k", "", ""}}), "\ta\t1\t\r\nk\t\t\t\r\n");

    // A second export builds its table anew.
    const auto again = analysis::ostrakGrid(meter, cancel);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, expected);
}

TEST_F(OstrakTable, WorkbookAsAnOutsideReaderSeesIt)
{
    const std::string file = env->out() + "types.xlsx";
    ASSERT_TRUE(analysis::EXP_OSTRAKTABLE(file, meter, cancel));
    // Error output is merged into the text, so a Python failure, such as a lacking openpyxl, shows
    // in the assertion messages. Empty cells arrive as None and are printed as nothing.
    const auto read = test_support::runCommand(
        "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
        "[print('|'.join('' if c is None else str(c) for c in r)) for r in ws.iter_rows(values_only=True)]\" "
        "'" +
        file + "' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("|Opnamenummer|3|1|7"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("    1|Zostera marina||r|r"), std::string::npos) << read.out;
}

TEST_F(OstrakTable, ADatabaseWithoutTheTypeFieldStops)
{
    env->database("Bare", {{8, {{1, "r", 0}}}});
    // Marsh has the field and Bare does not: one database without it is enough to give no grid at
    // all.
    env->select({{1, "Marsh"}, {8, "Bare"}});
    EXPECT_FALSE(analysis::ostrakGrid(meter, cancel));
    EXPECT_EQ(
        env->scripted().texts("stop"),
        std::vector<std::string>{"Veld 'OSTRAK2009' ontbreekt in de database. Export wordt afgebroken"});
}

TEST_F(OstrakTable, MoreRelevesThanASheetHasColumnsAreRefusedFirst)
{
    // The same relevé is repeated one time more than the limit allows, since only the number of
    // columns matters here.
    env->select(std::vector<std::pair<long, std::string>>(analysis::kOstrakMaxColumns + 1, {1, "Marsh"}));
    EXPECT_FALSE(analysis::ostrakGrid(meter, cancel));
    ASSERT_EQ(env->scripted().texts("stop").size(), 1u);
    EXPECT_NE(env->scripted().texts("stop")[0].find("16383"), std::string::npos);
    EXPECT_EQ(meter.last, 0); // refused before the walk
}
