// Dictionary entries of fields the dictionary does not define (EXTENDHABDEF, EXTENDABUDEF),
// and GLOBAL's DefComFlds aligning the dictionary rows with the open tables through them.
#include "core/test_dict_env.h"

#include "core/dbfaccess.h"
#include "core/names.h"
#include "database/dict_entries.h"

namespace
{

using namespace dict_test;
using core::dictText;

TEST(DictEntries, MadeFromTheFieldStructure)
{
    struct Case {
        const char *name;
        char type;
        int width, decimals;
        std::string headerPicture;
        std::string speciesPicture;
        int kind;
    };
    // A numeric picture spends one position on the point: width 5 with 2 decimals gives 99.99, and
    // without decimals width 6 gives six nines. Character fields get one X per position up to 37;
    // at 38 both rows change to a scrolling picture, @S56 for the header and @S37 for the species
    // row.
    const std::vector<Case> cases = {
        {"PH", 'N', 5, 2, "@Z 99.99", "@Z 99.99", 3},
        {"COUNT", 'N', 6, 0, "@Z 999999", "@Z 999999", 3},
        {"MEAN", 'N', 7, 3, "@Z 999.999", "@Z 999.999", 3},
        {"SOIL", 'C', 3, 0, "@ XXX", "@ XXX", 2},
        {"NOTE_37", 'C', 37, 0, std::string("@ ").append(37, 'X'), std::string("@ ").append(37, 'X'), 2},
        {"LONG_NOTE", 'C', 38, 0, "@S56", "@S37", 2},
        {"CHECKED", 'L', 1, 0, "@ X", "@ X", 3},
    };
    for (const Case &c : cases) {
        const xbase::FieldDef field{c.name, c.type, c.width, c.decimals};
        SCOPED_TRACE(field.name);
        const core::DictRow header = database::EXTENDHABDEF(field);
        const core::DictRow species = database::EXTENDABUDEF(field);
        // A header row has one column more than a species row, and kDicObli is looked up below in
        // the header row only. The sizes are asserted first because the rows are then read by
        // column index.
        ASSERT_EQ(header.size(), 16u);
        ASSERT_EQ(species.size(), 15u);
        EXPECT_EQ(header[0].num(), 2);
        EXPECT_EQ(species[0].num(), 3);
        for (const core::DictRow *row : {&header, &species}) {
            EXPECT_EQ(dictText(*row, core::kDicName), field.name);
            EXPECT_EQ(dictText(*row, core::kDicType), std::string(1, field.type));
            EXPECT_EQ(core::dictNumber(*row, core::kDicLen), field.width);
            EXPECT_EQ(core::dictNumber(*row, core::kDicDec), field.decimals);
            for (size_t i = core::kDicDisp; i <= core::kDicExp3; ++i)
                EXPECT_EQ(dictText(*row, i), "");
            EXPECT_EQ(dictText(*row, core::kDicDesc), core::STRCAPFIRST(field.name));
            EXPECT_EQ(dictText(*row, core::kDicMenu), core::STRCAPFIRST(field.name));
            EXPECT_EQ(core::dictNumber(*row, core::kDicKind), c.kind);
            EXPECT_EQ(core::dictNumber(*row, core::kDicList), 0);
        }
        EXPECT_EQ(dictText(header, core::kDicPict), c.headerPicture);
        EXPECT_EQ(dictText(species, core::kDicPict), c.speciesPicture);
        EXPECT_FALSE(header[core::kDicObli].logical());
    }
}

// A row as texts, to compare rows.
std::vector<std::string> texts(const core::DictRow &row)
{
    std::vector<std::string> out;
    for (const Value &v : row)
        out.push_back(xbase::cValToChar(v));
    return out;
}

core::DictRow dicRow(int file, const xbase::FieldDef &f)
{
    // The columns not set here keep their default value. The row has the full kDicColumns, which
    // is what the species test uses to tell a kept dictionary row from a made one of 15 columns.
    core::DictRow row(core::kDicColumns);
    row[core::kDicFileNr] = Value::number(file);
    row[core::kDicName] = Value::character(f.name);
    row[core::kDicType] = Value::character(std::string(1, f.type));
    row[core::kDicLen] = Value::number(f.width);
    row[core::kDicDec] = Value::number(f.decimals);
    return row;
}

struct FakeLayers : global_test::FakeFlora {
    bool layers = true;
    bool lIsLayer() const override { return layers; }
};

class DefComFlds : public ::testing::Test
{
  protected:
    DefComFlds() { database::installDictEntryMakers(); }
    // The makers are held outside the fixture, so they are taken out again; otherwise they would
    // still be installed when the next test begins.
    ~DefComFlds() override { core::installFieldEntryMakers({}); }

    // Opens a table of the given fields under `alias`.
    void open(const std::string &alias, const xbase::DbStruct &fields)
    {
        const std::string path = t.env.root.path() + alias + ".dbf";
        xbase::DbfTable::create(path, fields);
        ASSERT_TRUE(core::OPENDBASE(path, alias));
    }

    DictEnv t;
};

// The header fields 1 to 36 count as they are; from 37 on the dictionary rows stay while they
// describe the table, and every field after the first difference gets a made entry.
TEST_F(DefComFlds, HeaderRowsFollowTheTableFromField37)
{
    xbase::DbStruct table, dictionary;
    for (int i = 1; i <= 36; ++i) {
        table.push_back({std::string("H").append(std::to_string(i)), 'C', 2, 0});
        dictionary.push_back({std::string("D").append(std::to_string(i)), 'N', 4, 0}); // differs, and is kept
    }
    for (int i = 37; i <= 39; ++i) {
        table.push_back({std::string("F").append(std::to_string(i)), 'C', 5, 0});
        dictionary.push_back(table.back());
    }
    // F40 differs in its decimals alone, 1 in the table against 2 in the dictionary, and that is
    // enough to end the matching run F37 to F39.
    table.push_back({"F40", 'N', 5, 1});
    dictionary.push_back({"F40", 'N', 5, 2});
    table.push_back({"EXTRA", 'C', 40, 0});
    dictionary.push_back({"F41", 'C', 3, 0});
    open("hab", table);

    core::GLOBAL &g = t.g();
    for (const auto &f : dictionary)
        g.aComHabFlds.push_back(dicRow(2, f));
    g.DefComFlds();
    // The 41 rows are the 36 basic ones, F37 to F39, and made entries for F40 and EXTRA; the
    // dictionary's F41 is gone.
    ASSERT_EQ(g.aComHabFlds.size(), 41u);
    EXPECT_EQ(dictText(g.aComHabFlds[0], core::kDicName), "D1");
    EXPECT_EQ(g.aComHabFlds[38].size(), core::kDicColumns); // F39: the dictionary's row
    EXPECT_EQ(texts(g.aComHabFlds[39]), texts(database::EXTENDHABDEF(table[39])));
    EXPECT_EQ(dictText(g.aComHabFlds[40], core::kDicPict), "@S56");
}

TEST_F(DefComFlds, HeaderRowsCutToTheTable)
{
    xbase::DbStruct table;
    for (int i = 1; i <= 37; ++i)
        table.push_back({std::string("F").append(std::to_string(i)), 'C', 2, 0});
    open("hab", table);
    core::GLOBAL &g = t.g();
    for (const auto &f : table)
        g.aComHabFlds.push_back(dicRow(2, f));
    // This row has no field in the table: all 37 table fields match, and the 38th row has to be
    // dropped from the end.
    g.aComHabFlds.push_back(dicRow(2, {"F38", 'C', 2, 0}));
    g.DefComFlds();
    EXPECT_EQ(g.aComHabFlds.size(), 37u);
    EXPECT_EQ(dictText(g.aComHabFlds[36], core::kDicName), "F37");
}

// The species table's fixed fields are four when the species list has layers, else three.
TEST_F(DefComFlds, SpeciesFixedFieldsFollowTheLayers)
{
    const xbase::DbStruct table = {{"RELEVE_NR", 'N', 6, 0},
                                   {"SPECIES_NR", 'N', 5, 0},
                                   {"COVER_CODE", 'C', 2, 0},
                                   {"LAYER", 'N', 2, 0},
                                   {"SOCIAB", 'C', 1, 0}};
    open("abu", table);
    // LAYER is 2 wide in the table and 1 in the dictionary rows. With layers it is the fourth
    // fixed field and keeps its dictionary row, width 1; without them it is compared like any
    // further field and gets a made row with width 2.
    for (bool layers : {true, false}) {
        SCOPED_TRACE(layers);
        FakeLayers flora;
        flora.layers = layers;
        core::installFlora(&flora);
        core::GLOBAL &g = t.g();
        // DefComFlds changes the rows in place, so the second round starts again from the same
        // four.
        g.aComAbuFlds.clear();
        for (const auto &f : {table[0], table[1], table[2], xbase::FieldDef{"LAYER", 'N', 1, 0}})
            g.aComAbuFlds.push_back(dicRow(3, f));
        g.DefComFlds();
        // flora lives for one round only, so the fixture's own flora goes back in before an
        // assertion can return from the test and leave a pointer to a destroyed object.
        core::installFlora(&t.flora);
        ASSERT_EQ(g.aComAbuFlds.size(), 5u);
        EXPECT_EQ(g.aComAbuFlds[3].size(), layers ? core::kDicColumns : 15u);
        EXPECT_EQ(core::dictNumber(g.aComAbuFlds[3], core::kDicLen), layers ? 1 : 2);
        EXPECT_EQ(texts(g.aComAbuFlds[4]), texts(database::EXTENDABUDEF(table[4])));
    }
}

TEST_F(DefComFlds, WithoutTheMakersTheGapIsAnError)
{
    core::installFieldEntryMakers({});
    open("abu", {{"RELEVE_NR", 'N', 6, 0},
                 {"SPECIES_NR", 'N', 5, 0},
                 {"COVER_CODE", 'C', 2, 0},
                 {"LAYER", 'N', 1, 0},
                 {"EXTRA", 'N', 1, 0}});
    // EXTRA lies past the fixed species fields and would need a made entry; with no maker
    // installed DefComFlds throws instead of leaving the row out.
    EXPECT_THROW(t.g().DefComFlds(), std::logic_error);
}

} // namespace
