// The species-table wizard's work through its steps: a delimited text table marked,
// matched (the list, layer suffixes, a layer column, a genus alone, the shadow list of
// hand-made matches) and completed into relevés; the cell values on every kind of scale;
// and the inputs and answers that write nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/cover.h"
#include "import/spectable.h"
#include "xml_import_env.h"

using xml_import_test::XmlEnv;

namespace
{

// Stands in for the wizard's dialogs, so a test sets the answers beforehand and drives SPECTABLE
// directly. The cover question is answered from the map and recorded; the species question gets
// whatever picked holds, and the wizard and sheet dialogs do nothing.
struct FakeSpecWindows : importing::SpecTableWindows {
    std::vector<std::string> asked;          // values asked for
    std::map<std::string, std::string> map;  // value -> code; missing: Ignore all
    // When set, the cover question gets a default-made answer, which the wizard takes as Cancel
    // and goes back to step 3.
    bool cancelCover = false;
    std::optional<importing::PickedSpecies> picked;
    void wizard(importing::SPECTABLE &) override {}
    std::optional<size_t> chooseSheet(const std::vector<std::string> &) override { return std::nullopt; }
    importing::CoverAnswer coverCode(const std::string &value, const std::vector<std::string> &) override
    {
        // Recorded before any answer is chosen, so cancelled and ignored values count as asked
        // too.
        asked.push_back(value);
        if (cancelCover) return {};
        const auto it = map.find(value);
        // A value outside the map is ignored for the whole table, so a test lists only the codes
        // it wants stored.
        if (it == map.end()) return {importing::CoverAnswer::IgnoreAll, {}};
        return {importing::CoverAnswer::ReplaceAll, it->second};
    }
    std::optional<importing::PickedSpecies> pickSpecies(long, int) override { return picked; }
};

// Each test gets its own database, species list and dialogs. The order of the members matters: db
// is made from t, so t must be declared before it.
class SpecTable : public ::testing::Test
{
  protected:
    XmlEnv t;
    FakeSpecWindows windows;
    core::DbfEntryPtr db = t.target();

    SpecTable()
    {
        // Only a pointer to the member is handed over, so the destructor has to take it back
        // before windows is destroyed.
        importing::installSpecTableWindows(&windows);
        t.speciesList({{101, "ACHIMIL", "Achillea millefolium", "L."},
                       {102, "AGROCAP", "Agrostis capillaris", "L."},
                       {103, "FESTRUB", "Festuca rubra", "L."},
                       {105, "AGROSPE", "Agrostis species", ""}});
        // The number scales and a scale of ordinary codes beside the dictionary's.
        auto &scales = core::OGLOBAL()->aHelpLst.front();
        // Each row begins with the code and the name; the remaining columns are empty apart from
        // the third. Without these rows the cases on scales 98 and 99 would have no entry to
        // choose.
        for (const char *code : {"98", "99"})
            scales.push_back({xbase::Value::character(code), xbase::Value::character(std::string("Numbers ") + code),
                              xbase::Value::character("Numbers"), xbase::Value(), xbase::Value(), xbase::Value(),
                              xbase::Value()});
    }
    ~SpecTable() override
    {
        importing::installSpecTableWindows(nullptr);
        // The shadow list outlives the wizard that wrote it. A match left behind could give a
        // later test a species where it expects 0.
        std::filesystem::remove(importing::specShadowPath());
    }

    // Written in binary, so the line ends reach the reader exactly as the test gives them. The
    // default name is reused, and a second call replaces the earlier table.
    std::string write(const std::string &text, const std::string &name = "table.csv")
    {
        const std::string path = t.env.root.path() + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Steps 1 and 2 of a comma file: species in column 1, layers in `layerColumn`, the
    // relevés marked from `firstReleve` on.
    void prepare(importing::SPECTABLE &w, const std::string &text, int layerColumn, size_t firstReleve)
    {
        w.cFile = write(text);
        ASSERT_TRUE(w.Load1());
        // Format 2 is the comma, the delimiter formatDelimiter gives for that number.
        ASSERT_TRUE(w.Load3(2));
        ASSERT_EQ(w.Next().step, 2);
        w.nColSpec = 1;
        w.nColLayer = layerColumn;
        for (size_t c = firstReleve; c < w.table.columnCount(); ++c)
            w.toggleMark2(c);
    }
    std::vector<std::string> abund() const
    {
        return XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR", "LAYER", "COVER_CODE"});
    }
    // Joins the raw bytes of the tables and the index, so that one comparison before and after
    // shows a change in any of them, even one that leaves the row count as it was.
    std::string tables() const
    {
        std::string all;
        for (const char *name : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf", "PwAdmin.cdx"})
            all += XmlEnv::slurp(db->path + name);
        return all;
    }
};

// Each row tries another way to a species: a plain name, a layer suffix, small letters and a
// double blank with a layer in its own column, a genus alone, and a name the list does not hold.
const char *kTable = "Species,Layer,R1,R2,R3\n"
                     "Achillea millefolium,,r,,+\n"
                     "Festuca rubra t1,,+,r,\n"
                     "festuca  rubra,2,r,,\n"
                     "Agrostis,,+,+,\n"
                     "Unknown plant,,r,r,r\n";

} // namespace

TEST_F(SpecTable, StepsMatchAndCompleteIntoReleves)
{
    importing::SPECTABLE w;
    prepare(w, kTable, 2, 2);
    // The move from step 2 to step 3 does the matching. The count in its message is of rows, not
    // of different species: Festuca rubra is matched twice and counts twice.
    EXPECT_EQ(w.Next().step, 3);
    EXPECT_EQ(t.scripted().texts("info"),
              std::vector<std::string>{"4 species have been translated\r\nConvert all other species, indicated by 0, by hand"});
    // The header row and the unknown name stay unmatched; the layer suffix, the layer
    // column and the genus alone find theirs.
    EXPECT_EQ(w.speciesNr, (std::vector<long>{0, 101, 103, 103, 105, 0}));
    EXPECT_EQ(w.layer, (std::vector<int>{0, 0, 1, 2, 0, 0}));
    windows.picked = importing::PickedSpecies{102, 0, "Agrostis capillaris"};
    // The argument is the row's index. The picked name replaces the text in the species cell, as
    // the next check shows.
    ASSERT_TRUE(w.PickSpecies(5));
    EXPECT_EQ(w.table.cell(5, 0), "Agrostis capillaris");

    // Step 4 needs a scale; every value met is asked for once.
    EXPECT_EQ(w.Next().message, "Select a cover scale method first");
    w.cScale = "02";
    // The keys have the two-character form of coverKey, so "r" must be written with a trailing
    // blank to be found.
    windows.map = {{"r ", "r"}, {"+ ", "+"}};
    EXPECT_EQ(w.Next().step, 4);
    // This is the order met going down each relevé column: R1 gives r and +, and the first cell of
    // R2 is blank. Going along the rows would meet the blank before the +. The header's "R1" is
    // not asked for, since that row has no species.
    EXPECT_EQ(windows.asked, (std::vector<std::string>{"r ", "+ ", "  "}));
    EXPECT_EQ(w.Complete(), 3);
    const std::string r = core::TCOVER().SaveCode("r");
    // The rows come relevé by relevé and, within one, in table order. The blank was answered with
    // Ignore all and stores nothing, so R1 gives five rows, R2 three and R3 two.
    EXPECT_EQ(abund(), (std::vector<std::string>{
                           "RELEVE_NR=1|SPECIES_NR=101|LAYER=0|COVER_CODE=r",
                           "RELEVE_NR=1|SPECIES_NR=103|LAYER=1|COVER_CODE=+",
                           "RELEVE_NR=1|SPECIES_NR=103|LAYER=2|COVER_CODE=r",
                           "RELEVE_NR=1|SPECIES_NR=105|LAYER=0|COVER_CODE=+",
                           "RELEVE_NR=1|SPECIES_NR=102|LAYER=0|COVER_CODE=r",
                           "RELEVE_NR=2|SPECIES_NR=103|LAYER=1|COVER_CODE=r",
                           "RELEVE_NR=2|SPECIES_NR=105|LAYER=0|COVER_CODE=+",
                           "RELEVE_NR=2|SPECIES_NR=102|LAYER=0|COVER_CODE=r",
                           "RELEVE_NR=3|SPECIES_NR=101|LAYER=0|COVER_CODE=+",
                           "RELEVE_NR=3|SPECIES_NR=102|LAYER=0|COVER_CODE=r",
                       }));
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR", "COVERSCALE"}),
              (std::vector<std::string>{"RELEVE_NR=1|COVERSCALE=02", "RELEVE_NR=2|COVERSCALE=02",
                                        "RELEVE_NR=3|COVERSCALE=02"}));
    // The hand-made match is kept in the form it is sought by, and found again.
    EXPECT_EQ(XmlEnv::rows(importing::specShadowPath(), {"SPECIESNAM", "SPECIES_NR", "LAYER"}),
              std::vector<std::string>{"SPECIESNAM=UNKNOWN PLANT|SPECIES_NR=102|LAYER=0"});
    // A second wizard on the same text needs no pick. The shadow list holds the name as it stood
    // before the cell was overwritten, so the last row gets 102 from matching alone.
    importing::SPECTABLE again;
    prepare(again, kTable, 2, 2);
    again.Next();
    EXPECT_EQ(again.speciesNr.back(), 102);
}

TEST_F(SpecTable, CellValuesOnEveryKindOfScale)
{
    core::TCOVER pct;
    // The expected percentage codes are made by the cover class itself, so the cases do not depend
    // on how a percentage is coded.
    pct.Set("00");
    const struct {
        const char *name;
        const char *scale;
        std::string text; // Achillea and Festuca in one relevé column
        std::vector<std::string> codes;
    } cases[] = {
        {"zeroGivesNoRow", "00", "Achillea millefolium,0\nFestuca rubra,\"2,5\"\n", {pct.Num2Code(2.5)}},
        {"percentages", "00", "Achillea millefolium,0.3\nFestuca rubra,30\n", {pct.Num2Code(0.3), pct.Num2Code(30)}},
        {"numbersClipped98", "98", "Achillea millefolium,70000\nFestuca rubra,65024\n",
         {std::string("\xFF\xFF"), std::string("\xFF\xFF")}},
        {"numbers99", "99", "Achillea millefolium,24000\nFestuca rubra,30000\n",
         {std::string("\xF1\x01"), std::string("\xF1\x01")}},
    };
    // All cases write to the same database and each adds one relevé, so this is the number the
    // current case should get: 1 for the first case, 4 for the last.
    long first = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string &text = c.text;
        importing::SPECTABLE w;
        // These tables have no header and no layer column, so the marks start at index 1.
        prepare(w, text, 0, 1);
        w.Next();
        w.cScale = c.scale;
        ASSERT_EQ(w.Next().step, 4);
        EXPECT_EQ(w.Complete(), 1);
        auto tab = xbase::DbfTable::open(db->path + "pwabund.dbf", {true, true});
        std::vector<std::string> stored;
        for (uint32_t r = 1; r <= tab->recCount(); ++r) {
            tab->go(r);
            // Read raw, because the codes of the number scales are bytes and not text.
            if (long(tab->get("RELEVE_NR").num()) == first) stored.emplace_back(tab->raw(tab->fieldIndex("COVER_CODE")));
        }
        std::vector<std::string> wanted;
        for (const std::string &code : c.codes)
            wanted.push_back(xbase::PadR(code, 2));
        EXPECT_EQ(stored, wanted);
        ++first;
    }
    // Percentages and numbers are converted directly; the cover dialog is for scales of ordinary
    // codes.
    EXPECT_TRUE(windows.asked.empty());
}

TEST_F(SpecTable, EmptyColumnMakesNoReleve)
{
    importing::SPECTABLE w;
    // Two columns are marked, and the first has no value in any row. The second still becomes
    // relevé 1, so an empty column uses up no number.
    prepare(w, "Achillea millefolium,, 5\nFestuca rubra,,7\n", 0, 1);
    w.Next();
    w.cScale = "00";
    ASSERT_EQ(w.Next().step, 4);
    EXPECT_EQ(w.Complete(), 1);
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR"}), std::vector<std::string>{"RELEVE_NR=1"});
}

TEST_F(SpecTable, RefusedInputAndCancelWriteNothing)
{
    // Taken once and compared at the end, so one check covers all three refusals.
    const std::string before = tables();
    {
        // Ragged rows answered No: the conversion is not made.
        importing::SPECTABLE w;
        // The second line has two cells against three in the first, which brings up the question
        // about ragged rows.
        w.cFile = write("a,b,c\nd,e\n");
        ASSERT_TRUE(w.Load1());
        // Kept to show that the No leaves the text as loaded and the format at 1, so the user can
        // choose again.
        const auto lines = w.text.lines;
        t.scripted().answers = {false};
        EXPECT_FALSE(w.Load3(2));
        EXPECT_EQ(t.scripted().texts("yesno").size(), 1u);
        EXPECT_NE(t.scripted().texts("yesno").front().find("Continue ?"), std::string::npos);
        EXPECT_EQ(w.text.lines, lines);
        EXPECT_EQ(w.nFormat, 1);
    }
    {
        // A line of 1,025 characters.
        importing::SPECTABLE w;
        // One character over the limit of 1024. The refusal comes in Load1, before any format is
        // chosen.
        w.cFile = write(std::string(1025, 'x') + "\n");
        EXPECT_FALSE(w.Load1());
        EXPECT_EQ(t.alerts().back(),
                  "Unable to import the file. The maximum line length exceeds 1024 characters\nPlease try via Excel "
                  "import");
    }
    {
        // Cancel in "Import_Scanned_Cover": back to step 3.
        importing::SPECTABLE w;
        prepare(w, kTable, 2, 2);
        w.Next();
        w.cScale = "02";
        // Set only after step 3 is reached, so the cancel meets the first cover value on the way
        // to step 4.
        windows.cancelCover = true;
        EXPECT_EQ(w.Next().step, 3);
        EXPECT_EQ(w.nWizard, 3);
    }
    EXPECT_EQ(tables(), before);
}
