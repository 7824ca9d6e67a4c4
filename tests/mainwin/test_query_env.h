// The query run's tests: two databases of the dictionary's layouts (with a 60-wide text
// field LOCALITY, a numeric PLOTSIZE and a short CODE in the header, and a cover scale "03"
// whose class "a" is 25 % and "b" 70 %, and author "0002" under embargo), the selection open in the local
// data folder, and a status stand-in that records what a run says and cancels on request.
#pragma once

#include "mainwin/test_browse_env.h"

#include <memory>
#include <tuple>

#include "core/globals.h"
#include "mainwin/query.h"
#include "mainwin/selection.h"

namespace query_test
{

using namespace browse_ops_test;

// One relevé of a fixture database.
struct QRel {
    long nr;
    std::string locality = {};
    long plotsize = 0;
    std::string code = {};
    std::string scale = "02";
    std::string remarks = {};
    std::string author = {};
};

using browse_test::SelEntry;

// The status texts of a run; Cancel is pressed once `cancelInDatabase` databases were shown
// (0 never).
struct RecordingSays : mainwin::QuerySays {
    std::vector<std::string> databases;
    std::string lastTotal, lastSelected;
    size_t cancelInDatabase = 0;
    void database(const std::string &text) override { databases.push_back(text); }
    void total(const std::string &text) override { lastTotal = text; }
    void selected(const std::string &text) override { lastSelected = text; }
    bool cancelled() override { return cancelInDatabase != 0 && databases.size() >= cancelInDatabase; }
};

// A picker row: {number, layer, minimum, maximum, name, suffix, obligatory}.
inline xbase::Value speciesRow(long species, long layer, bool obligatory = false, double min = 0,
                               double max = 24000)
{
    return Value::array({Value::number(double(species)), Value::number(double(layer)),
                         Value::character(xbase::Str(min, 5, 0)), Value::character(xbase::Str(max, 5, 0)),
                         Value::character("Species " + std::to_string(species)), Value::character(""),
                         Value::logical(obligatory)});
}

class QueryEnv : public OpsEnv
{
  public:
    QueryEnv()
    {
        auto header = [&](int field) -> dict_test::DicRow & { return dictionary.dic[size_t(1 + field)]; };
        header(20) = {2, "LOCALITY", 'C', 60};
        header(21) = {2, "PLOTSIZE", 'N', 5};
        header(22) = {2, "CODE", 'C', 4};
        dictionary.lists[1].rows.push_back(
            {Value::character("03"), Value::character("Test scale"), Value::character("Test scale"),
             Value::character("a"), Value::number(25, 5, 1), Value::character("b"), Value::number(70, 5, 1)});
        // The authors list marks the authors under embargo in a logical last column.
        dictionary.dic.push_back({7, "EMBARGO", 'L', 1});
        core::TableSource &authors = dictionary.lists[2];
        authors.structure.push_back({"EMBARGO", 'L', 1, 0});
        for (xbase::Array &row : authors.rows)
            row.push_back(Value::logical(xbase::RTrim(row[0].str()) == "0002"));
        dictionary.write(popup());
        // Loaded afresh: the list's index was built for the table without the added scale
        // (within the same second), and a load appends the lists to those in memory.
        std::filesystem::remove(popup() + "pwscale.cdx");
        std::filesystem::remove(popup() + "authors.cdx");
        g().aHelpLst.clear();
        loaded = load();
        selection = std::make_unique<mainwin::SELECTION>();
        core::installSelect(selection.get());
    }
    ~QueryEnv()
    {
        database::CLOSEDATABASE();
        core::installSelect(nullptr);
        selection.reset();
    }

    // A database folder with the relevés and species rows, closed again; its catalogue entry.
    core::DbfEntryPtr make(const std::string &name, const std::vector<QRel> &releves,
                           const std::vector<SpeciesRow> &species)
    {
        std::vector<Releve> plain;
        for (const QRel &r : releves)
            plain.push_back({r.nr, r.remarks});
        core::DbfEntryPtr made = open(plain, species, {1, 1000}, name);
        database::CLOSEDATABASE();
        auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
        for (uint32_t r = 1; r <= hab->recCount(); ++r) {
            hab->go(r);
            const QRel &q = releves[r - 1];
            hab->put("LOCALITY", Value::character(q.locality));
            hab->put("PLOTSIZE", Value::number(double(q.plotsize), 5));
            hab->put("CODE", Value::character(q.code));
            hab->put("COVERSCALE", Value::character(q.scale));
            hab->put("AUTHOR", Value::character(q.author));
        }
        hab->close();
        return made;
    }

    // The fixture: "Alpha" with relevés 10-17 open, "Beta" (12, 20 and 17, the number Alpha
    // reads last, with other remarks) made beside it.
    void standard()
    {
        alpha = make("alpha",
                     {{10, "Old Oak wood", 1, "ab"},
                      {11, "near the OAK", 2, "abc", "02", "", "0002"},
                      {12, "pine forest", 3, "abd"},
                      {13, "broak field", 4, "b"},
                      {14, "", 5, "ab"},
                      {15, "heath", 6, "c", "03"},
                      {16, "heath", 7, "c", "03"},
                      {17, "heath", 8, "c", "02", "dry heath"}},
                     {{10, 100, "r", 1},
                      {10, 200, "+", 1},
                      {11, 100, "r", 1},
                      {12, 100, "r", 1},
                      {12, 300, "r", 2},
                      {13, 200, "r", 1},
                      {13, 300, "+", 1},
                      {14, 100, "+", 1},
                      {14, 200, "r", 1},
                      {14, 300, "r", 1},
                      {15, 400, "a", 1},
                      {16, 400, "b", 1},
                      {17, 400, "r", 1},
                      {99, 400, "a", 1}}); // a species row without its header
        beta = make("beta", {{12, "oak", 3, "ab"}, {20, "oak", 5, "ab"}, {17, "", 0, "", "02", "wet moss"}},
                    {{12, 100, "r", 1}, {20, 100, "r", 1}});
        g().aDbfNames = {alpha, beta};
        openAlpha();
    }
    void openAlpha()
    {
        g().aDbfSels = {alpha};
        ASSERT_TRUE(database::_OPENDATABASE(alpha));
    }
    // Both databases chosen together, with `missing` a database whose folder is gone between
    // them: none of them open.
    void chooseBoth(bool missing = false)
    {
        database::CLOSEDATABASE();
        g().aDbfSels = {alpha, beta};
        if (missing) {
            auto gone = std::make_shared<core::DbfEntry>(*beta);
            gone->name = "Gone";
            gone->path = access().cLocPwDir + "gone/";
            g().aDbfSels = {alpha, gone, beta};
        }
        g().aComHabFlds = g().aDict[1];
        g().aComAbuFlds = g().aDict[2];
    }

    static void fill(const std::vector<SelEntry> &entries)
    {
        xbase::WorkArea &sel = core::workspace().area(mainwin::kSelAlias);
        for (const auto &[nr, db, folder] : entries) {
            sel.appendBlank();
            sel.replace("RELEVE_NR", Value::number(double(nr)));
            sel.replace("DATABASE", Value::character(db));
            sel.replace("FOLDER", Value::character(folder));
        }
        sel.commit();
    }
    // The selection's entries in key order.
    static std::vector<SelEntry> entries() { return browse_test::BrowseEnv::selection(); }

    std::unique_ptr<mainwin::SELECTION> selection;
    core::DbfEntryPtr alpha, beta;
};

} // namespace query_test
