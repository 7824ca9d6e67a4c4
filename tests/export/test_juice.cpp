// The JUICE input files: with header data the fixed-width file, its structure file and the
// Cornell file, without it the Cornell file alone; R's vegan reads the Cornell file; a
// cancel keeps every earlier file.
#include "export_env.h"

#include "database/dict_entries.h"
#include "export/juice.h"
#include "support/command_output.h"

#include <gtest/gtest.h>

using namespace export_test;

namespace
{

// Writes the JUICE files for two relevés and compares them with typed text, with R's reading of
// the Cornell file and with the files that stood there before. The fixture's run() builds the
// export settings, with or without header data, and passes them to EXP_JUICE, and files() lists
// what the folder then holds. The meter and the cancel flag belong to the test, so that a test can
// have the meter raise the flag during the walk.
core::DictRow entry(const char *name, char type, int width, const char *label)
{
    core::DictRow row = database::EXTENDHABDEF({name, type, width, 0});
    row[core::kDicDesc] = xbase::Value::character(label);
    return row;
}

class JuiceExport : public ::testing::Test
{
  protected:
    ExportEnv env;
    std::vector<core::DictRow> fields = {entry("RELEVE_NR", 'N', 6, "Number"),
                                         entry("PLACE", 'C', 10, "Place")};

    void SetUp() override
    {
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}});
        DbShape shape;
        shape.extraHab = {{"PLACE", 'C', 10, 0}};
        // Relevé 2 has neither species nor place. It is selected with the other but appears in
        // none of the expected files.
        env.database("Alpha",
                     {{1, {{1, "r", 6}, {2, "+", 6}}, {{"PLACE", xbase::Value::character("St. Anna")}}}, {2}},
                     shape);
        env.select({{1, "Alpha"}, {2, "Alpha"}});
    }
    bool run(bool header, Meter &meter, bool &cancel)
    {
        exporting::JuiceInfo info;
        info.folder = env.out();
        info.name = "field";
        info.includeHeader = header;
        exporting::ExportRun run(meter, cancel);
        // The selection {2} names PLACE by its 1-based position; the relevé number comes before it
        // in the output without being selected.
        return exporting::EXP_JUICE(run, info, fields, {2});
    }
    // The order in which a directory is read is not defined, so the names are sorted. Comparing
    // the whole list also reveals a file that should not be left behind.
    std::vector<std::string> files()
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(env.out()))
            out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The name of a species is followed by its layer, so "POA-ANN" in layer 6 becomes "POA-ANN6" and
// fills 8 positions. The cover codes r and + are written as 1.00 and 2.00.
const std::string kCornell =
    ExportEnv::crlf({std::string("Juice analysis") + std::string(56, ' ') + "T",
                     "(I5,5(I5,F8.2))" + std::string(54, ' ') + "5", "    1    1    1.00    2    2.00",
                     "0000", "POA-ANN6PHRAAUS6", "       1"});

} // namespace

TEST_F(JuiceExport, HeaderDataOnAndOff)
{
    Meter meter;
    bool cancel = false;
    ASSERT_TRUE(run(false, meter, cancel));
    EXPECT_EQ(files(), std::vector<std::string>{"field.cc!"});
    EXPECT_EQ(ExportEnv::slurp(env.out() + "field.cc!"), kCornell);
    // The second run uses the same folder, so it also shows that an existing Cornell file is
    // replaced by an equal one.
    ASSERT_TRUE(run(true, meter, cancel));
    EXPECT_EQ(files(), (std::vector<std::string>{"field.cc!", "field.exp", "field.str"}));
    // The line is 5 positions of table number, 6 of relevé number and 10 of place, which matches
    // the start columns 1, 6 and 12 in the structure file.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "field.exp"), ExportEnv::crlf({"    1     1St. Anna  "}));
    EXPECT_EQ(ExportEnv::slurp(env.out() + "field.str"),
              ExportEnv::crlf({"   1  Table number", "   6  Releve number", "  12  Place"}));
    EXPECT_EQ(ExportEnv::slurp(env.out() + "field.cc!"), kCornell);
    // In R's reply the relevé 1 is called X1 and the hyphen of the species name is a point,
    // because R adjusts names to its own rules; the values 1 and 2 are unchanged.
    const auto read = test_support::runCommand(
        "Rscript -e \"suppressMessages(library(vegan)); x <- read.cep(commandArgs(TRUE)[1]); "
        "cat(rownames(x), colnames(x), as.numeric(x[1, ]))\" '" +
        env.out() + "field.cc!' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "X1 POA.ANN6 PHRAAUS6 1 2");
}

TEST_F(JuiceExport, CancelKeepsEveryEarlierFile)
{
    for (const char *f : {"field.cc!", "field.exp", "field.str"})
        std::ofstream(env.out() + f) << "earlier";
    Meter meter;
    bool cancel = false;
    // The flag has to be the same variable that ExportRun receives, otherwise the meter's cancel
    // would not reach the export.
    meter.cancelFlag = &cancel;
    meter.cancelAt = 1; // Cancel pressed while the walk runs
    exporting::JuiceInfo info;
    info.folder = env.out();
    info.name = "field";
    exporting::ExportRun run(meter, cancel);
    EXPECT_FALSE(exporting::EXP_JUICE(run, info, fields, {2}));
    // The list shows that no half-written extra file stays behind, and the loop that the contents
    // are still the earlier ones.
    EXPECT_EQ(files(), (std::vector<std::string>{"field.cc!", "field.exp", "field.str"}));
    for (const char *f : {"field.cc!", "field.exp", "field.str"})
        EXPECT_EQ(ExportEnv::slurp(env.out() + f), "earlier");
}
