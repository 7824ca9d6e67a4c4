// The species child's rows: names from the species list (the number for an unknown species),
// the model's rows and colours, and the lines and orders of the multi-column view.
#include "mainwin/test_browse_ops_env.h"

#include "mainwin/browse_abu.h"

using namespace browse_ops_test;

// The constructor leaves "hab" on relevé 7 with the species rows already scoped to it, so a test
// can start reading "abu" at once.
struct SpeciesChild : ::testing::Test, OpsEnv {
    // The species list under the alias of the current list: 10 Abies, 11 Betula (a synonym),
    // 12 Carex; relevé 7 holds 12, 10, 99 (not in the list) and 11 in that record order.
    SpeciesChild()
    {
        const std::string path = access().cLocPwDir + "species.dbf";
        xbase::DbfTable::create(path, {{"SPECIES_NR", 'N', 5, 0},
                                       {"ABBREVIAT", 'C', 56, 0},
                                       {"SHORTNAME", 'C', 25, 0},
                                       {"SYNONYM", 'L', 1, 0}});
        auto t = xbase::DbfTable::open(path, {false, false});
        for (const auto &[nr, name, synonym] : {std::tuple{10, "Abies alba", false}, std::tuple{11, "Betula pendula", true},
                                                std::tuple{12, "Carex nigra", false}}) {
            t->appendBlank();
            t->put(0, Value::number(nr, 5));
            t->put(1, Value::character(name));
            // The short name is the first five letters, for example "Betul" for "Betula pendula",
            // so the results show which of the two name fields was used.
            t->put(2, Value::character(std::string(name).substr(0, 5)));
            t->put(3, Value::logical(synonym));
        }
        t->close();
        core::IndexDefinition tag;
        tag.tag = "speciesnr";
        // The key is the number as text padded to five characters, which keeps text order equal to
        // number order: "   99" sorts before "  100".
        tag.key = "str(species_nr, 5)";
        // The list is opened under the alias "Floraned", the name the tests pass on when they ask
        // for species names.
        EXPECT_TRUE(core::OPENDBASE(path, "Floraned", true, true, true, {tag}));
        open({{7}, {8}}, {{7, 12, "r ", 1}, {7, 10, "+ ", 1}, {7, 99, "r ", 0}, {7, 11, "+ ", 2}, {8, 10, "r ", 1}});
        go(7);
        cover.Set("02");
        // The result is the relevé number, not the row count, which would be 4. "hab" must stand
        // on the relevé before this call.
        EXPECT_EQ(mainwin::scopeSpecies(), 7);
    }
    core::TCOVER cover;
};

TEST_F(SpeciesChild, NamesComeFromTheListAndAnUnknownSpeciesShowsItsNumber)
{
    std::vector<std::string> names;
    xbase::WorkArea &abu = core::workspace().area("abu");
    // The walk ends after the four rows of relevé 7 and does not run into relevé 8. It follows the
    // species number, not the record order 12, 10, 99, 11.
    for (abu.goTop(); !abu.eof(); abu.skip())
        names.push_back(mainwin::GETABUSPECIESNAME("Floraned"));
    EXPECT_EQ(names, (std::vector<std::string>{"Abies alba", "Betula pendula", "Carex nigra", "99"}));
    abu.goTop();
    // A list that is not open is no error: the species number stands in for the name.
    EXPECT_EQ(mainwin::GETABUSPECIESNAME("NoSuchList"), "10");
}

TEST_F(SpeciesChild, TheModelHoldsTheRelevesRowsWithSynonymsInNavy)
{
    mainwin::SpeciesModel model;
    model.refresh(cover);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 3); // species, cover, layer
    std::vector<QString> names;
    for (int r = 0; r < 4; ++r)
        names.push_back(model.data(model.index(r, 0), Qt::DisplayRole).toString());
    EXPECT_EQ(names, (std::vector<QString>{"Abies alba", "Betula pendula", "Carex nigra", "99"}));
    // Row 1 is Betula, the one flagged as a synonym; the accepted name in row 0 stays black.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), "-t2");

    // Moving "hab" alone does not change the model. The refresh afterwards takes up relevé 8 with
    // its single row.
    go(8);
    mainwin::refreshSpeciesOnce(model, cover);
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(SpeciesChild, TheMultiViewListsEveryRowInThreeOrders)
{
    std::vector<mainwin::MultiViewRow> rows = mainwin::multiViewRows("Floraned", cover);
    ASSERT_EQ(rows.size(), 4u);
    // Sorts the same vector in place, so every order starts from what the previous one left
    // behind.
    auto order = [&](mainwin::MultiViewOrder o) {
        mainwin::sortMultiView(rows, o);
        std::vector<std::string> lines;
        for (const auto &row : rows)
            lines.push_back(row.line);
        return lines;
    };
    EXPECT_EQ(order(mainwin::MultiViewOrder::Unsorted),
              (std::vector<std::string>{"12\tCarex\tr", "10\tAbies\t+", "99: code unknown\tr", "11\tBetul\t+"}));
    // The unknown species sorts by its "99: code unknown" text and so comes ahead of the names.
    EXPECT_EQ(order(mainwin::MultiViewOrder::Name),
              (std::vector<std::string>{"99: code unknown\tr", "10\tAbies\t+", "11\tBetul\t+", "12\tCarex\tr"}));
    // Cover order does not mix the layers: the two layer 1 rows come first, + before r, then the
    // layer 2 row and last the one with layer 0. That is why Betula's + stands after Carex's r.
    EXPECT_EQ(order(mainwin::MultiViewOrder::Cover),
              (std::vector<std::string>{"10\tAbies\t+", "12\tCarex\tr", "11\tBetul\t+", "99: code unknown\tr"}));
    // Record order can be restored after the other sorts, so it cannot depend on the vector's
    // current arrangement.
    EXPECT_EQ(order(mainwin::MultiViewOrder::Unsorted).front(), "12\tCarex\tr");
}
