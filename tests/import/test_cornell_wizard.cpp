// The Cornell condensed import as the menu runs it: the codes matched against the list and
// the shadow list, the work kept in the database folder for a later import and resumed
// without a file question, the shadow list merged and updated, and the files refused with
// nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/cornell.h"
#include "import/cornell_import.h"
#include "xml_import_env.h"

using xml_import_test::XmlEnv;

namespace
{

// The wizard: what the test does in it stands for the user's clicks; nothing done is
// "&Cancel" answered Yes.
struct FakeCornellWindows : importing::CornellWindows {
    std::function<void(importing::CORNELL &)> run;
    int shown = 0;
    void wizard(importing::CORNELL &import) override
    {
        ++shown;
        if (run) run(import);
    }
    std::optional<std::pair<int, int>> picked;
    std::vector<std::string> presets;
    std::optional<std::pair<int, int>> pickSpecies(std::optional<int> nr, std::optional<int> layer) override
    {
        presets.push_back(std::to_string(nr.value_or(-1)) + "/" + std::to_string(layer.value_or(-1)));
        return picked;
    }
};

class CornellWizardRun : public ::testing::Test
{
  protected:
    XmlEnv t;
    FakeCornellWindows windows;
    core::DbfEntryPtr db = t.target();

    CornellWizardRun() { importing::installCornellWindows(&windows); }
    ~CornellWizardRun() override
    {
        importing::installCornellWindows(nullptr);
        std::filesystem::remove(importing::shadowPath());
    }

    std::string write(const std::string &text, const std::string &name = "cc.txt")
    {
        const std::string path = t.env.root.path() + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void run(const std::string &path)
    {
        t.scripted().paths.clear();
        if (!path.empty()) t.scripted().paths.push_back(path);
        importing::IMP_CORNELL();
    }
    bool kept() const
    {
        int n = 0;
        for (const char *f : {"tempspec.dbf", "temprel.dbf", "cover.mem"})
            n += std::filesystem::exists(db->path + f);
        EXPECT_TRUE(n == 0 || n == 3) << n;
        return n == 3;
    }
    std::string tables() const
    {
        std::string all;
        for (const char *name : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf", "PwAdmin.cdx"})
            all += XmlEnv::slurp(db->path + name);
        return all;
    }
    std::vector<std::string> shadow() const
    {
        return XmlEnv::rows(importing::shadowPath(), {"LETTERCODE", "SPECIES_NR"});
    }
    static std::vector<std::string> rows(const importing::CORNELL &c)
    {
        std::vector<std::string> out;
        for (const auto &r : c.speciesRows())
            out.push_back(r.code + "|" + r.name + "|" + std::to_string(r.number) + "|" + std::to_string(r.layer));
        return out;
    }
    static std::vector<std::string> cover(const importing::CORNELL &c)
    {
        std::vector<std::string> out;
        for (const auto &r : c.aCover)
            out.push_back(xbase::AllTrim(xbase::Str(r.value, 8, 1)) + "=" + r.code);
        return out;
    }
};

// Codes: a letter code, one the list lacks, and one with the layer digit 6.
const char *kFile = "T\n(I3,2(I3,F4.0))\n  1  1  30  2   5\n  2  3   5\n  1  3  30\n  0\n"
                    "ACHIMIL AGROXXX FESTRUB6\nR1      R2      \n";

} // namespace

TEST_F(CornellWizardRun, KeptWorkIsResumedAndImported)
{
    std::vector<std::string> seen;
    windows.run = [&](importing::CORNELL &c) {
        EXPECT_TRUE(c.lNew);
        seen = rows(c);
        EXPECT_EQ(c.oCoverScale.cScale, "00");
        EXPECT_EQ(cover(c), (std::vector<std::string>{"5.0=5", "30.0=30"}));
        // A match by hand, then Cancel and Yes. The picker starts on a matched row's
        // species, or where the code ends in a digit.
        windows.picked = std::pair<int, int>{102, 2};
        EXPECT_TRUE(importing::CHANGE_SPECIES(c, 1));
        EXPECT_TRUE(importing::CHANGE_SPECIES(c, 2));
        EXPECT_EQ(windows.presets, (std::vector<std::string>{"-1/-1", "103/6"}));
        windows.picked = std::pair<int, int>{103, 6};
        EXPECT_TRUE(importing::CHANGE_SPECIES(c, 2));
        windows.picked.reset();
        EXPECT_FALSE(importing::CHANGE_SPECIES(c, 0));
    };
    run(write(kFile));
    EXPECT_EQ(seen, (std::vector<std::string>{"ACHIMIL |Achillea millefolium|101|0", "AGROXXX ||0|0",
                                              "FESTRUB6|Festuca rubra|103|6"}));
    EXPECT_TRUE(kept());
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR"}).size(), 0u);

    // Again: no file question, the same matches and codes; this time "&Import".
    windows.run = [&](importing::CORNELL &c) {
        EXPECT_FALSE(c.lNew);
        seen = rows(c);
        EXPECT_EQ(cover(c), (std::vector<std::string>{"5.0=5", "30.0=30"}));
        const auto labels = c.labelFields();
        ASSERT_FALSE(labels.empty());
        EXPECT_TRUE(c.Import(1, 1, 4));
    };
    run("");
    EXPECT_EQ(windows.shown, 2);
    EXPECT_EQ(seen[1], "AGROXXX |Agrostis capillaris|102|2");
    EXPECT_TRUE(t.alerts().empty()) << t.alerts().front();
    EXPECT_FALSE(kept());
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR", "REMARKS"}),
              (std::vector<std::string>{"RELEVE_NR=1|REMARKS=" + importing::cornellRemarks("R1"),
                                        "RELEVE_NR=2|REMARKS=" + importing::cornellRemarks("R2")}));
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR", "COVER_CODE", "LAYER"}),
              (std::vector<std::string>{
                  "RELEVE_NR=1|SPECIES_NR=101|COVER_CODE=30|LAYER=4",
                  "RELEVE_NR=1|SPECIES_NR=102|COVER_CODE=5|LAYER=2",
                  "RELEVE_NR=2|SPECIES_NR=103|COVER_CODE=5|LAYER=6",
                  "RELEVE_NR=1|SPECIES_NR=103|COVER_CODE=30|LAYER=6",
              }));
    // The hand-made match is remembered; the list's own codes are not.
    EXPECT_EQ(shadow(), (std::vector<std::string>{"LETTERCODE=AGROXXX|SPECIES_NR=102",
                                                  "LETTERCODE=FESTRUB6|SPECIES_NR=103"}));
}

TEST_F(CornellWizardRun, ShadowListFindsEarlierMatchesAndTakesAMergedList)
{
    // Another user's shadow list: one code this list lacks, one it has.
    const std::string other = t.env.root.path() + "other.dbf";
    xbase::DbfTable::create(other, {{"LETTERCODE", 'C', 8, 0}, {"SPECIES_NR", 'N', 5, 0}});
    {
        auto o = xbase::DbfTable::open(other, {false, false});
        for (const auto &[code, nr] : std::vector<std::pair<std::string, int>>{{"FESTXXX", 103}, {"AGROXXX", 101}}) {
            o->appendBlank();
            o->put("LETTERCODE", xbase::Value::character(code));
            o->put("SPECIES_NR", xbase::Value::number(nr, 5));
        }
    }
    windows.run = [&](importing::CORNELL &c) {
        c.setMatch(1, 102, "Agrostis capillaris", 0);
        t.scripted().paths = {other};
        importing::MERGESHADOW();
        EXPECT_TRUE(c.Import(1, 1, 0));
    };
    run(write(kFile));
    EXPECT_EQ(t.scripted().texts("info"), std::vector<std::string>{"Imported codes: 2\r\nDouble codes: 0"});
    // The merged rows are in the list the import then updated.
    EXPECT_EQ(shadow(), (std::vector<std::string>{"LETTERCODE=FESTXXX|SPECIES_NR=103",
                                                  "LETTERCODE=AGROXXX|SPECIES_NR=101",
                                                  "LETTERCODE=AGROXXX|SPECIES_NR=102",
                                                  "LETTERCODE=FESTRUB6|SPECIES_NR=103"}));

    // A later file: the shadow list matches its code, and a second merge finds doubles.
    std::vector<std::string> seen;
    windows.run = [&](importing::CORNELL &c) {
        seen = rows(c);
        t.scripted().paths = {other};
        importing::MERGESHADOW();
        c.lImported = true; // Cancel, No
    };
    run(write("T\n(I3,1(I3,F4.0))\n  1  1  30\n  2  2  20\n  0\nFESTXXX AGROXXX \n"));
    EXPECT_EQ(seen, (std::vector<std::string>{"FESTXXX |Festuca rubra|103|0", "AGROXXX |Achillea millefolium|101|0"}));
    EXPECT_EQ(t.scripted().texts("info").back(), "Imported codes: 0\r\nDouble codes: 2");
    EXPECT_FALSE(kept());
}

TEST_F(CornellWizardRun, RefusedFilesChangeNothing)
{
    const std::string big(20u << 20, '1');
    const struct {
        const char *name;
        std::string text;
        const char *message; // the start of the alert or stop
        bool inWizard;       // refused by Import, after the wizard opened
    } cases[] = {
        {"couplet", "T\n(I3,1(I3,F4.1))\n  1  1 x.5\n  0\nACHIMIL \n", "CC.TXT, line 3: couplet 1", false},
        {"indexBeyondCodes",
         "T\n(I3,1(I3,F4.0))\n  1 13  30\n  0\nACHIMIL ACHIMIL ACHIMIL ACHIMIL ACHIMIL ACHIMIL ACHIMIL "
         "ACHIMIL ACHIMIL ACHIMIL \nACHIMIL ACHIMIL \n",
         "CC.TXT, line 3: the species index 13 lies beyond the 12 species codes", false},
        {"truncatedCodes", "T\n(I3,2(I3,F4.0))\n  1  1  30  3  20\n  0\nACHIMIL FESTRUB \n",
         "CC.TXT, line 3: the species index 3 lies beyond the 2 species codes", false},
        {"longLine", "T\n(I3,1(I3,F4.0))\n  1  1  30\n" + big + "\n", "Line 4 of", false},
        {"pastTheHighestNumber", "T\n(I3,1(I3,F4.0))\n 10  1  30\n  0\nACHIMIL \n",
         "The releves of this file would be numbered past 999999", true},
    };
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.appendBlank(false);
        hab.replace("RELEVE_NR", xbase::Value::number(999990, 6));
        hab.commit();
        hab.unlock();
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        t.scripted().log.clear();
        const std::string before = tables();
        bool opened = false;
        windows.run = [&](importing::CORNELL &w) {
            opened = true;
            EXPECT_TRUE(w.Import(1, 1, 0));
            EXPECT_FALSE(w.lImported);
            w.lImported = true; // the user then discards the work
        };
        run(write(c.text));
        EXPECT_EQ(opened, c.inWizard);
        std::vector<std::string> said = t.alerts();
        for (const std::string &s : t.stops())
            said.push_back(s);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said.front().find(c.message), std::string::npos) << said.front();
        EXPECT_EQ(tables(), before);
        EXPECT_FALSE(kept());
    }
}
