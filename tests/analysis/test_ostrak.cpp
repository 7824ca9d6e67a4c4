// The saline-marsh key: the gate and the criteria over a hand-made group table, one table of
// cases per criterion, and the batch run over a real database with the key's tables made
// by hand (every group the rules name, a "Groep" member, codes mapped onto the species).
#include "identify_env.h"

#include "analysis/ostrak.h"
#include "core/cover.h"
#include "core/errors.h"
#include "database/opendb.h"
#include "xbase/workarea.h"

using namespace identify_test;
using analysis::TOstrak;

namespace
{

// A species may stand in several groups, as "Aster tri" does in L1 and 1a. The batch tests write
// this same map to the group table, and a key that lacks one of the groups there is refused, so a
// group may not be dropped here.
const std::map<std::string, TOstrak::Codes> kGroups = {
    {"W", {"Zoste mar", "Zoste nol", "Ruppi cir", "Ruppi mar", "Potam pec", "Zanic pal"}},
    {"E", {"Honck pep", "Cakil mar", "Salso kal", "Elytr jun"}},
    {"Elytr_j-b", {"Elytr jun"}},
    {"K", {"Schoe nig", "Eleoc qui", "Carex tri"}},
    {"K1", {"Schoe nig"}},
    {"K2", {"Eleoc qui"}},
    {"Cr", {"Centa lit", "Sagin nod"}},
    {"B", {"Bolbo mar", "Schoe tab", "Trigl mar"}},
    {"BR", {"Altha off", "Oenan lac"}},
    {"D", {"Loliu per", "Cirsi arv"}},
    {"V", {"Poten ans"}},
    {"Q", {"Salic eur", "Salic pro", "Suaed mar", "Spart ang"}},
    {"Salic_spp", {"Salic eur", "Salic pro"}},
    {"Salic_eur", {"Salic eur"}},
    {"Salic_pro", {"Salic pro"}},
    {"Spart_spp", {"Spart ang"}},
    {"L1", {"Pucci mar", "Limon vul", "Aster tri", "Atrip por", "Plant mar"}},
    {"L2", {"Festu rub", "Juncu ger", "Artem mar", "Glaux mar", "Armer mar"}},
    {"1a", {"Aster tri", "Limon vul", "Atrip por"}},
    {"1m", {"Suaed mar", "Elytr ath", "Atrip pro"}},
    {"M", {"Juncu mar"}},
    {"Festu_rub", {"Festu rub"}},
    {"gras", {"Festu rub", "Agros sto", "Elytr ath"}},
    {"Pucci_dis", {"Pucci dis"}},
    {"Elytr_rep", {"Elytr rep"}},
    {"A", {"Leymu are", "Ammop are"}},
    {"N", {"Sonch arv"}},
    {"Z", {"Odont ver", "Centm pul"}},
    {"Odont_ver", {"Odont ver"}},
    {"P", {"Polyn avi", "Plant maj"}},
    {"Cc", {"Sagin mar", "Cochl dan", "Buple ten", "Plant cor"}},
    {"2", {"Trifo fra"}},
    {"3", {"Horde sec"}},
    {"4", {"Agros sto", "Juncu ger"}},
    {"1", {"Carex dis"}},
};

// The total is given by hand next to the covers because covers overlap and do not simply add up:
// 60 and 60 make 100 - 40 * 40 / 100 = 84. Main group -1 goes with relevés that the gate stops.
struct Case {
    std::map<std::string, double> covers;
    double total;
    std::string code;
    int group;
};

void check(const std::vector<Case> &cases)
{
    // The folder does not exist, so the groups are put in from kGroups instead of being read from
    // tables. One key serves all cases, which also shows up a result left over from the case
    // before.
    TOstrak key("/nonexistent/");
    key.hSpeciesGroups = kGroups;
    for (const auto &c : cases) {
        std::string shown;
        for (const auto &[code, cover] : c.covers)
            shown += code + "=" + std::to_string(cover) + " ";
        SCOPED_TRACE(shown + "T=" + std::to_string(c.total));
        // IdentifyReleve works on what setReleve stored, so this pair has to stay in this order
        // for every case.
        key.setReleve(c.covers, c.total);
        key.IdentifyReleve();
        EXPECT_EQ(key.cResult, c.code);
        EXPECT_EQ(key.nMainGroup, c.group);
    }
}

} // namespace

// The codes are compared exactly, including case: no species at all gives "kaal", while a single
// species with a total of 1 gives "Kaal".
TEST(OstrakRules, Gate)
{
    check({
        {{}, 0, "kaal", -1},
        {{{"Zoste mar", 1}}, 1, "Kaal", -1},
        // Two species, neither of the pioneer groups, and a dune cover of 5 or more.
        {{{"Loliu per", 10}, {"Poten ans", 10}}, 19, "???", -1},
        // A reed cover above 25 lets the relevé in all the same.
        {{{"Loliu per", 10}, {"Poten ans", 10}, {"Phrag aus", 30}}, 40, "R*", 8},
    });
}

TEST(OstrakRules, Criterion0And1)
{
    // "Xx" can come from criterion 0 or 6, so the code alone does not tell which rule fired and
    // the group is checked too. Of the last two cases, an equal cover of "Odont ver", which is not
    // in group W, turns "Wpp" into "W*".
    check({
        {{{"Atrip lit", 20}}, 20, "Xk", 0},
        {{{"Atrip pro", 60}}, 60, "Xx", 0},
        {{{"Atrip pro", 40}}, 40, "Xx", 6}, // past criterion 0, to criterion 6's rule
        {{{"Zoste mar", 30}}, 30, "Wzm", 1},
        {{{"Zoste nol", 30}, {"Zoste mar", 10}}, 37, "Wzn", 1},
        {{{"Ruppi mar", 30}}, 30, "Wrm", 1},
        {{{"Potam pec", 10}}, 10, "Wpp", 1},
        {{{"Potam pec", 10}, {"Odont ver", 10}}, 19, "W*", 1},
    });
}

TEST(OstrakRules, Criterion2And3)
{
    // Covers may be fractions, as the 0.5 shows. The last two cases have the same covers and the
    // same total, 100 - 80 * 95 / 100 = 24, and differ only in the leading species, one from K1
    // and one from K2.
    check({
        {{{"Salso kal", 5}, {"Honck pep", 5}}, 10, "Dxs", 2},
        {{{"Honck pep", 20}}, 20, "Dxh", 2},
        {{{"Elytr jun", 10}}, 10, "Def", 2},
        {{{"Cakil mar", 3}, {"Elytr jun", 0.5}}, 3.5, "Dxc", 2},
        {{{"Schoe nig", 20}, {"Carex tri", 5}}, 24, "Dvp", 3},
        {{{"Eleoc qui", 20}, {"Carex tri", 5}}, 24, "Dvs", 3},
    });
}

TEST(OstrakRules, Criterion4)
{
    // The three long cases change a single species. "Juncu ger" and "Agros sto" are both members
    // of group 4 and stay in criterion 4 with different codes; "Festu rub" is not a member and
    // ends in main group 6.
    check({
        {{{"Altha off", 10}, {"Oenan lac", 10}, {"Bolbo mar", 6}}, 24, "Bh", 4},
        {{{"Bolbo mar", 60}}, 60, "Bi5", 4},
        {{{"Bolbo mar", 4}, {"Trigl mar", 2}, {"Juncu ger", 40}}, 43, "Bj", 4},
        {{{"Bolbo mar", 10}, {"Poten ans", 30}, {"Juncu ger", 30}, {"Odont ver", 2}, {"Centm pul", 2}},
         60,
         "Bpj",
         4},
        {{{"Bolbo mar", 10}, {"Poten ans", 30}, {"Agros sto", 30}, {"Odont ver", 2}, {"Centm pul", 2}},
         60,
         "Bpg",
         4},
        // Silverweed over a fescue sward: criterion 4 passes the relevé on.
        {{{"Bolbo mar", 10}, {"Poten ans", 30}, {"Festu rub", 30}, {"Odont ver", 2}, {"Centm pul", 2}},
         60,
         "P*",
         6},
        {{{"Bolbo mar", 10}}, 10, "B*", 4},
    });
}

TEST(OstrakRules, Criterion5And6)
{
    // Several pairs differ in cover alone: "Salic eur" gives "Qq0e" at 3 and "Qqe" at 30, and
    // "Pucci mar" beside the same "Limon vul" gives "P" at 10 and "Pp" at 30. They place a limit
    // somewhere between the two values, not at an exact figure.
    check({
        {{{"Spart ang", 60}}, 60, "Ss5", 5},
        {{{"Salic eur", 30}}, 30, "Qqe", 5},
        {{{"Salic pro", 30}, {"Salic eur", 10}}, 37, "Qqp", 5},
        {{{"Salic eur", 3}}, 3, "Qq0e", 5},
        {{{"Elytr ath", 60}, {"Pucci mar", 5}}, 62, "Py", 6},
        {{{"Pucci mar", 30}, {"Limon vul", 5}}, 33, "Pp", 6},
        {{{"Pucci mar", 10}, {"Limon vul", 5}}, 14, "P", 6},
    });
}

TEST(OstrakRules, Criterion7And8)
{
    // The blank at the end of "Jy5 " is part of the code and is compared. "Juncu ger" 30 with
    // "Festu rub" 10 gives "Pj" in group 6 on its own, but "Jj" in group 7 once "Cochl dan" 45 is
    // added. "Xk" is reached here in group 8 with a cover of 5, against group 0 with 20 in the
    // first criteria.
    check({
        {{{"Juncu mar", 60}, {"Elytr ath", 60}}, 84, "Jy5 ", 7},
        {{{"Juncu mar", 60}}, 60, "Jm", 7},
        {{{"Juncu ger", 30}, {"Festu rub", 10}, {"Cochl dan", 45}}, 63, "Jj", 7},
        {{{"Festu rub", 30}, {"Juncu ger", 10}, {"Pucci mar", 30}, {"Cochl dan", 80}}, 90, "Pf", 7},
        {{{"Juncu ger", 30}, {"Festu rub", 10}}, 37, "Pj", 6},
        {{{"Juncu mar", 5}, {"Loliu per", 1}}, 6, "J*", 7},
        {{{"Urtic dio", 30}, {"Loliu per", 2}}, 31, "Rru", 8},
        {{{"Sonch arv", 5}, {"Loliu per", 2}}, 7, "R*", 8},
        {{{"Atrip lit", 5}, {"Loliu per", 2}}, 7, "Xk", 8},
    });
}

TEST(OstrakRules, GroupsAndHighestCovers)
{
    TOstrak key("/nonexistent/");
    key.hSpeciesGroups = kGroups;
    key.setReleve({{"Aster tri", 20}, {"Limon vul", 20}, {"Atrip por", 5}}, 40);
    // A tie is not the highest.
    EXPECT_FALSE(key.HighestCoverInGroup("Aster tri", "1a"));
    // Neither list names "Limon vul", so the tie at 20 is gone and "Aster tri" only has to beat
    // the 5 of "Atrip por".
    EXPECT_TRUE(key.HighestCoverInGroupEx({"Atrip por", "Aster tri"}, {"Aster tri", "Atrip por"}));
    EXPECT_EQ(key.HighestCoverInGroupExx("1a"), 20);
    // Without "Atrip por" the other two members add up to 20 + 20 = 40. Combined as overlapping
    // covers they would give 36, and with the third member added 45.
    EXPECT_EQ(key.CG("1a", "Atrip por"), 40);
    // The group names come in sorted order, digits before letters.
    EXPECT_EQ(key.ExistsInGroups("Aster tri"), "1a, L1");
    EXPECT_TRUE(key.OnlyInGroup(key.MergeGroups({"1a"})));
}

class OstrakBatch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        DbShape shape;
        // The main group field exists before the run, as number or as text depending on
        // numericMain, so both ways of writing it can be tested with one fixture.
        shape.extraHab = {{"HOOFD2009", numericMain ? 'N' : 'C', 2, 0}};
        env = std::make_unique<IdentifyEnv>(1, shape);
        dir = env->base() + "Ostrak/";
        std::filesystem::create_directories(dir);
        xbase::DbfTable::create(dir + "OstrakSpeciesGroups.dbf",
                                {{"GROUP", 'C', 12, 0}, {"SPECCODE", 'C', 20, 0}});
        {
            // The inner block closes this table before the next one is made and lets the name t be
            // used again.
            auto t = xbase::DbfTable::open(dir + "OstrakSpeciesGroups.dbf", {false, false});
            for (const auto &[g, members] : kGroups)
                for (const auto &m : members) {
                    t->appendBlank();
                    t->put("GROUP", Value::character(g));
                    t->put("SPECCODE", Value::character(m));
                }
            // Group "Q" takes in the members of "Spart_spp" through a "Groep" member.
            t->appendBlank();
            // The row is filed under Salic_spp, and its member is the word "Groep" followed
            // directly by a group name. Spart_spp holds "Spart ang", so that species has to turn
            // up in Salic_spp when the key is loaded.
            t->put("GROUP", Value::character("Salic_spp"));
            t->put("SPECCODE", Value::character("GroepSpart_spp"));
        }
        xbase::DbfTable::create(dir + "ostrakSpeciesList.dbf",
                                {{"SPECIESNR2", 'N', 5, 0}, {"SPECCODE", 'C', 20, 0}});
        auto t = xbase::DbfTable::open(dir + "ostrakSpeciesList.dbf", {false, false});
        // These numbers link the species of the test databases to the codes of the key. The comma
        // expression below drops the result of appendBlank and is true in each round, so every
        // pair gets its row.
        for (const auto &[nr, code] :
             std::vector<std::pair<int, std::string>>{{1, "Zoste mar"}, {2, "Salic eur"}, {3, "Pucci mar"}})
            if (t->appendBlank(), true) {
                t->put("SPECIESNR2", Value::number(nr, 5));
                t->put("SPECCODE", Value::character(code));
            }
    }
    void TearDown() override { env.reset(); }

    // SetUp reads this, so a changed value has to be in place by the time the fixture is
    // constructed; setting it in a test body comes too late.
    bool numericMain = true;
    std::unique_ptr<IdentifyEnv> env;
    std::string dir;
};

TEST_F(OstrakBatch, WritesTypeAndMainGroup)
{
    TOstrak key;
    ASSERT_TRUE(key.lOke);
    // "Spart ang" is not a member of Salic_spp in kGroups; it can only have come in through the
    // "Groep" row.
    EXPECT_NE(std::find(key.hSpeciesGroups["Salic_spp"].begin(), key.hSpeciesGroups["Salic_spp"].end(),
                        "Spart ang"),
              key.hSpeciesGroups["Salic_spp"].end());
    Meter meter;
    bool cancel = false;
    ASSERT_TRUE(key.Identify(meter, cancel));
    xbase::WorkArea &hab = core::workspace().area("hab");
    std::vector<std::string> got;
    // The number is written in width 2 and trimmed, so main group 5 reads "5" and a result looks
    // like "Qqe/5".
    for (hab.goTop(); !hab.eof(); hab.skip(1))
        got.push_back(xbase::RTrim(hab.get("OSTRAK2009").str()) + "/" +
                      xbase::AllTrim(xbase::Str(hab.get("HOOFD2009").num(), 2)));
    // Relevé 1: eelgrass 1 % and glasswort 2 % (both "r"/"+" of the scale), relevé 3 one species.
    // Relevé 1 glasswort over eelgrass in little cover, 2 glasswort and Puccinellia, 3 Puccinellia.
    EXPECT_EQ(got, (std::vector<std::string>{"Qq0e/5", "Qqe/5", "P/6"}));
    EXPECT_EQ(hab.fieldIndex("HOOFD2009"), hab.fieldIndex("OSTRAK2009") - 1); // added behind the rest
}

class OstrakBatchText : public OstrakBatch
{
  protected:
    // The constructor body runs after the default true has been set and before the framework calls
    // SetUp, which then makes HOOFD2009 a text field.
    OstrakBatchText() { numericMain = false; }
};

TEST_F(OstrakBatchText, MainGroupAsTextAndAnUnreadableScaleLeftAlone)
{
    {
        // The block ends the use of this reference before the run, which reopens the table. The
        // record is locked first because it is about to be changed.
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.goTo(3);
        ASSERT_TRUE(hab.lockRecord());
        hab.replace("COVERSCALE", Value::character("77"));
        hab.unlock();
    }
    TOstrak key;
    Meter meter;
    bool cancel = false;
    // Identify still reports success when a relevé cannot be read. The third one keeps both fields
    // blank, hence "/", and the first two get the same results as with a numeric field.
    ASSERT_TRUE(key.Identify(meter, cancel));
    // The run reopens the header table: take its work area afresh.
    xbase::WorkArea &hab = core::workspace().area("hab");
    std::vector<std::string> got;
    for (hab.goTop(); !hab.eof(); hab.skip(1))
        got.push_back(xbase::RTrim(hab.get("OSTRAK2009").str()) + "/" +
                      xbase::RTrim(hab.get("HOOFD2009").str()));
    EXPECT_EQ(got, (std::vector<std::string>{"Qq0e/5", "Qqe/5", "/"}));
}

TEST_F(OstrakBatch, AMissingGroupIsRefused)
{
    {
        auto t = xbase::DbfTable::open(dir + "OstrakSpeciesGroups.dbf", {false, false});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            // Group "gras" has three rows in the table, so the loop goes on after the first hit.
            // Marking them as deleted is enough for the key to count the group as missing.
            if (xbase::RTrim(t->get("GROUP").str()) == "gras") t->setDeleted(true);
        }
    }
    TOstrak key;
    EXPECT_FALSE(key.lOke);
    EXPECT_EQ(key.missingGroups, std::vector<std::string>{"gras"});
    // This entry point gets no key passed in: it meets the same incomplete table itself and ends
    // with one stop message.
    analysis::OSTRAKIDENTIFICATION();
    EXPECT_EQ(
        env->scripted().texts("stop"),
        std::vector<std::string>{"Unable to run the OSTRAK identification; maybe some files are missing!"});
}

TEST_F(OstrakBatch, ALaterLayerReplacesAnEarlierOne)
{
    // Relevé 9 has species 1 in two layers, first "+" and then "r", and species 2 once. That makes
    // three rows but only two species.
    auto layers = env->database("Layers", {{9, {{1, "+", 1}, {1, "r", 2}, {2, "+", 0}}}});
    env->global().aDbfSels = {layers};
    ASSERT_TRUE(database::_OPENDATABASE(layers));
    // ReadReleve takes no relevé number, so the header table has to stand on the wanted record
    // beforehand.
    core::workspace().area("hab").goTop();
    TOstrak key;
    key.lDetails = true;
    ASSERT_TRUE(key.ReadReleve());
    core::TCOVER scale;
    ASSERT_TRUE(scale.Set("02"));
    const double r = scale.Code2Num("r"), plus = scale.Code2Num("+");
    // If both codes meant the same cover, the next check could not tell the later layer from the
    // earlier one.
    ASSERT_NE(r, plus);
    EXPECT_EQ(key.hReleve.at("Zoste mar"), r);
    // The total counts every row: 100 - (100 - +)(100 - r)(100 - +) / 10000.
    EXPECT_NEAR(key.nTotalCover, 100 - (100 - plus) * (100 - r) * (100 - plus) / 10000, 1e-9);
    // The detail list has an entry for each row, both layers of species 1 included, while hReleve
    // keeps one cover per species. The last entry is species 2, "Salic eur", with its three groups
    // in sorted order.
    ASSERT_EQ(key.aReleve.size(), 3u);
    EXPECT_EQ(key.aReleve[2].groups, "Q, Salic_eur, Salic_spp");
}
