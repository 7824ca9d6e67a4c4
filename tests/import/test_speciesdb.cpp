// The species-observation import: names matched in both spellings of varieties, layer
// codes and cover values mapped, lines of one relevé apart, the stored codes of the
// percentage and number scales, the checks before completing, and the questions whose
// Yes writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/cover.h"
#include "import/speciesdb.h"
#include "xml_import_env.h"

using xml_import_test::XmlEnv;

namespace
{

// Stands in for the windows of the import: the dialog calls run with the loaded data, and the
// species picker answers as if cancelled. A species can then get its number only by name.
struct FakeDbWindows : importing::SpeciesDbWindows {
    std::function<void(importing::SpeciesDB &)> run;
    void dialog(importing::SpeciesDB &db) override
    {
        if (run) run(db);
    }
    std::optional<importing::PickedSpecies> pickSpecies(long) override { return std::nullopt; }
};

class SpeciesDbImport : public ::testing::Test
{
  protected:
    XmlEnv t;
    FakeDbWindows windows;
    // Needs t, so it must stay declared below it: members are initialised in the order of their
    // declaration.
    core::DbfEntryPtr db = t.target();

    SpeciesDbImport()
    {
        importing::installSpeciesDbWindows(&windows);
        t.speciesList({{101, "ACHIMIL", "Achillea millefolium", "L."},
                       {103, "FESTRUB", "Festuca rubra", "L."},
                       {106, "FESTRUC", "Festuca rubra v. commutata", ""},
                       {107, "POA_PRA", "Poa pratensis s. angustifolia", ""}});
        // Adds a scale "98" to the list of cover scales, which NumbersArePackedAndClipped selects.
        auto &scales = core::OGLOBAL()->aHelpLst.front();
        scales.push_back({xbase::Value::character("98"), xbase::Value::character("Numbers"),
                          xbase::Value::character("Numbers"), xbase::Value(), xbase::Value(), xbase::Value(),
                          xbase::Value()});
    }
    ~SpeciesDbImport() override
    {
        // The installed pointer is to a member of this fixture. The shadow file is deleted so that
        // it does not reach the next test.
        importing::installSpeciesDbWindows(nullptr);
        std::filesystem::remove(importing::specShadowPath());
    }
    void run(const std::string &text)
    {
        const std::string path = t.env.root.path() + "obs.txt";
        // Binary mode writes the bytes as given. The temporary stream closes at the end of the
        // statement, before the import opens the file.
        std::ofstream(path, std::ios::binary) << text;
        t.scripted().paths = {path};
        importing::IMP_SPECIESDB();
    }
    std::vector<std::string> abund() const
    {
        std::vector<std::string> out;
        auto tab = xbase::DbfTable::open(db->path + "pwabund.dbf", {true, true});
        // Reads in record order, so the expected lists also fix the order of writing. The cover
        // code is taken raw, with its padding, because it can hold packed bytes that are no text.
        for (uint32_t r = 1; r <= tab->recCount(); ++r) {
            tab->go(r);
            out.push_back(xbase::AllTrim(xbase::Str(tab->get("RELEVE_NR").num(), 6)) + " " +
                          xbase::AllTrim(xbase::Str(tab->get("SPECIES_NR").num(), 5)) + " " +
                          xbase::AllTrim(xbase::Str(tab->get("LAYER").num(), 1)) + " " +
                          std::string(tab->raw(tab->fieldIndex("COVER_CODE"))));
        }
        return out;
    }
    std::string tables() const
    {
        std::string all;
        // The bytes of the tables and of one index joined together, so that a single changed byte
        // shows up in a comparison.
        for (const char *name : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf", "PwAdmin.cdx"})
            all += XmlEnv::slurp(db->path + name);
        return all;
    }
};

} // namespace

TEST_F(SpeciesDbImport, NamesLayersAndCoversIntoReleves)
{
    windows.run = [&](importing::SpeciesDB &d) {
        std::vector<std::string> names;
        for (const auto &s : d.species)
            names.push_back(std::to_string(s.number) + " " + s.source + "|" + s.pw);
        // "var." finds the stored "v.", and a name without a rank word finds the one stored with
        // "s.". The list is not in file order: there the variety comes before plain Festuca rubra.
        EXPECT_EQ(names, (std::vector<std::string>{"101 Achillea millefolium|Achillea millefolium",
                                                   "103 Festuca rubra|Festuca rubra",
                                                   "106 Festuca rubra var. commutata|Festuca rubra v. commutata",
                                                   "107 Poa pratensis angustifolia|Poa pratensis s. angustifolia"}));
        // The two codes are the empty one and t1. An unknown code starts as no layer until the
        // user picks one, done here for t1.
        ASSERT_EQ(d.aLayer.size(), 2u);
        EXPECT_EQ(d.aLayer[1].source, "t1");
        EXPECT_EQ(d.aLayer[1].target, "0 - No layer");
        EXPECT_TRUE(importing::UPDFLDLAYER(d, 1, importing::SpeciesDB::layerNames()[1]));
        d.SelectScale("00");
        std::vector<std::string> codes;
        for (const auto &c : d.aCover)
            codes.push_back(c.source + "=" + c.target);
        // A value that occurs several times is listed once, in order of size and not of
        // appearance. 0.3 is turned into the scale's own spelling, .3.
        EXPECT_EQ(codes, (std::vector<std::string>{"0.3=.3", "5=5", "100=100"}));
        ASSERT_TRUE(d.InputOke("00"));
        // The same species and layer again in relevé 2: passed over.
        t.scripted().answers = {false};
        // The result is the number of relevés made, 1 and 2, not the number of lines.
        EXPECT_EQ(d.Complete("00"), 2);
    };
    // "short;line" has too few fields and relevé 0 is no valid number; both are passed over
    // without a question. Relevé 1 comes back after lines of relevé 2 and must be continued, not
    // made twice.
    run("1;Achillea millefolium;t1;0.3\n"
        "1;\"Festuca rubra var. commutata\";;100\n"
        "2;Achillea millefolium;t1;5\n"
        "short;line\n"
        "0;Achillea millefolium;;5\n"
        "2;Achillea millefolium;t1;5\n"
        "1;Festuca rubra;;5\n"
        "2;Poa pratensis angustifolia;;5\n");
    EXPECT_EQ(t.scripted().texts("yesno"),
              std::vector<std::string>{"Double species found in releve 2. The current record can not be imported. "
                                       "Abort operation?"});
    // The expected codes are taken from the scale itself and padded to the two places of the
    // field. 100 would need three and is stored as 9X.
    core::TCOVER pct;
    pct.Set("00");
    const std::string five = xbase::PadR(pct.SaveCode("5"), 2);
    EXPECT_EQ(abund(), (std::vector<std::string>{"1 101 1 " + xbase::PadR(pct.SaveCode(".3"), 2), "1 106 0 9X",
                                                 "2 101 1 " + five, "1 103 0 " + five, "2 107 0 " + five}));
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR", "COVERSCALE"}),
              (std::vector<std::string>{"RELEVE_NR=1|COVERSCALE=00", "RELEVE_NR=2|COVERSCALE=00"}));

    // A database with relevés is refused.
    run("3;Achillea millefolium;;5\n");
    EXPECT_EQ(t.stops(), std::vector<std::string>{
                             "The database must be empty!\r\nYou may delete all releves or simply create a new one"});
}

TEST_F(SpeciesDbImport, NumbersArePackedAndClipped)
{
    windows.run = [&](importing::SpeciesDB &d) {
        d.SelectScale("98");
        ASSERT_TRUE(d.InputOke("98"));
        EXPECT_EQ(d.Complete("98"), 1);
    };
    run("1;Achillea millefolium;;1500\n1;Festuca rubra;;70000\n");
    // This scale stores the number itself in two bytes. 1500 fits; 70000 is above 65535, the
    // highest two bytes can hold, and is clipped to FF FF.
    EXPECT_EQ(abund(), (std::vector<std::string>{"1 101 0 " + core::WORD2BIN(1500), "1 103 0 \xFF\xFF"}));
}

TEST_F(SpeciesDbImport, ChecksAndAbortsWriteNothing)
{
    const std::string before = tables();
    // The first three cases stop at InputOke: no scale, a zero that the user declines, and 7,
    // which has no code in scale 02. The last two pass it and are aborted in Complete by a Yes,
    // although their first line was good.
    const struct {
        const char *name;
        std::string text;
        std::string scale;
        std::deque<bool> answers;
        std::string said; // the alert, or the question
        bool oke;
    } cases[] = {
        {"noScale", "1;Achillea millefolium;;5\n", "", {}, "No cover scale selected", false},
        {"zeroRefused", "1;Achillea millefolium;;0\n", "00", {false}, "Zero values for cover found. Accept?", false},
        {"emptyCode", "1;Achillea millefolium;;7\n", "02", {}, "Empty cover values found", false},
        {"bigNumberAborts", "1;Achillea millefolium;;5\n1000000;Festuca rubra;;5\n", "00", {true},
         "Releve no. > 999.999 found! The current record can not be imported! Abort operation?", true},
        {"doubleAborts", "1;Achillea millefolium;;5\n1;Achillea millefolium;;3\n", "00", {true},
         "Double species found in releve 1. The current record can not be imported. Abort operation?", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        t.scripted().log.clear();
        windows.run = [&](importing::SpeciesDB &d) {
            d.SelectScale(c.scale);
            t.scripted().answers = c.answers;
            const bool oke = d.InputOke(c.scale);
            EXPECT_EQ(oke, c.oke);
            if (oke) {
                // -1 tells an abort from a count of relevés.
                EXPECT_EQ(d.Complete(c.scale), -1);
            }
        };
        run(c.text);
        // Alerts and questions are put in one list, so a case fails if it says anything beyond its
        // one message.
        std::vector<std::string> said = t.alerts();
        for (const std::string &q : t.scripted().texts("yesno"))
            said.push_back(q);
        EXPECT_EQ(said, std::vector<std::string>{c.said});
        // Holds for the aborted cases too: the good line read before the abort must not have
        // reached the tables.
        EXPECT_EQ(tables(), before);
    }
}
