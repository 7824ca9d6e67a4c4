// The header-column commands over a real database folder: the diversity columns against R's
// vegan on the same covers, the adding of only the missing columns, the names and widths of
// the indicator columns, and the range, permission and lock paths.
#include "database/test_rebuild_env.h"

#include <gtest/gtest.h>

#include "database/quiet_meter.h"

#include "core/cover.h"
#include "database/header_columns.h"
#include "platform/tool_output.h"

#include <fstream>
#include <map>
#include <sstream>

namespace
{

using namespace rebuild_test;

// The dialogs answered by the test: the form changed by `answer`, then the run (when the
// answer accepts and the range passes its check).
struct ScriptedColumns : database::HeaderColumnWindows {
    std::function<bool(database::DiversityForm &)> diversity;
    std::function<bool(database::IndicatorForm &)> indicators;
    std::function<bool(database::SpeciesGroupsForm &)> groups;
    QuietMeter meter;
    int shown = 0;
    bool ran = false;

    template <class Form>
    bool show(Form &form, const std::function<bool(Form &)> &answer,
              const std::function<bool(const database::ReleveRangeForm &)> &check,
              const database::ColumnRun<Form> &run)
    {
        ++shown;
        // The order matters: the answer fills in the form first, and only then is its range
        // checked; a refused range ends the dialog without a run.
        if (!answer || !answer(form) || !check(form.range)) return false;
        // ran takes the result of the run, while show returns true whenever a run was started, so
        // a test has to look at ran to learn whether it succeeded.
        ran = run(form, meter);
        return true;
    }
    bool addDiversity(database::DiversityForm &form,
                      const std::function<bool(const database::ReleveRangeForm &)> &check,
                      const database::ColumnRun<database::DiversityForm> &run) override
    {
        return show(form, diversity, check, run);
    }
    bool addIndicators(database::IndicatorForm &form,
                       const std::function<bool(const database::ReleveRangeForm &)> &check,
                       const database::ColumnRun<database::IndicatorForm> &run) override
    {
        return show(form, indicators, check, run);
    }
    bool addSpeciesGroups(database::SpeciesGroupsForm &form,
                          const std::function<bool(const database::ReleveRangeForm &)> &check,
                          const database::ColumnRun<database::SpeciesGroupsForm> &run) override
    {
        return show(form, groups, check, run);
    }
};

struct CoverRow {
    long releve;
    int species, layer;
    std::string code; // stored bytes
};

class HeaderColumns : public ::testing::Test
{
  protected:
    // The windows are installed by address; the destructor takes the pointer out before the member
    // it points to is destroyed.
    HeaderColumns() { database::installHeaderColumnWindows(&windows); }
    ~HeaderColumns() override { database::installHeaderColumnWindows(nullptr); }

    // Relevés 1..n with the given scales and species rows, open as the one database.
    core::DbfEntryPtr open(const std::string &name, long n, const std::map<long, std::string> &scales,
                           const std::vector<CoverRow> &rows)
    {
        auto entry = t.memoDatabase(name, n);
        const std::string folder = entry->path;
        {
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            for (uint32_t r = 1; r <= hab->recCount(); ++r) {
                hab->go(r);
                const auto s = scales.find(long(hab->get("RELEVE_NR").num()));
                if (s != scales.end()) hab->put("COVERSCALE", xbase::Value::character(s->second));
            }
            hab->close();
            // The species table is created anew, so it holds the given rows and none from
            // memoDatabase. Both tables are closed by the end of the block, before _OPENDATABASE
            // opens the folder.
            xbase::DbfTable::create(folder + "pwabund.dbf", database::abuStruct(true));
            auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
            for (const CoverRow &row : rows) {
                abu->appendBlank();
                abu->put("RELEVE_NR", xbase::Value::number(double(row.releve), 6));
                abu->put("SPECIES_NR", xbase::Value::number(row.species, 5));
                abu->put("LAYER", xbase::Value::number(row.layer, 1));
                // The code is already in its stored form, as SaveCode returns it, so it goes in
                // raw and not as a character value.
                abu->putRaw(abu->fieldIndex("COVER_CODE"), row.code);
            }
            abu->close();
        }
        EXPECT_TRUE(database::_OPENDATABASE(entry));
        t.g().aDbfSels = {entry};
        return entry;
    }

    // The header table as python3-dbfread reads it: relevé number -> field -> value text.
    static std::map<long, std::map<std::string, std::string>> read(const std::string &path)
    {
        // dbfread is a reader independent of xbase, so a mistake shared by our writing and reading
        // code would show. Its output is one line per record with name=value words, and the filter
        // keeps only fields whose values contain no spaces, because the words are split at white
        // space below.
        const std::string out =
            toolOutput("/usr/bin/python3 -c \"import sys, dbfread\n"
                       "for r in dbfread.DBF(sys.argv[1]):\n"
                       "  print(' '.join('%s=%s' % (k, v) for k, v in r.items() "
                       "if k in ('RELEVE_NR','RICHNESS','SHANNON','EVENNESS','SIMPSON')))\" '" +
                       path + "'");
        std::map<long, std::map<std::string, std::string>> rows;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::map<std::string, std::string> fields;
            for (std::string w; words >> w;)
                fields[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
            rows[std::stol(fields["RELEVE_NR"])] = fields;
        }
        return rows;
    }

    static std::vector<std::string> fieldNames(const std::string &path)
    {
        std::vector<std::string> names;
        for (const auto &f : xbase::DbfTable::open(path, {true, true})->dbStruct())
            names.push_back(f.name);
        return names;
    }

    RebuildEnv t;
    ScriptedColumns windows;
};

TEST_F(HeaderColumns, DiversityColumnsAgreeWithVegan)
{
    // percent is set to the percentage scale and turns a written cover such as 0.5 into the stored
    // code; the rows of releve 1 use plain class codes instead.
    core::TCOVER percent;
    ASSERT_TRUE(percent.Set("00"));
    const auto pc = [&](const char *p) { return percent.SaveCode(p); };
    // 1: scale "01" (class "1" is 5 %), one species in two layers; 2: a cover below 1 %;
    // 3: one species; 4: no species; 5: layers in the percentage scale.
    const auto entry = open("div", 5, {{1, "01"}, {2, "00"}, {3, "00"}, {5, "00"}},
                            {{1, 101, 1, "1 "},
                             {1, 101, 2, "1 "},
                             {1, 102, 1, "1 "},
                             {2, 101, 1, pc("0.5")},
                             {2, 102, 1, pc("30")},
                             {2, 103, 4, pc("10")},
                             {3, 104, 1, pc("40")},
                             {5, 101, 1, pc("50")},
                             {5, 101, 7, pc("50")},
                             {5, 102, 1, pc("20")},
                             {5, 103, 1, pc("20")}});
    windows.diversity = [](database::DiversityForm &form) {
        EXPECT_EQ(form.range.min, "1");
        EXPECT_EQ(form.range.max, "5");
        form.columns = {true, true, true, true};
        return true;
    };
    core::workspace().area("hab").goTop();
    database::ADDDIVERSITYINDEXVALUES();
    ASSERT_TRUE(windows.ran);
    EXPECT_EQ(windows.meter.texts, std::vector<std::string>{"Adding diversity index values..."});
    EXPECT_TRUE(t.log().empty());
    database::CLOSEDATABASE();

    // The same covers, combined by hand, through vegan.
    const std::string csv = t.access().cLocPwDir + "covers.csv";
    {
        // The layers of a species are combined as independent covers. Two layers of 5 % give 100 *
        // (1 - 0.95 * 0.95) = 9.75, and two of 50 % give 75. The cover of 0.5 % in releve 2 enters
        // as 1, and releve 4 has zeros throughout.
        std::ofstream out(csv);
        out << "r,a,b,c,d\n1,9.75,5,0,0\n2,1,30,10,0\n3,0,0,0,40\n4,0,0,0,0\n5,75,20,20,0\n";
    }
    // Two special cases are set to 0. With one species log(s) is 0 and evenness would be 0 / 0;
    // with no species Simpson's index is forced to 0. Rounding to 2 decimals matches the stored
    // columns, so the comparisons can be almost exact.
    const std::string r = toolOutput(
        "/usr/bin/Rscript -e \"suppressMessages(library(vegan)); x <- read.csv('" + csv +
        "', row.names = 1); h <- diversity(x); s <- specnumber(x); e <- h / log(s); e[!is.finite(e)] <- 0; "
        "d <- diversity(x, 'simpson'); d[s == 0] <- 0; "
        "write.table(round(cbind(s, h, e, d), 2), quote = FALSE, col.names = FALSE)\"");
    const auto stored = read(entry->path + "pwhabita.dbf");
    std::istringstream in(r);
    int rows = 0;
    for (long nr; in >> nr; ++rows) {
        double s, h, e, d;
        in >> s >> h >> e >> d;
        ASSERT_TRUE(stored.count(nr)) << nr;
        const auto &f = stored.at(nr);
        EXPECT_DOUBLE_EQ(std::stod(f.at("RICHNESS")), s) << nr;
        EXPECT_NEAR(std::stod(f.at("SHANNON")), h, 1e-9) << nr;
        EXPECT_NEAR(std::stod(f.at("EVENNESS")), e, 1e-9) << nr;
        EXPECT_NEAR(std::stod(f.at("SIMPSON")), d, 1e-9) << nr;
    }
    // Without this count the test would pass if Rscript printed nothing, as the loop would then
    // compare no row.
    EXPECT_EQ(rows, 5);
}

TEST_F(HeaderColumns, OnlyMissingColumnsAreAdded)
{
    const auto entry = open("some", 3, {}, {{1, 101, 1, "r "}, {1, 102, 1, "+ "}});
    const std::string path = entry->path + "pwhabita.dbf";
    const auto before = fieldNames(path);
    QuietMeter meter;
    // The flags stand for richness, Shannon, evenness and Simpson in that order, so this call asks
    // for SHANNON alone.
    ASSERT_TRUE(database::_ADDDIVERSITYINDEXVALUES(meter, {false, true, false, false}, 1, 3));
    EXPECT_EQ(t.browseOpened, 1);
    auto after = fieldNames(path);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), "SHANNON");
    ASSERT_TRUE(database::_ADDDIVERSITYINDEXVALUES(meter, {true, true, true, true}, 1, 3));
    EXPECT_EQ(t.browseOpened, 2);
    after = fieldNames(path);
    ASSERT_EQ(after.size(), before.size() + 4);
    // SHANNON stays where the first call put it, and the three missing columns are appended in
    // flag order, so the order in the file depends on the calls made.
    EXPECT_EQ(std::vector<std::string>(after.end() - 4, after.end()),
              (std::vector<std::string>{"SHANNON", "RICHNESS", "EVENNESS", "SIMPSON"}));
    // Nothing missing: no rebuild at all.
    ASSERT_TRUE(database::_ADDDIVERSITYINDEXVALUES(meter, {true, false, false, true}, 1, 3));
    EXPECT_EQ(t.browseOpened, 2);
}

// The species browse keeps the species table scoped to the relevé it shows; every relevé of
// the range still counts its own rows, and the browse keeps its scope, order and row.
TEST_F(HeaderColumns, TheSpeciesBrowsesScopeHidesNoRows)
{
    const auto entry = open("scoped", 3, {},
                            {{1, 101, 1, "r "},
                             {1, 102, 1, "+ "},
                             {2, 101, 1, "1 "},
                             {3, 103, 1, "2a"},
                             {3, 104, 1, "3 "},
                             {3, 105, 1, "4 "}});
    QuietMeter meter;
    // The column first (its table is rebuilt and opened anew), then the scope.
    ASSERT_TRUE(database::_ADDDIVERSITYINDEXVALUES(meter, {true, false, false, false}, 1, 1));
    // This reference has to be taken after the first call, which reopens the tables. The second
    // call finds RICHNESS present and rebuilds nothing, so the reference stays valid.
    xbase::WorkArea &abu = core::workspace().area("abu");
    abu.setOrder("releve_nr");
    // The scope value is the releve number padded to 6 places, the first part of the releve_nr
    // key, so it selects all species rows of releve 2.
    abu.setScope(xbase::Value::character("     2"));
    abu.goTop();
    const uint32_t shown = abu.recNo();
    const size_t order = abu.order();
    ASSERT_TRUE(database::_ADDDIVERSITYINDEXVALUES(meter, {true, false, false, false}, 1, 3));
    EXPECT_EQ(abu.recNo(), shown);
    EXPECT_EQ(abu.order(), order);
    const auto stored = read(entry->path + "pwhabita.dbf");
    EXPECT_EQ(xbase::AllTrim(stored.at(1).at("RICHNESS")), "2");
    EXPECT_EQ(xbase::AllTrim(stored.at(2).at("RICHNESS")), "1");
    EXPECT_EQ(xbase::AllTrim(stored.at(3).at("RICHNESS")), "3");
    size_t rows = 0;
    // Walking the table afterwards finds the one row of releve 2; six rows here would mean that
    // the scope was lifted and not restored.
    for (abu.goTop(); !abu.eof(); abu.skip())
        ++rows;
    EXPECT_EQ(rows, 1u);
}

TEST_F(HeaderColumns, RangeAndPermissionChecks)
{
    open("checks", 4, {}, {});
    // An empty alert stands for an accepted range. In the last row both releves exist, so only the
    // comparison of Min. and Max. can refuse it.
    struct Row {
        std::string min, max, alert;
    } rows[] = {{"1", "4", ""},
                {"0", "4", "Releve 0 is not present"},
                {"2", "9", "Releve 9 is not present"},
                {"3", "2", "Max. must be at least Min."}};
    for (const Row &r : rows) {
        t.scripted().log.clear();
        EXPECT_EQ(database::checkReleveRange({r.min, r.max}), r.alert.empty()) << r.min << "-" << r.max;
        EXPECT_EQ(t.alerts(),
                  r.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.alert});
    }
    // The command is refused at this level before any window opens: shown stays 0, and the message
    // goes to the stops, not the alerts.
    t.access().nLevel = 4;
    database::ADDDIVERSITYINDEXVALUES();
    EXPECT_EQ(windows.shown, 0);
    EXPECT_EQ(t.stops(),
              std::vector<std::string>{"You have NO permission to add diversity index values in the "
                                       "database CHECKS"});
}

TEST(IndicatorColumn, NamesAndWidths)
{
    // The alias is trimmed and upper-cased. Two decimals are added to those of the value: width 2
    // without decimals becomes 5 with 2, as the point needs a place too, while width 4 with 1
    // decimal becomes 6 with 3. The Obs column is 4 wide without decimals, although its value has
    // 2.
    struct Row {
        const char *alias;
        int width, decimals, statistic, method;
        xbase::FieldDef column;
    } rows[] = {{"f", 2, 0, 0, 1, {"F_Mea_B", 'N', 5, 2}},
                {"mN ", 4, 1, 1, 2, {"MN_StD_O", 'N', 6, 3}},
                {"R", 2, 0, 2, 3, {"R_Med_P", 'N', 5, 2}},
                {"SALT", 3, 2, 3, 3, {"SALT_Obs_P", 'N', 4, 0}}};
    for (const Row &r : rows) {
        const xbase::FieldDef f =
            database::indicatorColumn(r.alias, r.width, r.decimals, r.statistic, r.method);
        EXPECT_EQ(f.name, r.column.name);
        EXPECT_EQ(f.type, 'N');
        EXPECT_EQ(f.width, r.column.width) << f.name;
        EXPECT_EQ(f.decimals, r.column.decimals) << f.name;
    }
    // A dBASE field name holds at most 10 characters, so the upper-cased alias is cut to 8 to
    // leave room for _0 to _5: SG_ZUURGRAAD becomes SG_ZUURG, while SG_ZOUT fits as it is.
    EXPECT_EQ(database::speciesGroupColumns("SG_Zuurgraad").front().name, "SG_ZUURG_0");
    EXPECT_EQ(database::speciesGroupColumns("SG_Zout").back().name, "SG_ZOUT_5");
}

} // namespace
